// Images drawn over a 64 x 64 window: the bezel only around a picture that does not fill the window,
// overlay images drawn opaque and squeezed into the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"

namespace gl_osd_image_test {

namespace {

class GlOsdImage : public GlTexturedTest<1> {
protected:
    static void clear_window() {
        gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
        glf.Disable(GL_SCISSOR_TEST);
        glf.Viewport(0, 0, 64, 64);
        glf.ClearColor(0, 0, 0, 1);
        glf.Clear(GL_COLOR_BUFFER_BIT);
    }
    static std::vector<int> pixel(int x, int y) {
        uint8_t px[4] = {};
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        glf.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2]};
    }
};

TEST_F(GlOsdImage, BezelFillsTheWindowOnlyAroundASmallerPicture) {
    const uint8_t green[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    ASSERT_EQ(gl_renderer_set_bezel(green, 2, 2), 1);
    const struct {
        const char* name;
        int x, y, w, h;
        int green;
    } cases[] = {
        {"letterboxed", 0, 8, 64, 48, 255}, {"pillarboxed", 8, 0, 48, 64, 255}, {"whole window", 0, 0, 64, 64, 0}};
    for (const auto& c : cases) {
        clear_window();
        present_bezel(64, 64, c.x, c.y, c.w, c.h);
        EXPECT_EQ(pixel(2, 2), (std::vector<int>{0, c.green, 0})) << c.name;
    }
    gl_renderer_set_bezel(nullptr, 0, 0);
}

// BGRA words: the left half red, the right half blue, the alpha 0 (drawn opaque all the same).
const uint32_t kHalves[4 * 2] = {0x00FF0000, 0x00FF0000, 0x000000FF, 0x000000FF,
                                 0x00FF0000, 0x00FF0000, 0x000000FF, 0x000000FF};

TEST_F(GlOsdImage, OverlayIsSqueezedIntoTheRoomLeftInTheWindow) {
    const struct {
        const char* name;
        int tw, th, x, y;
        int red_x, blue_x, row;  // a pixel of each half, and a window row (from the bottom) inside
        int outside_x;           // a column left of the drawing
    } cases[] = {
        {"fits", 32, 8, 8, 0, 12, 30, 60, 4},
        {"wider than the room right of x", 32, 8, 48, 0, 50, 60, 60, 44},
        {"taller than the room below y", 16, 32, 0, 48, 2, 12, 2, 40},
    };
    for (const auto& c : cases) {
        clear_window();
        gl_draw_osd_image(reinterpret_cast<const uint8_t*>(kHalves), 4, 2, c.tw, c.th, c.x, c.y, 64, 64);
        EXPECT_EQ(pixel(c.red_x, c.row), (std::vector<int>{255, 0, 0})) << c.name;
        EXPECT_EQ(pixel(c.blue_x, c.row), (std::vector<int>{0, 0, 255})) << c.name;
        EXPECT_EQ(pixel(c.outside_x, c.row), (std::vector<int>{0, 0, 0})) << c.name;
    }
    clear_window();
    gl_draw_osd_image(reinterpret_cast<const uint8_t*>(kHalves), 4, 2, 0, 8, 0, 0, 64, 64);
    gl_draw_osd_image(nullptr, 4, 2, 8, 8, 0, 0, 64, 64);
    gl_draw_osd_image(reinterpret_cast<const uint8_t*>(kHalves), 4, 2, 8, 8, 64, 0, 64, 64);
    EXPECT_EQ(pixel(2, 62), (std::vector<int>{0, 0, 0})) << "nothing drawn";
}

}  // namespace

}  // namespace gl_osd_image_test
