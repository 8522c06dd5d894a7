// A disc the BIOS cannot boot: the reason read from the BIOS's text, and a run of the built
// program on its own BIOS that ends with status 1, the reason on standard error and in the report;
// started with PLAY in the launcher window, the run goes back to the launcher, which shows the
// disc refused with the reason.
#include <stb_image.h>

#include <string>

#include "frontend/game_run/guest_boot_failure.h"
#include "support/x_server.h"
#include "tests/frontend/startup_fixture.h"

namespace guest_boot_failure_test {

namespace {

TEST(GuestBootFailure, TheLastFailureLineOfABiosThatStartedNothing) {
    const std::string banner = "openbios: psxzorv open BIOS\n";
    struct Case {
        std::string text;
        std::string reason;
    } cases[] = {
        {banner + "openbios: no SYSTEM.CNF on the disc\n", "no SYSTEM.CNF on the disc"},
        {banner + "openbios: no ISO9660 volume on the disc\r\n", "no ISO9660 volume on the disc"},
        {banner + "openbios: CD-ROM Init timed out", "CD-ROM Init timed out"},
        {banner + "openbios: CD-ROM sector 16 gave no data\nopenbios: MAIN.EXE is not a PS-X EXE (10 bytes)\n",
         "MAIN.EXE is not a PS-X EXE (10 bytes)"},
        {banner + "openbios: starting cdrom:\\DEMO.EXE;1 at 80010000\nhello\nopenbios: program returned 00000000\n", ""},
        {banner + "openbios: starting MAIN.EXE at 80010000\nopenbios: no SYSTEM.CNF on the disc\n", ""},
        {banner + "openbios: unknown call A0:99\n", ""},
        {banner, ""},
        {"tty text of another BIOS\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guest_boot_failure_in(c.text.data(), c.text.size()), c.reason) << c.text;
    }
}

// The built program with its own BIOS beside it, as a player has it.
class UnbootableDisc : public StartupRun {
protected:
    void SetUp() override {
        const auto bios = std::filesystem::path(PSXZORV_PROGRAM).parent_path() / "bios/openbios.bin";
        if (!std::filesystem::exists(bios)) GTEST_SKIP() << "the program carries no BIOS image";
        std::filesystem::create_directories(install / "bios");
        std::filesystem::copy_file(bios, install / "bios/openbios.bin");
    }
};

TEST_F(UnbootableDisc, EndsWithStatusOneAndTheBiosReason) {
    std::vector<uint8_t> noise(64 * 2048);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    write_bytes(install / "random.iso", noise);
    const RunResult r = run_host({"--headless", "--disc", "random.iso"});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find("psxzorv: the BIOS could not boot the disc: no ISO9660 volume on the disc\n"), std::string::npos)
        << r.err;
    const nlohmann::json report = this->report();
    EXPECT_EQ(report["exit_origin"], "start_refused");
    EXPECT_EQ(report["start_refused"]["kind"], "disc_not_bootable");
    EXPECT_EQ(report["start_refused"]["message"], "no ISO9660 volume on the disc");
}

// Pixels of the launcher's refusal red in the left half of an RGB screenshot (the disc panel).
int refusal_red_pixels(const std::filesystem::path& png) {
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &width, &height, &channels, 3);
    int count = 0;
    for (int y = 0; rgb != nullptr && y < height; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            const unsigned char* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            if (p[0] > 200 && p[1] > 60 && p[1] < 110 && p[2] > 60 && p[2] < 110) ++count;
        }
    }
    stbi_image_free(rgb);
    return count;
}

// A disc the launcher's checks accept (an ISO volume whose SYSTEM.CNF names a boot file) but
// whose boot file is no PS-X EXE. PLAY starts it; the BIOS cannot, and the launcher comes back
// with the disc refused and the BIOS's reason under it, PLAY disabled, until the player closes
// it. Run without the launcher, the same disc ends the run with status 1 as before.
TEST_F(UnbootableDisc, FromTheLauncherTheRunGoesBackToItWithTheReason) {
    if (!master_disc(install / "tree", install / "game.iso")) GTEST_SKIP() << "xorriso is not installed";
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const std::filesystem::path shot = install / "launcher.png";
    // PLAY in the 1,100 x 880 window; the launcher that comes back runs the script again, and its
    // picture replaces the first one.
    const std::map<std::string, std::string> environment = {
        {"DISPLAY", x.display()},
        {"SDL_VIDEODRIVER", "x11"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"ZUZ_TEST_HIDDEN", "1"},
        {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"},
        {"ZUZ_SCRIPT", "wait:10;shot:" + shot.string() + ";click:970,818;wait:2;click:970,818;wait:30"}};
    const std::string reason = "SLUS_000.01 is not a PS-X EXE";
    const RunResult r = run_host({"--disc", "game.iso"}, environment);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("psxzorv: the BIOS could not boot the disc: " + reason + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("psxzorv: back to the launcher: the BIOS could not start the disc\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("psxzorv: launcher closed; exiting.\n"), std::string::npos) << r.out;
    // The guest ran once: PLAY is disabled for the refused disc.
    const std::string executing = "psxzorv runtime: executing from PC=0xBFC00000\n";
    const size_t first = r.out.find(executing);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(executing, first + 1), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("[dbg] shot FAILED"), std::string::npos) << r.err;
    const nlohmann::json report = this->report();
    EXPECT_EQ(report["exit_origin"], "launcher_closed");
    ASSERT_TRUE(report["launcher_status"].is_object()) << report.dump();
    EXPECT_NE(report["launcher_status"]["disc"].get<std::string>().find(
                  "verdict=refused serial=SLUS-00001 expected= tracks=1; The BIOS could not start this disc: " +
                  reason),
              std::string::npos)
        << report.dump();
    EXPECT_GT(refusal_red_pixels(shot), 50) << "no refusal note in the disc panel";

    // Without the launcher the run ends with status 1 and the reason on standard error.
    const RunResult alone = run_host({"--disc", "game.iso", "--no-launcher"}, environment);
    EXPECT_EQ(alone.exit_status, 1) << alone.out << alone.err;
    EXPECT_NE(alone.err.find("psxzorv: the BIOS could not boot the disc: " + reason + "\n"), std::string::npos)
        << alone.err;
    EXPECT_EQ(alone.out.find("back to the launcher"), std::string::npos) << alone.out;
}

}  // namespace

}  // namespace guest_boot_failure_test
