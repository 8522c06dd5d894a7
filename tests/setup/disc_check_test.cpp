// The setup host's disc check over a mastered disc, its raw track whole and cut short, a cue sheet
// of random text and a missing file: only what it read is reported.
#include "setup/disc_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/disc_and_bios/disc_keys.h"
#include "devices/cdrom/disc_identity.h"
#include "support/files.h"
#include "support/guest_disc.h"
#include "support/scratch_dir.h"

namespace disc_check_test {

namespace {

class SetupDiscCheck : public ::testing::Test {
protected:
    void SetUp() override { disc_keys_install_identify_services(); }
    void TearDown() override { PSXZorvV4::identify_disc_set_resolution_services(nullptr, nullptr); }
};

TEST_F(SetupDiscCheck, ReportsWhatItReadAndWhyADiscIsRefused) {
    testsupport::ScratchDir dir("setup-disc-check");
    const std::string tree = dir.file("tree");
    std::filesystem::create_directories(tree);
    ASSERT_TRUE(testsupport::write_text(tree + "/SYSTEM.CNF", "BOOT = cdrom:\\SLUS_123.45;1\r\n"));
    ASSERT_TRUE(testsupport::write_text(tree + "/SLUS_123.45", std::string(4096, 'x')));
    if (!testsupport::master_iso(tree, dir.file("game.iso"), "GAME")) GTEST_SKIP() << "xorriso is not installed";
    ASSERT_TRUE(testsupport::write_raw_track(dir.file("game.iso"), dir.file("cut.bin"), 20 * 2352 + 100));
    ASSERT_TRUE(testsupport::write_text(dir.file("cut.cue"), "FILE \"cut.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                                                             "    INDEX 01 00:00:00\n"));
    ASSERT_TRUE(testsupport::write_text(dir.file("random.cue"), "random words, no cue sheet\n"));
    struct Case {
        const char* file;
        int verdict;
        const char* serial;
        const char* region;
        const char* reason;  // a part of the message
    } const cases[] = {
        {"game.iso", 1, "SLUS-12345", "NTSC-U", ""},
        {"cut.cue", 3, "", "", "The disc image is cut short"},
        {"random.cue", 3, "", "", "The cue sheet names no FILE."},
        {"absent.cue", 3, "", "", "cannot be mounted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ZorvLauncherCDiscVerify out{};
        ASSERT_EQ(setup_disc_check(dir.file(c.file).c_str(), &out), 1);
        EXPECT_EQ(out.verdict, c.verdict) << out.message;
        EXPECT_STREQ(out.serial, c.serial);
        EXPECT_STREQ(out.region, c.region);
        EXPECT_NE(std::string(out.message).find(c.reason), std::string::npos) << out.message;
        if (c.verdict == 1) {
            EXPECT_STREQ(out.message, "");
        }
    }
    ZorvLauncherCDiscVerify untouched{};
    untouched.verdict = 7;
    EXPECT_EQ(setup_disc_check("", &untouched), 0);
    EXPECT_EQ(setup_disc_check(nullptr, &untouched), 0);
    EXPECT_EQ(untouched.verdict, 7);
}

}  // namespace

}  // namespace disc_check_test
