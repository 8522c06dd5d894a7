// The built product boots the demo disc from reset through the bundled open BIOS, headless, in each
// image format; a changed BIOS file is refused; a disc without SYSTEM.CNF ends with status 1 and the
// BIOS's reason.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "demo_scene_crc.h"
#include "frontend/program_runner.h"
#include "support/clock_tape.h"
#include "support/guest_disc.h"
#include "tests/state/route_files.h"

namespace product_demo_run_test {

namespace {

using testsupport::small_tape;

namespace fs = std::filesystem;

// A private install: a link to the product and a copy of its BIOS beside it.
class ProductRun : public ::testing::Test {
protected:
    void SetUp() override { install_bios(read_file(PSXZORV_OPENBIOS)); }
    void install_bios(const std::string& bytes) { write_file(install / "bios" / "openbios.bin", bytes); }
    RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        return run_program(PSXZORV_PROGRAM, install.path(), install.path(), args, env);
    }
    // The demo image, headless, along an input route of eight frames with nothing pressed, with the
    // reference models that `models` names.
    RunResult run_route_with_models(std::map<std::string, std::string> models) {
        const std::string route = (install / "route.rti").string();
        routetest::write_file(route, routetest::v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}));
        models["PSX_INPUT_ROUTE_FILE"] = route;
        return run({"--headless", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso"}, models);
    }
    TempFolder install;
};

std::string hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// The demo's last two lines when it has drawn its scene.
std::string scene_lines() {
    return "tty: demo: waited 120 vertical blanks\ntty: demo: vram crc=" + hex8(openbios_test::demo_scene_expected_crc()) +
           "\n";
}

class ProductDemoDisc : public ProductRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProductDemoDisc, BootsThroughTheOpenBiosDrawsAndExitsCleanly) {
    const std::string disc = std::string(PSXZORV_DEMO_DIR) + "/" + GetParam();
    const RunResult r = run({"--headless", "--disc", disc});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("psxzorv runtime: executing from PC=0xBFC00000\n"), std::string::npos) << r.out;
    const std::string tty = "tty: openbios: psxzorv open BIOS\n"
                            "tty: openbios: starting SLUS_999.99 at 80010000\n" +
                            openbios_test::demo_run_tty();
    EXPECT_NE(r.err.find(tty), std::string::npos) << r.err;

    const std::string trace_text = read_file(install / "psx_cps_exit_trace.json");
    ASSERT_TRUE(nlohmann::json::accept(trace_text)) << trace_text;
    const nlohmann::json trace = nlohmann::json::parse(trace_text);
    EXPECT_EQ(trace["final_pc"], "0x00000000");
    EXPECT_TRUE(trace["final_ra"].is_string());
    EXPECT_TRUE(trace["final_sp"].is_string());
    EXPECT_TRUE(trace["fntrace_seq"].is_number_unsigned());
    EXPECT_LE(trace["tail"].size(), 128u);
    EXPECT_EQ(trace["tail"].size(), std::min<uint64_t>(trace["fntrace_seq"].get<uint64_t>(), 128));
    ASSERT_EQ(trace["stack"].size(), 40u);
    EXPECT_EQ(trace_text.rfind("{\n  \"final_pc\": \"0x00000000\",\n  \"final_ra\": \"0x", 0), 0u) << trace_text;
    EXPECT_EQ(trace_text.substr(trace_text.size() - 6), "  ]\n}\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, ProductDemoDisc, ::testing::Values("demo.iso", "demo.cue", "demo.chd"),
                         [](const auto& info) { return std::string(fs::path(info.param).extension().string().substr(1)); });

// The demo polls the BIOS for its 120 vertical blanks: how many guest instructions the whole run
// executes depends on every cycle charged before each blank. The product runs the BIOS in ROM and
// the demo in RAM as pre-decoded blocks; the count is the one the single steps gave, word by word.
TEST_F(ProductRun, TheDemoRunExecutesAsManyInstructionsAsTheSingleSteps) {
    const RunResult r = run({"--headless", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso"},
                            {{"PSX_RUNTIME_PERF_DIAG", "1"}});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" dirty_insns=64967455 "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: demo: vram crc=" + hex8(openbios_test::demo_scene_expected_crc()) + "\n"),
              std::string::npos)
        << r.err;
}

// With game.toml naming the demo's entry, the BIOS phase ends where the BIOS jumps into it; a
// plain run prints that one line and none at exit.
TEST_F(ProductRun, TheBiosPhaseEndsAtTheEntryThatGameTomlNames) {
    write_file(install / "game.toml", "[game]\nname = \"Demo\"\nexe = \"DEMO.EXE\"\nload_address = \"80010000\"\n"
                                      "entry_pc = \"80010000\"\ntext_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n");
    const RunResult r = run({"--headless", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const size_t phase = r.out.find("psxzorv: bios phase: end=game_entry frame=");
    EXPECT_NE(phase, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("bios phase:", r.out.find('\n', phase)), std::string::npos) << r.out;
}

// The DMA reference models run the demo along an input route to the same scene as without them.
TEST_F(ProductRun, TheDmaReferenceModelsRunTheDemoToTheSameScene) {
    const RunResult r = run_route_with_models({{"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-vram-upload"},
                                               {"PSX_CD_DMA_MODEL", "octoshock-2.2.2"},
                                               {"PSX_INPUT_ROUTE_DMA_MODEL", "octoshock-2.2.2-otc"}});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("[dma-model]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(scene_lines()), std::string::npos) << r.err;
}

// The bounded linked-list DMA profile also runs the SPU's reference model of the voices; the demo
// draws the same scene under it. The profile takes no drawing command in a linked list, so the
// demo's 3D scene that follows, which sends its triangles that way, ends the run with the refusal.
TEST_F(ProductRun, TheSpuReferenceModelRunsTheDemoToTheSameScene) {
    const RunResult r = run_route_with_models(
        {{"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-linked-list"}, {"PSX_SPU_KEYOFF_MODEL", "octoshock-1.11.9"}});
    const size_t scene = r.err.find(scene_lines());
    ASSERT_NE(scene, std::string::npos) << r.err;
    const size_t refusal = r.err.find("[dma-model]");
    EXPECT_EQ(r.err.find("[dma-model] source GPU linked list: command outside the bounded profile"), refusal) << r.err;
    EXPECT_GT(refusal, scene) << r.err;
    EXPECT_EQ(r.exit_status, 2) << r.out << r.err;
}

// A model value the SPU's switch (the DMA profile's) does not know stops the program, with its
// reason on standard error, before the guest runs.
TEST_F(ProductRun, AnUnknownDmaModelStopsTheProgram) {
    const RunResult r = run_route_with_models({{"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded"}});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("FATAL: invalid source GPU configuration\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("tty: "), std::string::npos) << r.err;
    const nlohmann::json report = nlohmann::json::parse(read_file(install / "psx_last_run_report.json"));
    EXPECT_EQ(report["reason"], "invalid source GPU configuration") << report.dump();
}

struct DriveModelRun {
    const char* name;
    std::map<std::string, std::string> env;
    bool clock;
};

class ProductDriveModels : public ProductRun, public ::testing::WithParamInterface<DriveModelRun> {};

// Each of the drive's reference timing models boots the demo to the same scene as the default drive.
TEST_P(ProductDriveModels, TheDemoRunsToTheSameScene) {
    std::map<std::string, std::string> env = GetParam().env;
    if (GetParam().clock) {
        const std::string tape = (install / "tape.bin").string();
        write_file(tape, small_tape(100000));
        env["PSX_CD_TOC_SEEK_MODEL"] = "octoshock-2.2.2";
        env["PSX_CD_EXPLICIT_SEEK_MODEL"] = "octoshock-2.2.2";
        env["PSX_CD_READ_START_MODEL"] = "octoshock-2.2.2-pipeline";
        env["PSX_CD_SOURCE_CLOCK_TAPE"] = tape;
    }
    const RunResult r = run({"--headless", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso"}, env);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("[CDROM]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: openbios: starting SLUS_999.99 at 80010000\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: demo: waited 120 vertical blanks\ntty: demo: vram crc=" +
                         hex8(openbios_test::demo_scene_expected_crc()) + "\n"),
              std::string::npos)
        << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Models, ProductDriveModels,
    ::testing::Values(DriveModelRun{"firmware", {{"PSX_CD_FIRMWARE_MODEL", "octoshock-2.2.2"}}, false},
                      DriveModelRun{"cold_status", {{"PSX_CD_COLD_STATUS_MODEL", "octoshock-2.2.2"}}, false},
                      DriveModelRun{"xa_eof", {{"PSX_CD_XA_EOF_MODEL", "octoshock-2.2.2"}}, false},
                      DriveModelRun{"toc_seek", {{"PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2"}}, false},
                      DriveModelRun{"explicit_seek", {{"PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2"}}, false},
                      DriveModelRun{"pipeline", {{"PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline"}}, false},
                      DriveModelRun{"clock", {}, true},
                      DriveModelRun{"octoshock_2_7", {{"PSX_CD_DRIVE_MODEL", "octoshock-2.7"}}, true},
                      DriveModelRun{"octoshock_2_7_lid_notice",
                                    {{"PSX_CD_DRIVE_MODEL", "octoshock-2.7"}, {"PSX_CD_TRAY_MODEL", "octoshock-2.10"}},
                                    true},
                      DriveModelRun{"octoshock_2_4_2", {{"PSX_CD_DRIVE_MODEL", "octoshock-2.4.2"}}, true},
                      DriveModelRun{"octoshock_2_6_2", {{"PSX_CD_DRIVE_MODEL", "octoshock-2.6.2"}}, true},
                      DriveModelRun{"nymashock_1_29_0", {{"PSX_CD_DRIVE_MODEL", "nymashock-1.29.0"}}, true},
                      DriveModelRun{"nymashock_1_32_1",
                                    {{"PSX_CD_DRIVE_MODEL", "nymashock-1.32.1"}, {"PSX_CD_INIT_DRAW_ORDER", "jitter-first"}},
                                    true},
                      DriveModelRun{"cdda", {{"PSX_CD_CDDA_MODEL", "octoshock-2.3"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An unsupported model value stops the product before the guest runs, with status 2.
TEST_F(ProductRun, AnUnsupportedDriveModelStopsTheRunWithStatusTwo) {
    const RunResult r = run({"--headless", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso"},
                            {{"PSX_CD_DRIVE_MODEL", "octoshock-9"}});
    EXPECT_EQ(r.exit_status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("[CDROM] Unsupported PSX_CD_DRIVE_MODEL=octoshock-9\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("tty: demo:"), std::string::npos) << r.err;
}

TEST_F(ProductRun, ABiosFileWithOneByteChangedIsRefused) {
    std::string bytes = read_file(PSXZORV_OPENBIOS);
    ASSERT_EQ(bytes.size(), 524288u);
    bytes[0x1000] = char(bytes[0x1000] ^ 0x01);
    install_bios(bytes);
    const RunResult r = run({"--headless", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("psxzorv: start refused (no_bios)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("executing from PC"), std::string::npos) << "the guest never ran";
    const nlohmann::json report = nlohmann::json::parse(read_file(install / "psx_last_run_report.json"));
    EXPECT_EQ(report["start_refused"]["kind"], "no_bios") << report.dump();
    EXPECT_EQ(report["start_refused"]["title"], "Bundled BIOS Missing") << report.dump();
}

TEST_F(ProductRun, ADiscWithoutSystemCnfEndsWithTheBiosLine) {
    write_file(install / "tree" / "README.TXT", "no boot file here\n");
    const std::string iso = (install / "plain.iso").string();
    ASSERT_TRUE(testsupport::master_iso(install / "tree", iso));

    const RunResult r = run({"--headless", "--disc", iso});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find("tty: openbios: no SYSTEM.CNF on the disc\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("psxzorv runtime: execution completed, PC=0x00000000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("psxzorv: the BIOS could not boot the disc: no SYSTEM.CNF on the disc\n"), std::string::npos)
        << r.err;
    const nlohmann::json report = nlohmann::json::parse(read_file(install / "psx_last_run_report.json"));
    EXPECT_EQ(report["start_refused"]["kind"], "disc_not_bootable");
    EXPECT_EQ(report["start_refused"]["message"], "no SYSTEM.CNF on the disc");
}

}  // namespace

}  // namespace product_demo_run_test
