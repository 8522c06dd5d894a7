// Disc mounts for savestates: every refusal with its reason, cut to the caller's buffer.
#include <gtest/gtest.h>

#include <string>

#include "frontend/game_run/savestate_mounts.h"
#include "support/files.h"
#include "support/scratch_dir.h"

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

}  // namespace
