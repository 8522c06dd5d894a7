// In-game menu geometry, pointer input and the software renderer: panel sizes, hit tests, the font,
// the blend and the frame-counted status line.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher/window/launcher_theme.h"
#include "launcher/runtime_ui/runtime_layout.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "launcher/runtime_ui/runtime_ui_soft.h"

namespace runtime_ui_draw_test {

namespace {

std::map<std::string, int> g_values;

int get(void*, const ZorvRuntimeUiItem* item, int* out) {
    auto it = g_values.find(item->key);
    if (it == g_values.end()) return 0;
    *out = it->second;
    return 1;
}
int set(void*, const ZorvRuntimeUiItem* item, int value) {
    g_values[item->key] = value;
    return 1;
}

struct Menu {
    std::vector<std::string> keys;
    std::vector<ZorvRuntimeUiItem> items;
    ZorvRuntimeUi* ui = nullptr;
    Menu(int rows, uint32_t kind, uint32_t layout_flags = 0, const char* label = nullptr) {
        g_values.clear();
        keys.reserve(size_t(rows));
        for (int i = 0; i < rows; ++i) {
            keys.push_back("k" + std::to_string(i));
            ZorvRuntimeUiItem it{};
            it.key = keys.back().c_str();
            it.section = "S";
            it.label = label != nullptr ? label : it.key;
            it.kind = kind;
            it.min = 0;
            it.max = 10;
            it.step = 1;
            items.push_back(it);
            g_values[it.key] = 0;
        }
        ZorvRuntimeUiDesc d{};
        d.items = items.data();
        d.item_count = items.size();
        d.get = get;
        d.set = set;
        d.platform = "psx";
        d.layout_flags = layout_flags;
        ui = zorv_runtime_ui_create(&d);
        zorv_runtime_ui_open_section(ui, "S");
    }
    ~Menu() { zorv_runtime_ui_destroy(ui); }
};

uint32_t rgb(const ZuzColor& c) {
    return (uint32_t(int(c.r * 255.0f)) << 16) | (uint32_t(int(c.g * 255.0f)) << 8) | uint32_t(int(c.b * 255.0f));
}

TEST(RuntimeLayout, GeometryForTargetSizes) {
    Menu m(3, 0);
    struct Case {
        int w, h, touch;
        int scale, panel_x, panel_y, panel_w, panel_h, row_h, header_h, list_bottom, visible;
    };
    const Case cases[] = {
        {640, 480, 0, 2, 76, 12, 488, 456, 30, 76, 412, 11},
        {640, 480, 1, 2, 76, 12, 488, 456, 52, 76, 404, 6},
        {320, 200, 0, 1, 38, 6, 244, 188, 15, 38, 166, 8},
        {10, 100, 0, 1, 4, 6, 1, 88, 15, 38, 66, 1},
    };
    for (const Case& c : cases) {
        m.ui->desc.layout_flags = uint32_t(c.touch);
        RuntimeLayout l;
        runtime_layout(&l, m.ui, c.w, c.h);
        const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(l.scale, c.scale) << at;
        EXPECT_EQ(l.pad, 8 * c.scale) << at;
        EXPECT_EQ(l.panel_x, c.panel_x) << at;
        EXPECT_EQ(l.panel_y, c.panel_y) << at;
        EXPECT_EQ(l.panel_w, c.panel_w) << at;
        EXPECT_EQ(l.panel_h, c.panel_h) << at;
        EXPECT_EQ(l.row_h, c.row_h) << at;
        EXPECT_EQ(l.header_h, c.header_h) << at;
        EXPECT_EQ(l.list_bottom, c.list_bottom) << at;
        EXPECT_EQ(l.visible_rows, c.visible) << at;
        EXPECT_EQ(l.row_count, 3u) << at;
    }
}

TEST(RuntimeLayout, FirstRowKeepsSelectionOnLastLineAndLongSubtitleWraps) {
    Menu m(25, 0);
    m.ui->row = 19;
    RuntimeLayout l;
    runtime_layout(&l, m.ui, 320, 200);  // 8 visible rows
    EXPECT_EQ(l.first_row, 12u);
    m.ui->desc.layout_flags = 0;
    runtime_layout(&l, m.ui, 640, 330);  // s = 1: (330 - 12 + 6 - 28 - 38) / 15 = 17
    EXPECT_EQ(l.visible_rows, 17);
    EXPECT_EQ(l.first_row, 3u);
    m.ui->desc.subtitle = "A subtitle long enough to need a second line";
    runtime_layout(&l, m.ui, 640, 480);
    EXPECT_EQ(l.title_extra, 20);
    EXPECT_EQ(l.header_h, 96);
    m.ui->desc.subtitle = "short";
    runtime_layout(&l, m.ui, 640, 480);
    EXPECT_EQ(l.title_extra, 0);
}

// Centre of the visible line i at 640 x 480 without the touch layout.
int row_y(int i) { return 76 - 6 + i * 30 + 15; }

TEST(RuntimePointer, PressAndReleaseOnOneRowToggleOnce) {
    Menu m(3, 0);
    struct Case {
        int press_row, release_row;
        int cancel_between;
        int expect_row1;
    };
    const Case cases[] = {{1, 1, 0, 1}, {1, 2, 0, 0}, {1, 1, 1, 0}};
    for (const Case& c : cases) {
        g_values["k1"] = 0;
        g_values["k2"] = 0;
        EXPECT_EQ(zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 300, row_y(c.press_row), 1), 1);
        EXPECT_EQ(zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 300, row_y(c.press_row), 1), 1);  // held
        if (c.cancel_between) zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 0, 0, -1);
        EXPECT_EQ(zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 300, row_y(c.release_row), 0), 1);
        EXPECT_EQ(g_values["k1"], c.expect_row1);
        EXPECT_EQ(g_values["k2"], 0);
    }
}

TEST(RuntimePointer, TouchValueButtonsAndBar) {
    Menu m(2, 1, 1);
    g_values["k0"] = 3;
    // Touch rows at 640 x 480: header 76, rows 52 high; value "3" is 1 character.
    const int plus_x = 76 + 488 - 16 - 44;
    const int minus_x = plus_x - 44 - 14 * 2;
    const int by = 76 - 2;
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, plus_x + 5, by + 5, 1);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, plus_x + 5, by + 5, 0);
    EXPECT_EQ(g_values["k0"], 4);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, minus_x + 5, by + 5, 1);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, minus_x + 5, by + 5, 0);
    EXPECT_EQ(g_values["k0"], 3);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, plus_x + 5, by + 5, 1);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 200, by + 5, 0);  // released on the row beside it
    EXPECT_EQ(g_values["k0"], 3);
    // A tap on an integer row only selects it.
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 200, by + 52 + 10, 1);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 200, by + 52 + 10, 0);
    EXPECT_EQ(m.ui->row, 1u);
    EXPECT_EQ(g_values["k1"], 0);
    // The button bar: down, then close.
    RuntimeLayout l;
    runtime_layout(&l, m.ui, 640, 480);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, l.down.x + 1, l.down.y + 1, 1);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, l.down.x + 1, l.down.y + 1, 0);
    EXPECT_EQ(m.ui->row, 0u);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, l.close.x + 1, l.close.y + 1, 1);
    EXPECT_EQ(zorv_runtime_ui_handle_pointer(m.ui, 640, 480, l.close.x + 1, l.close.y + 1, 0), 1);
    EXPECT_EQ(zorv_runtime_ui_is_open(m.ui), 0);
    EXPECT_EQ(zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 1, 1, 1), 0);
    EXPECT_EQ(zorv_runtime_ui_handle_pointer(nullptr, 640, 480, 1, 1, 1), 0);
}

TEST(RuntimePointer, SectionListTapEntersSection) {
    Menu m(1, 0);
    zorv_runtime_ui_leave_section(m.ui);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 300, row_y(0), 1);
    EXPECT_EQ(zorv_runtime_ui_handle_pointer(m.ui, 0, 480, 300, row_y(0), 0), 1);  // no size: disarms
    EXPECT_EQ(m.ui->in_section, 0);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 300, row_y(0), 1);
    zorv_runtime_ui_handle_pointer(m.ui, 640, 480, 300, row_y(0), 0);
    EXPECT_EQ(m.ui->in_section, 1);
}

TEST(RuntimeUiSoft, GlyphBits) {
    EXPECT_EQ(runtime_ui_glyph(' '), 0u);
    EXPECT_EQ(runtime_ui_glyph('A'), 0x4631FC62EULL);
    EXPECT_EQ(runtime_ui_glyph('a'), 0x4631FC62EULL);
    for (char c : std::string("?\"$&*@\\^`{~")) EXPECT_EQ(runtime_ui_glyph(static_cast<unsigned char>(c)), 0x100420A2EULL) << c;
    for (int c = 32; c < 96; ++c) {
        if (std::strchr(" ?\"$&*@\\^", c) == nullptr) { EXPECT_NE(runtime_ui_glyph(static_cast<unsigned char>(c)), 0x100420A2EULL) << c; }
        EXPECT_EQ(runtime_ui_glyph(static_cast<unsigned char>(c)) >> 35, 0u) << c;
    }
}

TEST(RuntimeUiSoft, RectBlendsAndClips) {
    std::vector<uint32_t> px(8 * 4, 0x00204060u);
    rect(px.data(), 8, 4, 32, -2, -2, 4, 4, 0xFF0000u, 255);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1 * 8 + 1], 0xFFFF0000u);
    EXPECT_EQ(px[2 * 8 + 2], 0x00204060u);
    rect(px.data(), 8, 4, 32, 4, 0, 1, 1, 0x0000FFu, 128);
    EXPECT_EQ(px[4], 0xFF000000u | ((0x20u * 127u / 255u) << 16) | ((0x40u * 127u / 255u) << 8) |
                         ((128u * 255u + 127u * 0x60u) / 255u));
    rect(px.data(), 8, 4, 32, 100, 100, 5, 5, 0xFFFFFFu, 255);  // wholly outside
    rect(px.data(), 8, 4, 32, 0, 0, 0, 4, 0xFFFFFFu, 255);
    EXPECT_EQ(px[7], 0x00204060u);
}

TEST(RuntimeUiSoft, TextSkipsNonAsciiAndStopsAtLimit) {
    std::vector<uint32_t> a(64 * 8, 0), b(64 * 8, 0);
    draw_text(a.data(), 64, 8, 256, 0, 0, 1, 0xFFFFFFu, "Caf\xC3\xA9", 64);
    draw_text(b.data(), 64, 8, 256, 0, 0, 1, 0xFFFFFFu, "CAF", 64);
    EXPECT_EQ(a, b);
    std::vector<uint32_t> c(64 * 8, 0);
    draw_text(c.data(), 64, 8, 256, 0, 0, 1, 0xFFFFFFu, "CAFE", 17);  // "E" would end at 23
    EXPECT_EQ(c, b);
    draw_text(c.data(), 64, 8, 256, 0, 0, 1, 0xFFFFFFu, "CAFE", 23);
    EXPECT_NE(c, b);
}

TEST(RuntimeUiSoft, BackdropAlphaFromDim) {
    const struct {
        float dim;
        uint32_t expect;
    } cases[] = {{1.0f, 200u * 35u / 255u}, {0.5f, 200u * 145u / 255u}, {0.0f, 200u}, {0.5882353f, 200u * 125u / 255u}};
    for (const auto& c : cases) {
        Menu m(1, 0);
        zorv_runtime_ui_set_backdrop(m.ui, c.dim, 1.0f);
        std::vector<uint32_t> px(640 * 480, 0x00C8C8C8u);
        zorv_runtime_ui_render_argb8888(m.ui, px.data(), 640, 480, 640 * 4);
        EXPECT_EQ(px[0], 0xFF000000u | c.expect * 0x10101u) << c.dim;
    }
}

TEST(RuntimeUiSoft, PanelRowsAndStatusFrames) {
    Menu m(3, 0);
    const LauncherTheme th = launcher_theme_by_name("psx");
    std::vector<uint32_t> px(640 * 480, 0xFF000000u);
    zorv_runtime_ui_handle_input(m.ui, 3, 1, 0);  // select row 1
    zorv_runtime_ui_handle_input(m.ui, 6, 1, 0);  // toggle it: "Saved" for 90 frames
    EXPECT_EQ(m.ui->status_frames, 90);
    zorv_runtime_ui_render_argb8888(m.ui, px.data(), 640, 480, 640 * 4);
    EXPECT_EQ(px[12 * 640 + 76], 0xFF000000u | rgb(th.highlight));  // outline corner
    EXPECT_EQ(px[(76 - 6 + 30) * 640 + 86], 0xFF000000u | rgb(th.control_hover));  // selection bar
    EXPECT_EQ(px[(12 + 48) * 640 + 100], 0xFF000000u | rgb(th.border));  // header divider
    for (int f = 1; f < 90; ++f) zorv_runtime_ui_render_argb8888(m.ui, px.data(), 640, 480, 640 * 4);
    EXPECT_EQ(m.ui->status_frames, 0);
    zorv_runtime_ui_close(m.ui);
    std::vector<uint32_t> untouched(640 * 480, 0xFF000000u);
    zorv_runtime_ui_render_argb8888(m.ui, untouched.data(), 640, 480, 640 * 4);
    EXPECT_EQ(untouched, std::vector<uint32_t>(640 * 480, 0xFF000000u));
    zorv_runtime_ui_render_argb8888(m.ui, untouched.data(), 640, 480, 639 * 4);  // pitch too small
}

TEST(RuntimeUiSoft, ToastBoxHeightFromLines) {
    Menu m(1, 0);
    zorv_runtime_ui_close(m.ui);
    const LauncherTheme th = launcher_theme_by_name("psx");
    const struct {
        const char* title;
        const char* body;
        int lines;
    } cases[] = {{"", "one\ntwo\nthree", 3}, {"T", "a\n\nb\n", 4}, {"", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 8}};
    for (const auto& c : cases) {
        zorv_runtime_ui_set_toast(m.ui, c.title, c.body);
        std::vector<uint32_t> px(640 * 480, 0xFF000000u);
        zorv_runtime_ui_render_argb8888(m.ui, px.data(), 640, 480, 640 * 4);
        // s = 2: the box starts at y 8 and is 12 + 18 x lines high; its outline is 1 pixel.
        const int bottom = 8 + 12 + 18 * c.lines - 1;
        int x = 0;
        while (x < 640 && px[8 * 640 + x] == 0xFF000000u) ++x;
        ASSERT_LT(x, 640) << c.body;
        EXPECT_EQ(px[bottom * 640 + x], 0xFF000000u | rgb(th.highlight)) << c.body;
        EXPECT_EQ(px[(bottom + 1) * 640 + x], 0xFF000000u) << c.body;
    }
}

}  // namespace

}  // namespace runtime_ui_draw_test
