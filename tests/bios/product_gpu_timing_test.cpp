// A guest program times its own GP0 fills with root counter 2 under the timed reference GPU model:
// the figures it prints follow the model's fill cost (41 units a 256-pixel row, 2 units a cycle).
// The run has the source-capture probes on: the CPU return and RAM page files hold one row for
// each frame return, numbered from 1, and the listed RAM dump is written.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "support/guest_disc.h"
#include "tests/state/route_files.h"

namespace product_gpu_timing_test {

namespace {

struct Figures {
    int fill32 = -1;
    int fill96 = -1;
};

Figures figures(const std::string& err) {
    Figures f;
    const size_t at = err.find("tty: gputime: ");
    if (at != std::string::npos) std::sscanf(err.c_str() + at, "tty: gputime: fill32=%d fill96=%d", &f.fill32, &f.fill96);
    return f;
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The probe files of the run: headers, and rows numbered 1, 2, ... in both files alike.
void expect_probe_files(const std::filesystem::path& capture) {
    const std::vector<std::string> cpu = lines_of(capture / "cpu-return.tsv");
    ASSERT_GE(cpu.size(), 3u) << "at least two frame returns";
    EXPECT_EQ(cpu[0].rfind("frame\tpc\tcycle\tsr\tcause\tepc\tr0\tr1\t", 0), 0u) << cpu[0];
    const std::vector<std::string> pages = lines_of(capture / "ram-pages.tsv");
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[0], "# psx-ram-pages-v1 page_bytes=4096 ram_bytes=2097152 hash=fnv1a64");
    // The run is stopped from outside: the last return may have reached one file only.
    const long cpu_rows = long(cpu.size()) - 1, page_rows = long(pages.size()) - 2;
    EXPECT_LE(std::labs(cpu_rows - page_rows), 1L);
    uint64_t last_cycle = 0;
    for (size_t i = 1; i < cpu.size(); ++i) {
        unsigned frame = 0, pc = 0;
        unsigned long long cycle = 0;
        ASSERT_EQ(std::sscanf(cpu[i].c_str(), "%u\t%8x\t%llu", &frame, &pc, &cycle), 3) << cpu[i];
        EXPECT_EQ(frame, i) << cpu[i];
        EXPECT_GT(cycle, last_cycle) << cpu[i];
        last_cycle = cycle;
    }
    std::ifstream dump(capture / "ram-frame-000002.bin", std::ios::binary | std::ios::ate);
    ASSERT_TRUE(dump.good());
    EXPECT_EQ(dump.tellg(), std::streamoff(2097152));
}

TEST(ProductGpuTiming, TheGuestMeasuresTheReferenceModelsFillCosts) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install / "gputime.iso").string();
    ASSERT_TRUE(testsupport::master_guest_disc(install.path(), iso, "gputime", "GPUTIME.EXE"));
    const std::string route = (install / "route.rti").string();
    routetest::write_file(route, routetest::v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}));
    const std::filesystem::path capture = install / "capture";
    std::filesystem::create_directories(capture);
    // The program spins once main returns: it is stopped after its last line.
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), {"--headless", "--disc", iso},
                   {{"PSX_INPUT_ROUTE_FILE", route},
                    {"PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster"},
                    {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad"},
                    {"PSX_INPUT_ROUTE_CAPTURE_DIR", capture.string()},
                    {"PSX_SOURCE_CPU_RETURN_PROBE", "1"},
                    {"PSX_SOURCE_RAM_PAGE_PROBE", "1"},
                    {"PSX_SOURCE_RAM_SNAPSHOT_FRAMES", "2"}});
    const bool done = run.wait_for_error("tty: gputime: done\n", std::chrono::seconds(20));
    run.send(SIGKILL);
    const RunResult& r = run.finish();
    ASSERT_TRUE(done) << r.out << r.err;
    EXPECT_EQ(r.err.find("[source-gpu-service]"), std::string::npos) << r.err;
    const Figures f = figures(r.err);
    // 32 rows cost 32 x 41 + 48 units, 96 rows 96 x 41 + 48, at 2 units a cycle. The budget banks
    // 256 units before each fill, and it is paid on service steps at most 128 cycles apart, the
    // step after the fill counting the cycles since the step before it.
    const int cost32 = (32 * 41 + 48 - 256) / 2, cost96 = (96 * 41 + 48 - 256) / 2;
    EXPECT_GE(f.fill32, cost32 - 128) << r.err;
    EXPECT_LE(f.fill32, cost32 + 128 + 64) << r.err;
    EXPECT_GE(f.fill96, cost96 - 128) << r.err;
    EXPECT_LE(f.fill96, cost96 + 128 + 64) << r.err;
    EXPECT_NEAR(f.fill96 - f.fill32, 64 * 41 / 2, 256) << r.err;
    expect_probe_files(capture);
}

}  // namespace

}  // namespace product_gpu_timing_test
