// The in-game menu's text keeps to its room, in the product's font at the window sizes a player
// meets: a stepper row's help line ends before the row's - and + buttons, and the footer's hints
// stand on one line beside Resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "launcher/runtime_ui/runtime_ui_imgui.h"

namespace runtime_ui_imgui_fit_test {

namespace {

int get_one(void*, const ZorvRuntimeUiItem*, int* out) {
    *out = 1;
    return 1;
}

// Display sizes of the menu's frame: the product divides the window by its scale, so a window of
// 1,280 x 960 gives 1,280 x 960 and one of 2,560 x 1,440 gives 1,280 x 720.
const ImVec2 kDisplays[] = {{640, 480}, {960, 927}, {1280, 720}, {1280, 800}, {1280, 960}, {1600, 1000}};

class MenuFit : public testing::Test {
protected:
    void SetUp() override {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        ImFontConfig config;
        config.SizePixels = 18.0f;  // the menu's font in the product
        io.Fonts->AddFontDefault(&config);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        items_ = {{"slot", "System", "State slot", "The slot Save state and Load state use.", 1, 1, 12, 1, nullptr, 0,
                   nullptr}};
        ZorvRuntimeUiDesc d{};
        d.title = "Game menu";
        d.items = items_.data();
        d.item_count = items_.size();
        d.get = get_one;
        d.platform = "psx";
        d.accept_hint = "Enter / Cross";
        d.back_hint = "Esc / Circle";
        ui_ = zorv_runtime_ui_create(&d);
        zorv_runtime_ui_open(ui_);
    }
    void TearDown() override {
        zorv_runtime_ui_destroy(ui_);
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    void frame(ImVec2 display) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        zorv_runtime_ui_render_imgui(ui_);
        ImGui::Render();
    }
    ImGuiWindow* window_named(const char* part) {
        for (ImGuiWindow* window : context_->Windows) {
            if (window->Active && std::string(window->Name).find(part) != std::string::npos) return window;
        }
        return nullptr;
    }

    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
    std::vector<ZorvRuntimeUiItem> items_;
    ZorvRuntimeUi* ui_ = nullptr;
};

bool same_uv(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

// The rightmost glyph of `c` drawn into `list`: its top-left and bottom-right corners.
bool find_glyph(const ImDrawList* list, const ImFontGlyph* glyph, ImVec2* top_left, ImVec2* bottom_right) {
    bool found = false;
    for (const ImDrawVert& v : list->VtxBuffer) {
        if (same_uv(v.uv, ImVec2(glyph->U0, glyph->V0)) && (!found || v.pos.x > top_left->x)) {
            *top_left = v.pos;
            found = true;
        }
    }
    if (!found) return false;
    for (const ImDrawVert& v : list->VtxBuffer) {
        if (same_uv(v.uv, ImVec2(glyph->U1, glyph->V1)) && v.pos.x > top_left->x && v.pos.y > top_left->y &&
            v.pos.x - top_left->x < 64.0f) {
            *bottom_right = v.pos;
        }
    }
    return true;
}

// The stepper row's help line wraps before its - button: no glyph of the row but the buttons' own
// reaches into the button's frame.
TEST_F(MenuFit, AStepperRowsTextEndsBeforeItsMinusButton) {
    zorv_runtime_ui_handle_input(ui_, 6, 1, 0);  // into System
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph* minus = font->FindGlyphNoFallback('-');
    const ImFontGlyph* plus = font->FindGlyphNoFallback('+');
    ASSERT_NE(minus, nullptr);
    ASSERT_NE(plus, nullptr);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (const ImVec2 display : kDisplays) {
        SCOPED_TRACE(testing::Message() << display.x << " x " << display.y);
        frame(display);
        frame(display);
        ImGuiWindow* list = window_named("##items");
        if (list == nullptr) list = window_named("##content");
        ASSERT_NE(list, nullptr);
        const ImDrawList* draw = list->DrawList;
        ImVec2 g0, g1;
        ASSERT_TRUE(find_glyph(draw, minus, &g0, &g1)) << "no - button";
        const ImVec2 centre((g0.x + g1.x) * 0.5f, (g0.y + g1.y) * 0.5f);
        // The button's frame: the filled shape around its glyph, within a few glyphs of it.
        float left = centre.x, top = centre.y, bottom = centre.y;
        const float reach = 6.0f * (g1.x - g0.x + 1.0f);
        for (const ImDrawVert& v : draw->VtxBuffer) {
            if (!same_uv(v.uv, white) || v.pos.x > centre.x || centre.x - v.pos.x > reach) continue;
            if (std::abs(v.pos.y - centre.y) > reach) continue;
            left = std::min(left, v.pos.x);
            top = std::min(top, v.pos.y);
            bottom = std::max(bottom, v.pos.y);
        }
        ASSERT_LT(left, g0.x) << "no frame around the - glyph";
        float text_right = -FLT_MAX;
        for (const ImDrawVert& v : draw->VtxBuffer) {
            if (same_uv(v.uv, white) || v.pos.y < top || v.pos.y > bottom) continue;
            const auto inside = [&](const ImFontGlyph* g) {
                return v.uv.x >= g->U0 && v.uv.x <= g->U1 && v.uv.y >= g->V0 && v.uv.y <= g->V1;
            };
            if (v.pos.x >= left && (inside(minus) || inside(plus))) continue;  // the buttons' own glyphs
            text_right = std::max(text_right, v.pos.x);
        }
        EXPECT_LE(text_right, left) << "the row's text runs into its - button";
    }
}

// The hints stand on one line within the footer, for the product's keyboard and pad hints.
TEST_F(MenuFit, TheFooterHintsStandOnOneLine) {
    for (const ImVec2 display : kDisplays) {
        SCOPED_TRACE(testing::Message() << display.x << " x " << display.y);
        frame(display);
        frame(display);
        const ImGuiWindow* footer = window_named("##footer");
        ASSERT_NE(footer, nullptr);
        const float line = footer->CalcFontSize();
        EXPECT_LT(footer->ContentSize.y, 1.5f * line) << "the hints wrap";
        EXPECT_LE(footer->ContentSize.x, footer->Size.x) << "the hints run past the footer";
    }
}

}  // namespace

}  // namespace runtime_ui_imgui_fit_test
