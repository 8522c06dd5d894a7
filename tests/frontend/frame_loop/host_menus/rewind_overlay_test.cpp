// The rewind browser's overlay image against golden PNGs (empty history, and six entries with the
// fourth selected), its hidden state, and redrawing only on change.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/state/state_fixture.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/rewind_overlay.h"
#include "gpu/png_writer.h"
#include "state/rewind/rewind.h"
#include "state/rewind/rewind_config.h"
#include "support/scratch_dir.h"

namespace rewind_overlay_test {

namespace {

using namespace statetest;

constexpr uint32_t kPc = 0x80012000u;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The image's colour channels as a PNG file's bytes (the writer stores, so the bytes are stable).
std::string png_bytes(const uint32_t* pixels, int w, int h, const std::string& path) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int i = 0; i < w * h; ++i) {
        rgb[size_t(i) * 3] = uint8_t(pixels[i] >> 16);
        rgb[size_t(i) * 3 + 1] = uint8_t(pixels[i] >> 8);
        rgb[size_t(i) * 3 + 2] = uint8_t(pixels[i]);
    }
    EXPECT_EQ(png_write_rgb_file(path.c_str(), rgb.data(), w, h, nullptr), 1);
    return read_file(path);
}

class RewindOverlay : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        setenv("PSX_REWIND", "1", 1);
        setenv("PSX_REWIND_INTERVAL", "1", 1);
        rewind_config_reset();
        psx_rewind_reset_for_test();
        host_keymap_load(nullptr);
        psx_rewind_configure(kIntegrity, kEntry);
        cpu.pc = kPc;
        statetest::show_gradient_display();
    }
    void TearDown() override {
        psx_rewind_reset_for_test();
        unsetenv("PSX_REWIND");
        unsetenv("PSX_REWIND_INTERVAL");
        rewind_config_reset();
    }
    void capture_frames(int n) {
        for (int i = 0; i < n; ++i) {
            psx_rewind_note_frame();
            psx_rewind_poll(&cpu, kPc);
        }
    }
    // Opens the browser fully.
    static void open_browser() {
        ASSERT_EQ(psx_rewind_toggle(), 1);
        psx_rewind_present_tick(1000);
        psx_rewind_present_tick(1200);
    }
    // Compares the image with the golden PNG; a mismatch leaves the picture in a scratch folder.
    void expect_golden(const char* name) {
        const uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        ASSERT_EQ(psx_rewind_overlay_image(&pixels, &w, &h), 1);
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 176);
        const std::string actual = png_bytes(pixels, w, h, dir.file(name));
        const std::string golden = read_file(std::string(PSXZORV_TEST_DATA) + "/frontend/" + name);
        EXPECT_TRUE(actual == golden) << name << " differs; the picture drawn is " << dir.file(name);
        EXPECT_EQ(pixels[0] >> 24, 0xE0u) << "the panel is translucent";
    }
    testsupport::ScratchDir dir{"rewind_overlay"};
};

TEST_F(RewindOverlay, HiddenUntilTheBrowserSlidesIn) {
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(1);
    int w = 1, h = 1;
    EXPECT_EQ(psx_rewind_overlay_image(&pixels, &w, &h), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(RewindOverlay, EmptyHistoryMatchesItsGolden) {
    open_browser();
    expect_golden("rewind_strip_empty.png");
}

TEST_F(RewindOverlay, SixEntriesWithTheFourthSelectedMatchTheirGolden) {
    capture_frames(6);
    open_browser();
    psx_rewind_move(-2);
    expect_golden("rewind_strip_entries.png");
}

TEST_F(RewindOverlay, RedrawsOnlyWhenSomethingShownChanged) {
    capture_frames(3);
    open_browser();
    const uint32_t* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(psx_rewind_overlay_image(&pixels, &w, &h), 1);
    EXPECT_EQ(psx_rewind_take_redraw(), 0) << "drawing took the change";
    psx_rewind_present_tick(1300);
    EXPECT_EQ(psx_rewind_take_redraw(), 0) << "the slide alone changes nothing drawn";
    psx_rewind_move(-1);
    EXPECT_EQ(psx_rewind_take_redraw(), 1);
    psx_rewind_move(-5);
    psx_rewind_take_redraw();
    psx_rewind_move(-1);
    EXPECT_EQ(psx_rewind_take_redraw(), 0) << "already at the first entry";
}

}  // namespace

}  // namespace rewind_overlay_test
