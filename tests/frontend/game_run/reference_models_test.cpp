// Reference timing models switched on for a whole run: the guest reaches the same point as
// without them, on the models' own timing.
#include "tests/frontend/startup_fixture.h"

#include "tests/state/route_files.h"

namespace reference_models_test {

namespace {

class ReferenceModels : public StartupRun {
protected:
    void SetUp() override {
        if (!master_disc(install / "tree", install / "game.iso")) GTEST_SKIP() << "xorriso is not installed";
        install_bundled_bios();
        write_file(install / "game.toml", "[game]\nname = \"Test Title\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\n"
                                          "load_address = \"80010000\"\ntext_size = \"0\"\n"
                                          "[recompiler]\nseeds = \"seeds.txt\"\n");
        route = (install / "route.rti").string();
        routetest::write_file(route,
                              routetest::v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}, {{0x80000110, routetest::marker(1, 1)}}));
    }
    // Runs the disc along the route until its marker, with the extra switches.
    RunResult run_route(std::map<std::string, std::string> extra) {
        extra["PSX_INPUT_ROUTE_FILE"] = route;
        extra["PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS"] = "1";
        return run_product({"--headless", "--disc", "game.iso"}, extra);
    }
    static std::string marker_cycle(const std::string& out) {
        const std::string head = "input_route_marker: frame=1 kind=menu cycle=";
        const size_t at = out.find(head);
        if (at == std::string::npos) return "";
        const size_t from = at + head.size();
        return out.substr(from, out.find_first_not_of("0123456789", from) - from);
    }
    std::string route;
};

TEST_F(ReferenceModels, TheRasterClockTimesTheFramesOfARoute) {
    const RunResult plain = run_route({});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    const RunResult raster = run_route({{"PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster"},
                                        {"PSX_GPU_STATUS_MODEL", "octoshock-2.2.2-raster"}});
    ASSERT_EQ(raster.exit_status, 0) << raster.err;
    EXPECT_NE(raster.err.find("[input-raster-clock] experimental NTSC raster VBlank deadlines; first=551053;"),
              std::string::npos)
        << raster.err;
    EXPECT_NE(raster.out.find("input_route_markers_complete: markers=1 result=match\n"), std::string::npos)
        << raster.out;
    // The marker frame is reached on the raster's vertical blanks, not on the fixed period.
    const std::string plain_cycle = marker_cycle(plain.out);
    const std::string raster_cycle = marker_cycle(raster.out);
    ASSERT_FALSE(plain_cycle.empty()) << plain.out;
    ASSERT_FALSE(raster_cycle.empty()) << raster.out;
    EXPECT_NE(plain_cycle, raster_cycle);
}

// The timed reference GPU model takes every GP0 word; the route still reaches its marker.
TEST_F(ReferenceModels, TheReferenceGpuRuntimeRunsARoute) {
    const RunResult r = run_route({{"PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster"},
                                   {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad"}});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err.find("[source-gpu-service]"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[dma-model]"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("input_route_markers_complete: markers=1 result=match\n"), std::string::npos) << r.out;
}

}  // namespace

}  // namespace reference_models_test
