// A guest program times its own GP0 fills with root counter 2 under the timed reference GPU model:
// the figures it prints follow the model's fill cost (41 units a 256-pixel row, 2 units a cycle).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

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

TEST(ProductGpuTiming, TheGuestMeasuresTheReferenceModelsFillCosts) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install / "gputime.iso").string();
    ASSERT_TRUE(testsupport::master_guest_disc(install.path(), iso, "gputime", "GPUTIME.EXE"));
    const std::string route = (install / "route.rti").string();
    routetest::write_file(route, routetest::v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}));
    // The program spins once main returns: it is stopped after its last line.
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), {"--headless", "--disc", iso},
                   {{"PSX_INPUT_ROUTE_FILE", route},
                    {"PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster"},
                    {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad"}});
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
}

}  // namespace

}  // namespace product_gpu_timing_test
