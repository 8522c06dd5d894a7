// Device set-up of a game run: the lines it prints, the mount refusal, the folder lock of a
// program set, scripted input, the text image guard and the guest clock scaling's RAM reader.
#include <fcntl.h>

#include "config/launcher_warning.h"
#include "config/run_flags.h"
#include "devices/cdrom/cdrom.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/game_run/device_setup.h"
#include "frontend/game_run/start_hooks.h"
#include "frontend/startup/reports/crash_trace.h"
#include "mods/runtime/disc/disc_request.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/program_set_lock.h"
#include "runtime/trace/starvation.h"
#include "tests/frontend/startup_fixture.h"
#include "state/start_refusal_record.h"

#include "tests/state/route_files.h"

namespace device_setup_test {

namespace fs = std::filesystem;

namespace {

class DeviceSetup : public StartupRun {
protected:
    void SetUp() override {
        if (!master_disc(install / "tree", install / "game.iso")) GTEST_SKIP() << "xorriso is not installed";
        install_bundled_bios();
    }
    void TearDown() override { psx_program_set_lock_reset_for_test(); }
    void title(const std::string& extra_game = "", const std::string& tables = "") {
        write_file(install / "game.toml", "[game]\nname = \"Test Title\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\n"
                                          "load_address = \"80010000\"\ntext_size = \"0\"\n" +
                                              extra_game + "[recompiler]\nseeds = \"seeds.txt\"\n" + tables);
    }
};

TEST_F(DeviceSetup, ARunPrintsItsRosterRegionSpeedAndWindowModeLines) {
    title("discs = [\"game.iso\"]\n", "[runtime]\ndisc_speed = \"2x\"\n");
    const RunResult r = run_product({"--headless", "--disc", "game.iso", "--windowed"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    for (const char* line : {"psxzorv: runtime disc roster registered=1 selected=1\n",
                             "psxzorv: disc region NTSC-U (serial SLUS-00001)\n",
                             "psxzorv: disc speed divisor=2 (applied post-BIOS, instant budget ",
                             "psxzorv: text image guard armed (0x80010000..0x80010800, disc SLUS_000.01)\n",
                             "psxzorv: window mode = windowed (command line, this run only)\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

TEST_F(DeviceSetup, ASetStartedFromItsSecondDiscSelectsThatDisc) {
    ASSERT_TRUE(master_disc(install / "tree2", install / "disc2.iso", "SLUS_000.01", 8192));
    title("discs = [\"game.iso\", \"disc2.iso\"]\n");
    RunResult r = run_product({"--headless", "--disc", "disc2.iso"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("psxzorv: runtime disc roster registered=2 selected=2\n"), std::string::npos) << r.out;
    r = run_product({"--headless", "--disc", "game.iso"});
    EXPECT_NE(r.out.find("psxzorv: runtime disc roster registered=2 selected=1\n"), std::string::npos) << r.out;
}

TEST_F(DeviceSetup, ARunPrintsTheConfigurationItLoadedAndApplied) {
    title("", "[runtime]\nidle_skip = false\n");
    const RunResult r = run_product({"--headless", "--disc", "game.iso"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const size_t loaded =
        r.out.find("psxzorv: loaded game config " + (install / "game.toml").string() + " (Test Title, SLUS-00001)\n");
    ASSERT_NE(loaded, std::string::npos) << r.out;
    const size_t idle = r.out.find("psxzorv: idle_skip disabled\n");
    ASSERT_NE(idle, std::string::npos) << r.out;
    const size_t floor = r.out.find("psxzorv: overlay_region_floor = 0x");
    ASSERT_NE(floor, std::string::npos) << r.out;
    EXPECT_LT(idle, loaded) << "the values are applied before the loaded line";
    EXPECT_LT(floor, loaded);
    EXPECT_LT(loaded, r.out.find("psxzorv runtime: loading BIOS from ")) << "configuration comes before the BIOS";
}

TEST_F(DeviceSetup, TheBiosBootPlanFollowsTheImagesAnchors) {
    title();  // game.toml asks for kernel-call HLE by default; the test images have no anchors
    RunResult r = run_product({"--headless", "--disc", "game.iso"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("psxzorv: bios_hle kernel-call tier unavailable on "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" (no DeliverEvent anchor); kernel calls stay LLE\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("psxzorv: bios_backend="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  bios_boot=LLE (real intro)  image="), std::string::npos) << r.out;

    r = run_product({"--headless", "--disc", "game.iso"}, {{"PSX_BIOS_HLE", "0"}});
    EXPECT_EQ(r.out.find("kernel-call tier unavailable"), std::string::npos) << r.out;
}

TEST_F(DeviceSetup, NormalSpeedAndNoDiscRosterStillPrintTheRosterLine) {
    title("", "[runtime]\ndisc_speed = \"8x\"\n");
    const RunResult r = run_product({"--headless", "--disc", "game.iso"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("psxzorv: runtime disc roster registered=0 selected=0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("disc speed divisor"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("psxzorv: window mode = windowed (settings)\n"), std::string::npos) << r.out;
}

TEST_F(DeviceSetup, AProgramOfASetRefusesWhileAnotherHoldsTheCardFolder) {
    title("discs = [\"game.iso\"]\nprogram_discs = [1]\n");
    fs::create_directories(install / "cards");
    ASSERT_EQ(psx_program_set_lock_acquire((install / "cards").c_str()), 1);
    const RunResult held = run_product({"--headless", "--disc", "game.iso", "--memcard-dir", "cards"});
    EXPECT_EQ(held.exit_status, 1);
    EXPECT_EQ(report()["start_refused"]["kind"], "already_running");

    psx_program_set_lock_reset_for_test();
    const RunResult free = run_product({"--headless", "--disc", "game.iso", "--memcard-dir", "cards"});
    EXPECT_EQ(free.exit_status, 0) << free.err;
}

TEST_F(DeviceSetup, AScriptedInputRouteEndsTheStartWithStatusTwo) {
    title();
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"PSX_INPUT_ROUTE_FILE", ""}, {"PSX_INPUT_ROUTE_FILE", "route.txt"}, {"PSX_INPUT_ROUTE_RECORD", "r.txt"}}) {
        const RunResult r = run_product({"--headless", "--disc", "game.iso"}, {{name, value}});
        EXPECT_EQ(r.exit_status, 2) << name << "=" << value << "\n" << r.err;
    }
    const RunResult empty = run_product({"--headless", "--disc", "game.iso"}, {{"PSX_INPUT_ROUTE_FILE", ""}});
    EXPECT_NE(empty.err.find("psxzorv: prestart input route rejected\n"), std::string::npos) << empty.err;
}

// A route armed at start plays from the first vertical blank and ends the run after its marker.
TEST_F(DeviceSetup, AnAdmittedRouteEndsTheRunAfterItsMarkers) {
    title();
    const std::string route = (install / "route.rti").string();
    routetest::write_file(route, routetest::v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}, {{0x80000110, routetest::marker(1, 1)}}));
    const RunResult r = run_product({"--headless", "--disc", "game.iso"},
                                    {{"PSX_INPUT_ROUTE_FILE", route}, {"PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS", "1"}});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    for (const char* line : {"input_route_preloaded: start_frame=0 frames=3 steps=1 format=PSXRTI3 product=release\n",
                             "input_route_extension: identity=absent markers=1 checkpoints=0\n",
                             "input_route_marker: frame=1 kind=menu cycle=",
                             "input_route_markers_complete: markers=1 result=match\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

// A route recorded with an identity is refused once the BIOS backend is known.
TEST_F(DeviceSetup, ARouteWithAnIdentityIsRefusedAfterTheBiosIsChosen) {
    title();
    const std::string route = (install / "id.rti").string();
    routetest::write_file(route, routetest::v3_file(8, {0xFFFF}, routetest::identity()));
    const RunResult r = run_product({"--headless", "--disc", "game.iso"}, {{"PSX_INPUT_ROUTE_FILE", route}});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_NE(r.err.find("psxzorv: input route refused: it was recorded on a different product\n  pin        route="),
              std::string::npos)
        << r.err;
}

TEST_F(DeviceSetup, ASecondProgramOfTheSetIsRefusedWhileTheFirstRuns) {
    title("discs = [\"game.iso\"]\nprogram_discs = [1]\n");
    write_bytes(install / "spin.bin", test_bios_image(TestBiosKind::spinning));
    const std::vector<std::string> spinning = {"--headless", "--disc",         "game.iso", "--bios",
                                               "spin.bin",   "--memcard-dir", "cards"};
    ProgramRun first(PSXZORV_TEST_PRODUCT, install.path(), install.path(), spinning);
    ASSERT_TRUE(first.wait_for_output("psxzorv runtime: executing from PC=0xBFC00000\n"));

    const RunResult second = run_product(spinning);
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_NE(second.err.find("Already running: Another program of this game is running from this folder. They share "
                              "the same memory cards, so only one can run at a time.\n\nClose the other one, then start "
                              "this one again.\n"),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("psxzorv: start refused (already_running)\n"), std::string::npos) << second.err;
    EXPECT_EQ(second.out.find("executing from"), std::string::npos) << "the refused program runs no guest code";
    const nlohmann::json refused = report()["start_refused"];
    EXPECT_EQ(refused["kind"], "already_running");
    EXPECT_EQ(refused["title"], "Already running") << "the warning's title and text are kept";
    EXPECT_EQ(refused["message"].get<std::string>().rfind("Another program of this game is running", 0), 0u) << refused;

    first.send(SIGINT);
    EXPECT_EQ(first.finish().exit_status, 0);
    const RunResult after = run_product({"--headless", "--disc", "game.iso", "--memcard-dir", "cards"});
    EXPECT_EQ(after.exit_status, 0) << "the lock ends with its process\n" << after.err;
}

// A title of one program is locked as well: a second copy would share the cards and slots.
TEST_F(DeviceSetup, ASecondCopyOfAGameIsRefusedWhileTheFirstRuns) {
    title("discs = [\"game.iso\"]\n");
    write_bytes(install / "spin.bin", test_bios_image(TestBiosKind::spinning));
    const std::vector<std::string> spinning = {"--headless", "--disc", "game.iso", "--bios", "spin.bin"};
    ProgramRun first(PSXZORV_TEST_PRODUCT, install.path(), install.path(), spinning);
    ASSERT_TRUE(first.wait_for_output("psxzorv runtime: executing from PC=0xBFC00000\n"));

    const RunResult second = run_product(spinning);
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_NE(second.err.find("Already running: This game is already running from this folder. Both would share the "
                              "same memory cards and save slots, so only one can run at a time.\n\nClose the other "
                              "one, then start this one again.\n"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.out.find("executing from"), std::string::npos) << "the refused copy runs no guest code";
    EXPECT_EQ(report()["start_refused"]["kind"], "already_running");

    first.send(SIGINT);
    EXPECT_EQ(first.finish().exit_status, 0);
    EXPECT_EQ(run_product({"--headless", "--disc", "game.iso"}).exit_status, 0) << "the lock ends with its process";
}

// The drive's own mount failing after the disc was verified cannot be staged in a whole run, so the
// device set-up is driven directly with a disc that the drive cannot open.
class MountRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        psx_frontend_set_headless(1);
        psx_start_refusal_reset();
    }
    void TearDown() override {
        psx_start_refusal_reset();
        psx_crash_trace_set_exit_origin("unknown");
        psx_frontend_set_headless(0);
        cdrom_init(nullptr);
    }
    // What the device set-up of a start without arguments returned and printed for `cue`.
    struct DeviceSetUp {
        int status;
        std::string out;
        std::string err;
    };
    DeviceSetUp set_up_devices(const std::string& cue) {
        char program[] = "psxzorv";
        char* argv[] = {program, nullptr};
        StartupState state;
        state.argc = 1;
        state.argv = argv;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = init_devices(state, cue);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        return {status, std::move(out), std::move(err)};
    }
    // A cue sheet whose one track's file is not there, which the drive cannot mount.
    std::string unmountable_cue() {
        const std::string cue = (folder / "game.cue").string();
        write_file(cue, "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        return cue;
    }
    TempFolder folder;
};

TEST_F(MountRefusal, ADiscTheDriveCannotMountRefusesWithTheSelectedPathAndTheCueHint) {
    const std::string cue = unmountable_cue();
    const DeviceSetUp run = set_up_devices(cue);
    EXPECT_EQ(run.status, 1);
    ASSERT_STREQ(psx_start_refusal_kind(), "disc_not_mounted");
    EXPECT_EQ(launcher_warning_title(), "Disc Could Not Be Mounted");
    const std::string& text = launcher_warning_text();
    EXPECT_EQ(text.rfind("The disc image was found and verified, but the CD-ROM drive could not mount it, so the game "
                         "would boot with an empty drive.\n\nSelected:\n" +
                             cue,
                         0),
              0u)
        << text;
    const std::string hint =
        "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin directly "
        "also works.";
    EXPECT_EQ(text.substr(text.size() - hint.size()), hint);
    EXPECT_NE(run.err.find("psxzorv: start refused (disc_not_mounted)\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("disc roster registered"), std::string::npos) << "nothing after the mount check runs";
    EXPECT_EQ(PSXZorvV4::progress_hook(), &starvation_watchdog_heartbeat)
        << "the mod runtime's long reads beat the watchdog's heartbeat";
    mod_runtime_set_progress_hook(nullptr);
}

// A netplay run starts from the canonical session pads: player 1's pad connected and configurable,
// whatever device the player had, with a swap left by an earlier run undone.
TEST_F(MountRefusal, ANetplayRunStartsFromTheCanonicalSessionPads) {
    presentation_state().netplay = 1;
    sio_set_pads_swapped(1);
    set_up_devices(unmountable_cue());
    const int swapped = sio_get_pads_swapped();
    const int connected = sio_get_pad_connected(0);
    const int configurable = sio_get_pad_config_capable(0);
    presentation_state().netplay = 0;
    mod_runtime_set_progress_hook(nullptr);
    EXPECT_EQ(swapped, 0);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(configurable, 1);
}

TEST_F(MountRefusal, ACueWhoseGapsPassTheLimitsSaysSo) {
    const std::string cue = (folder / "game.cue").string();
    write_file((folder / "game.bin").string(), std::string(2352 * 20, '\0'));
    write_file(cue, "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    PREGAP 99:00:00\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    PREGAP 99:00:00\n    INDEX 01 00:00:10\n");
    EXPECT_EQ(set_up_devices(cue).status, 1);
    ASSERT_STREQ(psx_start_refusal_kind(), "disc_not_mounted");
    EXPECT_EQ(launcher_warning_text(),
              "The disc image cannot be mounted: The cue sheet's PREGAP and POSTGAP gaps, or its track positions, reach "
              "past what a CD can hold. The game would boot with an empty drive.\n\nSelected:\n" + cue);
}

class TextImageGuard : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/psxzorv-guard-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string run(const std::string& exe, const std::string& disc) {
        testing::internal::CaptureStdout();
        arm_text_image_guard(exe, 0x80010000u, disc);
        return testing::internal::GetCapturedStdout();
    }
    fs::path folder;
};

TEST_F(TextImageGuard, ALocalExecutableRegistersTheBytesAfterItsHeader) {
    write_file(folder / "MAIN.EXE", std::string(2048, 'h') + std::string(4096, 't'));
    EXPECT_EQ(run((folder / "MAIN.EXE").string(), ""),
              "psxzorv: text image guard armed (0x80010000..0x80011000, local EXE)\n");
    uint32_t lo = 0;
    uint32_t hi = 0;
    ASSERT_EQ(dirty_ram_text_image_range(&lo, &hi), 1);
    EXPECT_EQ(lo, 0x00010000u);
}

TEST_F(TextImageGuard, AnExecutableOfOnlyAHeaderOrNoneAtAllArmsNothing) {
    write_file(folder / "HEAD.EXE", std::string(2048, 'h'));
    const std::string warning =
        "psxzorv: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \u2014 no statically compiled "
        "game function will run; the game's own code is interpreted\n";
    EXPECT_EQ(run((folder / "HEAD.EXE").string(), ""), warning);
    EXPECT_EQ(run((folder / "missing.exe").string(), (folder / "missing.iso").string()), warning);
    EXPECT_EQ(run("", ""), warning);
}

TEST(GateRamReader, ReadsLittleEndianAndWrapsEveryByteAtTheRamSize) {
    std::vector<uint8_t> ram(2u << 20, 0);
    uint8_t* const saved_ram = g_psx_ram;
    const uint32_t saved_size = g_psx_ram_size;
    g_psx_ram = ram.data();
    g_psx_ram_size = uint32_t(ram.size());
    ram[0] = 0x11;
    ram[1] = 0x22;
    ram[2] = 0x33;
    ram[3] = 0x44;
    ram.back() = 0xEE;
    struct Case {
        uint32_t address;
        uint32_t width;
        uint32_t value;
    };
    for (const Case& c : std::vector<Case>{{0, 1, 0x11},
                                           {0, 2, 0x2211},
                                           {0, 4, 0x44332211},
                                           {0x200001, 2, 0x3322},          // mirrored past the end of RAM
                                           {0x1FFFFF, 2, 0x11EE},          // the second byte wraps to byte 0
                                           {0x1FFFFF, 4, 0x332211EE},
                                           {0, 0, 0}}) {
        EXPECT_EQ(gcs_gate_read_ram(c.address, c.width), c.value) << std::hex << c.address << " width " << c.width;
    }
    g_psx_ram = nullptr;
    EXPECT_EQ(gcs_gate_read_ram(0, 4), 0u);
    g_psx_ram = saved_ram;
    g_psx_ram_size = saved_size;
}

}  // namespace

}  // namespace device_setup_test
