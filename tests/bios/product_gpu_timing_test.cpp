// Guest programs under the timed reference GPU model: one times its own GP0 fills with root counter
// 2 and prints figures that follow the model's fill cost (41 units a 256-pixel row, 2 units a cycle);
// another draws a scene of every drawing kind and reads back the same VRAM as without the model.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "product_guest_run.h"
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

// Runs a guest program, with the timed reference GPU model when `model` is set.
RunResult run_guest(const std::string& name, bool model) {
    if (!model) return product_guest_run::run_guest(name);
    TempFolder folder;
    const std::string route = (folder / "route.rti").string();
    routetest::write_file(route, routetest::v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}));
    return product_guest_run::run_guest(name, {{"PSX_INPUT_ROUTE_FILE", route},
                                               {"PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster"},
                                               {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad"}});
}

TEST(ProductGpuTiming, TheGuestMeasuresTheReferenceModelsFillCosts) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const RunResult r = run_guest("gputime", true);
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

std::string crc_line(const std::string& err) {
    const size_t at = err.find("tty: refdraw: crc=");
    return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

// Fills, flat and textured polygons, a sprite, a rectangle, a line and a copy drawn through the
// model's source drawing path give the pixels of the ordinary run.
TEST(ProductGpuTiming, TheReferenceModelDrawsTheSceneOfTheOrdinaryRun) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const std::string ordinary = crc_line(run_guest("refdraw", false).err);
    ASSERT_FALSE(ordinary.empty());
    const RunResult model = run_guest("refdraw", true);
    EXPECT_NE(model.err.find("[source-gpu-service] first quad at "), std::string::npos) << "the model drew";
    EXPECT_EQ(crc_line(model.err), ordinary);
}

}  // namespace

}  // namespace product_gpu_timing_test
