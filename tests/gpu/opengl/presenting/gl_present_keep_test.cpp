// The real frame frame generation holds back: a kept present is not swapped and is shown once, its
// picture as it was composed, and a burst names generated frames 'g' between the real ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_present_keep.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/opengl/gl_services.h"
#include "support/scratch_dir.h"

namespace gl_present_keep_test {

namespace {

uint16_t rgb(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

struct Shots {
    std::string path;
    std::vector<std::string> written;
    std::vector<uint8_t> last;  // top row first
    int width = 0;
};
Shots g_shots;

class GlPresentKeep : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        g_shots = Shots{};
        GlPresentHooks hooks{};
        hooks.shot_take = [](char* path, int size) {
            if (g_shots.path.empty()) return 0;
            std::snprintf(path, size_t(size), "%s", g_shots.path.c_str());
            g_shots.path.clear();
            return 1;
        };
        hooks.shot_write = [](const char* path, const uint8_t* rgb, int w, int h) {
            g_shots.written.push_back(path);
            g_shots.last.assign(rgb, rgb + size_t(w) * size_t(h) * 3);
            g_shots.width = w;
            return 1;
        };
        hooks.present_forced = [] { return 1; };
        gl_present_set_hooks(&hooks);
    }
    void TearDown() override {
        present_keep_free();
        present_generated_mark(0);
        gl_present_set_hooks(nullptr);
        gl_present_burst_configure(nullptr, nullptr);
        stop_renderer();
    }
    // A red, then a blue display picture presented.
    static void present(uint16_t colour) {
        GL_BACKEND.fill_rect(0, 0, 320, 240, colour);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    }
    // The centre pixel of the last screenshot.
    static std::vector<uint8_t> centre() {
        if (g_shots.width == 0) return {};
        const size_t h = g_shots.last.size() / 3 / size_t(g_shots.width);
        const size_t at = ((h / 2) * size_t(g_shots.width) + size_t(g_shots.width) / 2) * 3;
        return {g_shots.last[at], g_shots.last[at + 1], g_shots.last[at + 2]};
    }
};

TEST_F(GlPresentKeep, AKeptPresentIsShownOnceLaterWithItsScreenshot) {
    testsupport::ScratchDir dir("gl_keep");
    const uint64_t swaps = gl_swap_count();
    present_keep_request(1);
    present(rgb(31, 0, 0));
    present_keep_request(0);
    EXPECT_EQ(present_keep_holding(), 1);
    EXPECT_EQ(gl_swap_count(), swaps) << "a kept present is not swapped";

    present(rgb(0, 0, 31));  // another picture shown meanwhile (a generated frame's place)
    EXPECT_EQ(gl_swap_count(), swaps + 1);
    g_shots.path = dir.file("kept.png");
    ASSERT_EQ(present_keep_show(), 1);
    EXPECT_EQ(gl_swap_count(), swaps + 2);
    ASSERT_EQ(g_shots.written, std::vector<std::string>{dir.file("kept.png")});
    const std::vector<uint8_t> red = centre();
    ASSERT_EQ(red.size(), 3u);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 50);
    EXPECT_EQ(present_keep_holding(), 0);
    EXPECT_EQ(present_keep_show(), 0) << "a held frame is shown once";
    EXPECT_EQ(gl_swap_count(), swaps + 2);
}

TEST_F(GlPresentKeep, ABurstNamesGeneratedFrames) {
    testsupport::ScratchDir dir("gl_keep_burst");
    gl_present_burst_configure("3", nullptr);
    g_shots.path = dir.file("burst");
    present(rgb(31, 0, 0));
    present_generated_mark(1);
    present(rgb(0, 31, 0));
    present_generated_mark(0);
    present(rgb(0, 0, 31));
    EXPECT_EQ(g_shots.written, (std::vector<std::string>{dir.file("burst_00_r_f0.png"), dir.file("burst_01_g_f0.png"),
                                                         dir.file("burst_02_r_f0.png")}));
}

}  // namespace

}  // namespace gl_present_keep_test
