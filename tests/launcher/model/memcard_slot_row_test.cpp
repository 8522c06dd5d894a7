// The memory-card slot row's block strip in a GUI context without a screen: square size and strip
// length at the available widths, and which squares take the accent colour.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>

#include "launcher/window/launcher_theme.h"
#include "launcher/window/dashboard/ui_panel_save.h"
#include "launcher/window/ui_widgets.h"
#include "support/gui_context.h"

namespace memcard_slot_row_test {

namespace {

struct Drawn {
    ImVec2 size;
    int accent_squares = 0;
    int control_squares = 0;
};

// Draws the strip in a window whose content is `width` wide and counts the filled squares by colour.
Drawn draw_strip(const LauncherTheme& theme, float width, uint16_t mask) {
    testsupport::create_gui_context(ImVec2(1000, 600));
    // Without anti-aliasing each square's fill is one run of vertices in one colour.
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width + 2.0f * ImGui::GetStyle().WindowPadding.x, 200));
    ImGui::Begin("strip", nullptr, ImGuiWindowFlags_NoDecoration);
    Drawn out;
    const int start = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    memcard_block_strip(&theme, mask);
    out.size = ImGui::GetItemRectSize();
    const ImDrawList* list = ImGui::GetWindowDrawList();
    uint32_t last = 0;
    for (int i = start; i < list->VtxBuffer.Size; ++i) {
        const uint32_t c = list->VtxBuffer[i].col;
        if (c == last) continue;
        last = c;
        if (c == vui_packed(theme.accent)) ++out.accent_squares;
        if (c == vui_packed(theme.control)) ++out.control_squares;
    }
    ImGui::End();
    ImGui::Render();
    ImGui::DestroyContext();
    return out;
}

TEST(MemcardSlotRow, StripSizeFollowsTheAvailableWidth) {
    const LauncherTheme theme = launcher_theme_by_name("psx");
    struct Case {
        float width, side, length;
    } cases[] = {{326, 18, 326}, {206, 10, 206}, {900, 18, 326}};
    for (const Case& c : cases) {
        const Drawn d = draw_strip(theme, c.width, 0);
        EXPECT_FLOAT_EQ(d.size.x, c.length) << c.width;
        EXPECT_FLOAT_EQ(d.size.y, c.side) << c.width;
    }
}

TEST(MemcardSlotRow, UsedBlocksTakeTheAccentColour) {
    const LauncherTheme theme = launcher_theme_by_name("psx");
    ASSERT_NE(theme.accent.r + theme.accent.g + theme.accent.b, theme.control.r + theme.control.g + theme.control.b);
    struct Case {
        uint16_t mask;
        int accent;
    } cases[] = {{0x0000, 0}, {0x7FFF, 15}, {0x4001, 2}, {0x8000, 0}};
    for (const Case& c : cases) {
        const Drawn d = draw_strip(theme, 326, c.mask);
        EXPECT_EQ(d.accent_squares, c.accent) << c.mask;
        EXPECT_EQ(d.control_squares, 15 - c.accent) << c.mask;
    }
}

}  // namespace

}  // namespace memcard_slot_row_test
