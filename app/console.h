// The program's standard streams: the status lines are its whole output, so a
// stream that is closed or cannot be written must not pass unnoticed.
#pragma once

// Opens the null device on each of descriptors 0, 1 and 2 that is closed. Run before
// anything opens a file or a connection: the first one opened would otherwise
// take a standard descriptor, and the banner would go into it.
void keep_standard_descriptors_open();

// Says once, on standard error, that standard output has failed a write (a
// full disk, /dev/full); nothing while it has not.
void notice_lost_output();

// The exit status for a run that would otherwise end with `status`: 1 when a
// line written to standard output was lost.
int exit_status_after_output(int status);
