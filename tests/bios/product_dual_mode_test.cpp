// Under the netplay software-GPU authority the software rasteriser owns VRAM: the demo disc's own VRAM
// checksum, which the guest computes from what it reads back, is the software renderer's on every
// renderer and, for OpenGL's dual raster, at every internal scale. A program without a netplay
// library refuses every match before the guest runs, so a product build that calls the switch as a
// netplay session would, at its first event poll, enters the authority.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "demo_scene_crc.h"
#include "frontend/program_runner.h"
#include "support/x_server.h"

namespace product_dual_mode_test {

namespace {

struct DualCase {
    const char* name;
    const char* renderer;
    const char* scale;          // PSX_INTERNAL_RESOLUTION
    const char* expected_line;  // the line that shows which path drew
};

const DualCase kCases[] = {
    {"Software", "software", "1x", "psxzorv: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n"},
    {"OpenGL1x", "opengl", "1x", "psxzorv: netplay dual-raster (SW@1x CPU-auth + OpenGL@1x present; no FBO readback)\n"},
    {"OpenGL2x", "opengl", "2x", "psxzorv: netplay dual-raster (SW@1x CPU-auth + OpenGL@2x present; no FBO readback)\n"},
    {"OpenGL4x", "opengl", "4x", "psxzorv: netplay dual-raster (SW@1x CPU-auth + OpenGL@4x present; no FBO readback)\n"},
    {"Vulkan", "vulkan", "1x", "psxzorv: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n"},
};

class DualMode : public ::testing::TestWithParam<DualCase> {};

TEST_P(DualMode, TheGuestReadsTheSoftwareRenderersVram) {
    const DualCase& c = GetParam();
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::vector<std::string> args = {"--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso", "--renderer",
                                           c.renderer};
    const std::map<std::string, std::string> env = {{"DISPLAY", x.display()},          {"SDL_VIDEODRIVER", "x11"},
                                                    {"SDL_AUDIODRIVER", "dummy"},        {"PSX_NO_LAUNCHER", "1"},
                                                    {"LIBGL_ALWAYS_SOFTWARE", "1"},      {"PSX_INTERNAL_RESOLUTION", c.scale}};
    ProgramRun run(PSXZORV_NETPLAY_AUTHORITY_PRODUCT, install.path(), install.path(), args, env);
    const RunResult& r = run.finish();
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find(c.expected_line), std::string::npos) << r.err;
    char crc_line[40];
    std::snprintf(crc_line, sizeof crc_line, "tty: demo: vram crc=%08x\n", openbios_test::demo_scene_expected_crc());
    EXPECT_NE(r.err.find(crc_line), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Renderers, DualMode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace product_dual_mode_test
