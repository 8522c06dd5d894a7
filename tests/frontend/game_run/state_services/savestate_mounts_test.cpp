// Disc mounts for savestates: every refusal with its reason, cut to the caller's buffer; the
// candidate images in their order, the serial check, and what a kept or rolled-back load leaves.
#include <gtest/gtest.h>

#include <string>

#include "config/disc_and_bios/disc_keys.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/disc_identity.h"
#include "frontend/game_run/state_services/savestate_mounts.h"
#include "state/replays/replay_identity.h"
#include "tests/frontend/startup_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace savestate_mounts_test {

namespace {

class SavestateMounts : public testing::Test {
protected:
    void SetUp() override {
        PSXZorvV4::GameConfig config;
        config.discs = {dir.file("one.iso"), dir.file("two.iso"), dir.file("three.iso")};
        config.disc_serials = {"SLUS-00001"};
        config.program_discs = {1, 2};
        // Disc 1's image holds bytes that are no disc at all; disc 2 has no image.
        testsupport::write_text(dir.file("one.iso"), std::string(2048 * 20, 'z'));
        savestate_mounts_start_for_run(&config, 0, "");
    }
    void TearDown() override { savestate_mounts_start_for_run(nullptr, 0, ""); }
    testsupport::ScratchDir dir{"savestate_mounts"};
};

TEST_F(SavestateMounts, RefusalsNameTheirReason) {
    const struct {
        int disc;
        const char* reason;
    } cases[] = {
        {0, "it is not a disc of this game"},
        {3, "it is not a disc of this game"},  // not one of the program discs
        {4, "it is not a disc of this game"},
        {1, "the image at its path is not that disc (SLUS-00001)"},
        {2, "its image was not found"},  // no serial expected for disc 2
    };
    for (const auto& c : cases) {
        char reason[128] = "stale";
        EXPECT_EQ(psx_frontend_savestate_mount_disc(c.disc, reason, sizeof reason), 0) << c.disc;
        EXPECT_STREQ(reason, c.reason) << c.disc;
    }
    char small[8] = "stale";
    EXPECT_EQ(psx_frontend_savestate_mount_disc(0, small, sizeof small), 0);
    EXPECT_STREQ(small, "it is n");
    EXPECT_EQ(psx_frontend_savestate_mount_disc(0, nullptr, 0), 0);
}

TEST_F(SavestateMounts, WithoutARosterNoDiscBelongsToTheGame) {
    savestate_mounts_start_for_run(nullptr, 0, "");
    char reason[64] = "";
    EXPECT_EQ(psx_frontend_savestate_mount_disc(1, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "it is not a disc of this game");
}

// Mastered discs: two.iso holds disc 2 (SLUS-00002), other.iso a disc of another serial.
class SavestateMountsOfDiscs : public testing::Test {
protected:
    void SetUp() override {
        if (!master_disc(dir.file("t2"), dir.file("two.iso"), "SLUS_000.02") ||
            !master_disc(dir.file("t9"), dir.file("other.iso"), "SLUS_000.09")) {
            GTEST_SKIP() << "xorriso is not installed";
        }
        replay_identity_set_disc("", "");
        disc_keys_install_identify_services();  // boot serials as the product reads them
    }
    void TearDown() override {
        cdrom_restore_mount_end(0);
        cdrom_init(nullptr);
        replay_digest_thread_join();
        replay_identity_set_disc("", "");
        savestate_mounts_start_for_run(nullptr, 0, "");
        PSXZorvV4::identify_disc_set_resolution_services(nullptr, nullptr);
    }
    void start(std::vector<std::string> serials, const std::string& remembered_for_2) {
        PSXZorvV4::GameConfig config;
        config.discs = {dir.file("one.iso"), dir.file("two.iso")};
        config.disc_serials = std::move(serials);
        savestate_mounts_start_for_run(&config, remembered_for_2.empty() ? 0 : 2, remembered_for_2);
    }
    // Mounts disc `n` and keeps the load; the line it printed.
    std::string mount_and_keep(int n) {
        char reason[128] = "stale";
        EXPECT_EQ(psx_frontend_savestate_mount_disc(n, reason, sizeof reason), 1) << reason;
        EXPECT_STREQ(reason, "");
        testing::internal::CaptureStdout();
        psx_frontend_savestate_mount_result(n, 1);
        return testing::internal::GetCapturedStdout();
    }
    testsupport::ScratchDir dir{"savestate_mounts_discs"};
};

TEST_F(SavestateMountsOfDiscs, AGoneRememberedImageFallsBackToTheRosterEntry) {
    start({"SLUS-00001", "SLUS-00002"}, dir.file("gone.iso"));
    EXPECT_EQ(mount_and_keep(2), "psxzorv: disc 2 mounted for a save state (" + dir.file("two.iso") + ")\n");
    EXPECT_STREQ(replay_host_disc_serial(), "SLUS-00002") << "the run's identity follows the disc";
}

TEST_F(SavestateMountsOfDiscs, ARememberedImageOfAnotherDiscIsPassedOver) {
    start({"SLUS-00001", "SLUS-00002"}, dir.file("other.iso"));
    EXPECT_EQ(mount_and_keep(2), "psxzorv: disc 2 mounted for a save state (" + dir.file("two.iso") + ")\n");
}

TEST_F(SavestateMountsOfDiscs, WithoutSerialsTheFirstImageThatOpensIsMounted) {
    start({}, dir.file("other.iso"));
    EXPECT_EQ(mount_and_keep(2), "psxzorv: disc 2 mounted for a save state (" + dir.file("other.iso") + ")\n");
}

TEST_F(SavestateMountsOfDiscs, ARolledBackMountLeavesNoTrace) {
    start({}, "");
    char reason[128] = "";
    EXPECT_EQ(psx_frontend_savestate_mount_disc(1, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "its image was not found");
    ASSERT_EQ(psx_frontend_savestate_mount_disc(2, reason, sizeof reason), 1);
    testing::internal::CaptureStdout();
    psx_frontend_savestate_mount_result(2, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a failed load leaves no line";
    EXPECT_STREQ(replay_host_disc_serial(), "replay") << "nor a new identity";
}

}  // namespace

}  // namespace savestate_mounts_test
