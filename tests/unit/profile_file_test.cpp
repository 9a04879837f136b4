// Profile files as a desktop names them, made with Little CMS: their title,
// their calibration curve, and files that are no profile or no file at all.
#include "colour_path.h"
#include "desktop/profile_text.h"
#include "support/profiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

namespace {

std::string scratch_dir() {
    char dir[] = "/tmp/orvanta-profiles-XXXXXX";
    return ::mkdtemp(dir) ? dir : "";
}

} // namespace

TEST(ProfileFile, TitleAndCurveReadAndOnlyFilesOpened) {
    const std::string dir = scratch_dir();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(write_test_profile(dir + "/curve.icc", L"Calibrated \u00e9 1.8", 1.8));
    ASSERT_TRUE(write_test_profile(dir + "/plain.icc", L"Plain", 0));
    std::ofstream(dir + "/junk.icc") << std::string(1000, 'x');
    ASSERT_EQ(::mkfifo((dir + "/fifo.icc").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "/dir.icc").c_str(), 0700), 0);
    {
        std::ofstream big(dir + "/big.icc");
        big.seekp(std::streamoff(MostProfileBytes));
        big << 'x'; // one byte more than any profile, sparse
    }
    struct {
        const char* file;
        ProfileFileRead read;
        bool is_profile;
        const char* title;
        double power; // of the curve; 0: none
    } const cases[] = {
        {"curve.icc", ProfileFileRead::Read, true, "Calibrated \xc3\xa9 1.8", 1.8},
        {"plain.icc", ProfileFileRead::Read, true, "Plain", 0},
        {"junk.icc", ProfileFileRead::Read, false, "", 0},
        {"fifo.icc", ProfileFileRead::NotAFile, false, "", 0}, // no writer: it must not wait
        {"dir.icc", ProfileFileRead::NotAFile, false, "", 0},
        {"big.icc", ProfileFileRead::TooLarge, false, "", 0},
        {"none.icc", ProfileFileRead::Missing, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A read that waits is let go by a writer, and fails the case.
        auto reading =
            std::async(std::launch::async, [&] { return read_profile_file(dir + "/" + c.file); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the read waited";
            ::close(::open((dir + "/" + c.file).c_str(), O_WRONLY | O_NONBLOCK));
        }
        const ProfileFile read = reading.get();
        EXPECT_EQ(read.read, c.read);
        EXPECT_EQ(read.text.is_profile, c.is_profile);
        EXPECT_EQ(read.text.name, c.title);
        const RampEffect effect = ramp_effect(read.text.curve);
        if (c.power > 0) {
            ASSERT_EQ(read.text.curve.red.size(), 256u);
            EXPECT_EQ(effect.shape, RampShape::Power);
            for (double p : effect.exponent)
                EXPECT_NEAR(p, c.power, 0.01);
        } else {
            EXPECT_TRUE(read.text.curve.red.empty());
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}
