// A disc the BIOS cannot boot: the reason read from the BIOS's text, and a run of the built
// program on its own BIOS that ends with status 1, the reason on standard error and in the report.
#include <string>

#include "frontend/game_run/guest_boot_failure.h"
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

}  // namespace

}  // namespace guest_boot_failure_test
