/*
 * Fills closed standard descriptors with the null device, and turns a failed write to standard
 * output into one message and a failing exit status.
 */
#include "console.h"

#include "platform.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

void keep_standard_descriptors_open() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (standard_descriptor_open(fd)) continue;
        const int opened = ::open(null_device(), fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

static bool lost_output_said = false;

void notice_lost_output() {
    if (lost_output_said || !std::ferror(stdout)) return;
    lost_output_said = true;
    std::fputs("Orvanta could not write to standard output: its status lines are lost.\n", stderr);
}

int exit_status_after_output(int status) {
    // Flushed first: buffered lines may fail only now, and the check after it would miss that.
    std::fflush(stdout);
    notice_lost_output();
    return lost_output_said && status == 0 ? 1 : status;
}
