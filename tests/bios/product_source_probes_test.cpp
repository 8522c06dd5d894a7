// The source-capture probes in a product run: a guest program under the timed reference GPU model,
// released by a three-frame input route that declares its digital pad, with every probe switched on.
// The observation ends the run; the per-return files, the RAM dump, the boundary trace, the device
// histories, the survey and a TAS checkpoint with its memory cards are left in the capture folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "runtime/sha256.h"
#include "support/guest_disc.h"
#include "tests/state/route_files.h"

namespace product_source_probes_test {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string sha256_of_file(const fs::path& path) {
    const std::string bytes = read_file(path);
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    return hex;
}

}  // namespace

TEST(ProductSourceProbes, AnObservedRouteLeavesEveryProbeFile) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install / "gputime.iso").string();
    ASSERT_TRUE(testsupport::master_guest_disc(install.path(), iso, "gputime", "GPUTIME.EXE"));
    // A declared digital pad: the route owns port 1, so the observer sees its words delivered.
    const std::string route = (install / "route.rti").string();
    routetest::write_file(route, routetest::v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}, {{0x201, routetest::layout({1})}}));
    const fs::path capture = install / "capture";
    fs::create_directories(capture);
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), {"--headless", "--disc", iso},
                   {{"PSX_INPUT_ROUTE_FILE", route},
                    {"PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster"},
                    {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad"},
                    {"PSX_INPUT_ROUTE_CAPTURE_DIR", capture.string()},
                    {"PSX_SOURCE_CPU_RETURN_PROBE", "1"},
                    {"PSX_SOURCE_RAM_PAGE_PROBE", "1"},
                    {"PSX_SOURCE_RAM_SNAPSHOT_FRAMES", "2"},
                    {"PSX_SOURCE_CPU_BOUNDARY_WINDOW", "1,2001"},
                    {"PSX_SOURCE_DEVICE_HISTORY_PROBE", "1"},
                    {"PSX_E_SURVEY", "1"},
                    {"PSX_TAS_SAVE_STATE_AT", "2"}});
    const bool complete = run.wait_for_output("input_route_complete: frames=3 ");
    const RunResult& r = run.finish();
    ASSERT_TRUE(complete) << r.out << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err.find("input route observation failed"), std::string::npos) << r.err;

    // One row per return in the CPU files, numbered from 1, with the cycle growing; seven DMA rows each.
    const std::vector<std::string> cpu = lines_of(capture / "cpu-return.tsv");
    ASSERT_GE(cpu.size(), 3u) << r.err;
    EXPECT_EQ(cpu[0].rfind("frame\tpc\tcycle\tsr\tcause\tepc\tr0\tr1\t", 0), 0u) << cpu[0];
    const size_t returns = cpu.size() - 1;
    uint64_t last_cycle = 0;
    for (size_t i = 1; i < cpu.size(); ++i) {
        unsigned frame = 0, pc = 0;
        unsigned long long cycle = 0;
        ASSERT_EQ(std::sscanf(cpu[i].c_str(), "%u\t%8x\t%llu", &frame, &pc, &cycle), 3) << cpu[i];
        EXPECT_EQ(frame, i) << cpu[i];
        EXPECT_GT(cycle, last_cycle) << cpu[i];
        last_cycle = cycle;
    }
    for (const char* name : {"cpu-extended.tsv", "cpu-pipeline.tsv", "gpu-clock.tsv"}) {
        EXPECT_EQ(lines_of(capture / name).size(), returns + 1) << name;
    }
    EXPECT_EQ(lines_of(capture / "dma-boundary.tsv").size(), 7 * returns + 1);

    const std::vector<std::string> pages = lines_of(capture / "ram-pages.tsv");
    ASSERT_EQ(pages.size(), returns + 2);
    EXPECT_EQ(pages[0], "# psx-ram-pages-v1 page_bytes=4096 ram_bytes=2097152 hash=fnv1a64");
    EXPECT_EQ(fs::file_size(capture / "ram-frame-000002.bin"), 2097152u);

    // Every boundary of the window's cycles, from the BIOS's first instructions.
    const std::vector<std::string> trace = lines_of(capture / "cpu-boundary.tsv");
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0].rfind("pc\tcycle\tcache_tag\tcache_active\tsr\t", 0), 0u) << trace[0];
    for (size_t i = 1; i < trace.size(); ++i) {
        unsigned pc = 0;
        unsigned long long cycle = 0;
        ASSERT_EQ(std::sscanf(trace[i].c_str(), "%8x\t%llu", &pc, &cycle), 2) << trace[i];
        EXPECT_TRUE(cycle >= 1 && cycle < 2001) << trace[i];
    }

    EXPECT_EQ(lines_of(capture / "cd-history.tsv").at(0),
              "return\tseq\tcycle\tkind\taddr\tval\tpc\ti_stat\tindex\tirq_enable\tirq_flag\tpending_cmd\tpending_delay");
    EXPECT_EQ(lines_of(capture / "spu-boundary.tsv").at(0), "return\tctrl\tcapture_pos\tirq_flag");
    EXPECT_EQ(lines_of(capture / "dma-history.tsv").at(0).rfind("return\tseq\tcycle\tkind\tchannel\t", 0), 0u);
    EXPECT_NE(r.err.find("[e-survey] boundaries=" + std::to_string(returns) + " "), std::string::npos) << r.err;

    // The TAS checkpoint at return 2, with the card in slot 1 beside it and its digest in the manifest.
    const fs::path state = capture / "tas-state-000002.pst";
    EXPECT_NE(r.err.find("[tas-stateio] saved return 2 cycle "), std::string::npos) << r.err;
    ASSERT_TRUE(fs::exists(state.string() + ".card1.mcd")) << r.err;
    EXPECT_EQ(fs::file_size(state.string() + ".card1.mcd"), 131072u);
    const std::string manifest = read_file(state.string() + ".json");
    EXPECT_EQ(manifest.rfind("{\n  \"schema\": \"psx-tas-stateio-v3\",\n  \"frame\": 2,\n  \"requested_frame\": 2,\n", 0), 0u)
        << manifest;
    EXPECT_NE(manifest.find("\"card1_sha256\": \"" + sha256_of_file(state.string() + ".card1.mcd") + "\""),
              std::string::npos)
        << manifest;
}

}  // namespace product_source_probes_test
