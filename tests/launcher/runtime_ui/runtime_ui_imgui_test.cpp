// The in-game menu in an immediate-mode GUI frame: which windows it emits, the status line
// counted on frame time, model changes made by the keyboard path staying intact, and its text
// keeping to its room in the product's font: a stepper row's help line ends before the row's - and
// + buttons, and the footer's hints stand on one line beside Resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "launcher/runtime_ui/runtime_ui_imgui.h"

namespace runtime_ui_imgui_test {

namespace {

int get_one(void*, const ZorvRuntimeUiItem*, int* out) {
    *out = 1;
    return 1;
}

class ImguiMenu : public testing::Test {
protected:
    void SetUp() override {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        items_ = {{"a", "Graphics", "Alpha", "Help text", 0, 0, 1, 1, nullptr, 0, nullptr},
                  {"b", "Graphics/Advanced", "Beta", nullptr, 1, 0, 9, 1, nullptr, 0, nullptr},
                  {"c", "Audio", "Gamma", nullptr, 3, 0, 0, 0, nullptr, 0, nullptr}};
        ZorvRuntimeUiDesc d{};
        d.items = items_.data();
        d.item_count = items_.size();
        d.get = get_one;
        d.platform = "psx";
        ui_ = zorv_runtime_ui_create(&d);
    }
    void TearDown() override {
        zorv_runtime_ui_destroy(ui_);
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    // One frame of the given size; the names of the windows that were drawn.
    std::vector<std::string> frame(float w, float h, float dt = 1.0f / 60.0f) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(w, h);
        io.DeltaTime = dt;
        ImGui::NewFrame();
        zorv_runtime_ui_render_imgui(ui_);
        ImGui::Render();
        std::vector<std::string> names;
        for (ImGuiWindow* window : context_->Windows) {
            if (window->Active && window->ParentWindow == nullptr && std::string(window->Name) != "Debug##Default") {
                names.push_back(window->Name);
            }
        }
        return names;
    }

    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
    std::vector<ZorvRuntimeUiItem> items_;
    ZorvRuntimeUi* ui_ = nullptr;
};

TEST_F(ImguiMenu, ClosedMenuDrawsOnlyTheToast) {
    EXPECT_TRUE(frame(640, 480).empty());
    zorv_runtime_ui_set_toast(ui_, "Title", "Body");
    EXPECT_EQ(frame(640, 480), std::vector<std::string>{"##zorv-runtime-ui-toast"});
    zorv_runtime_ui_open(ui_);
    const std::vector<std::string> open = frame(640, 480);
    EXPECT_NE(std::find(open.begin(), open.end(), "##zorv-runtime-ui"), open.end());
    EXPECT_NE(std::find(open.begin(), open.end(), "##zorv-runtime-ui-toast"), open.end());
}

TEST_F(ImguiMenu, OneAndTwoColumnLayoutsDrawWithoutChangingTheSelection) {
    zorv_runtime_ui_open(ui_);
    zorv_runtime_ui_handle_input(ui_, 6, 1, 0);  // Graphics
    zorv_runtime_ui_handle_input(ui_, 3, 1, 0);  // the Advanced folder
    for (const float w : {640.0f, 1280.0f, 2560.0f}) {
        frame(w, 720.0f);
        EXPECT_EQ(ui_->in_section, 1) << w;
        EXPECT_EQ(ui_->row, 1u) << w;
        EXPECT_EQ(ui_->section, 0u) << w;
    }
    ui_->desc.layout_flags = 1;
    frame(1280, 720);
    EXPECT_EQ(ui_->row, 1u);
}

// Escape ends the editing of a text row through the key map, as the SDL back end fills it
// (KeysDown indexed by scancode): the key in Escape's own slot of the map (K) does not.
TEST_F(ImguiMenu, EscapeEndsTextEditingThroughTheKeyMap) {
    constexpr int kScancodeK = 14;
    constexpr int kScancodeEscape = 41;
    const ZorvRuntimeUiItem text_item = {"name", "Profile", "Name", nullptr, 4, 0, 0, 0, nullptr, 0, nullptr};
    ZorvRuntimeUiDesc d{};
    d.items = &text_item;
    d.item_count = 1;
    d.get = get_one;
    d.platform = "psx";
    zorv_runtime_ui_destroy(ui_);
    ui_ = zorv_runtime_ui_create(&d);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = kScancodeEscape;
    zorv_runtime_ui_open(ui_);
    zorv_runtime_ui_handle_input(ui_, 6, 1, 0);  // the Profile section
    zorv_runtime_ui_handle_input(ui_, 6, 1, 0);  // edit the name
    ASSERT_EQ(ui_->text_active, 1);
    frame(1280, 720);
    frame(1280, 720);
    for (const int key : {kScancodeK, kScancodeEscape}) {
        io.KeysDown[key] = true;
        frame(1280, 720);
        io.KeysDown[key] = false;
        frame(1280, 720);
        EXPECT_EQ(ui_->text_active, key == kScancodeEscape ? 0 : 1) << "scancode " << key;
    }
}

TEST_F(ImguiMenu, StatusLineCountsFrameTime) {
    const struct {
        float dt;
        int frames_drawn_until_gone;
    } cases[] = {{1.0f / 60.0f, 90}, {1.0f / 30.0f, 45}, {1.0f / 120.0f, 180}};
    for (const auto& c : cases) {
        zorv_runtime_ui_set_status(ui_, "x");
        ui_->status_frames = 90;
        int drawn = 0;
        while (ui_->status_frames > 0 && drawn < 1000) {
            runtime_ui_status_tick(ui_, c.dt);
            ++drawn;
        }
        EXPECT_NEAR(drawn, c.frames_drawn_until_gone, 1) << c.dt;
        EXPECT_EQ(ui_->status_frac, 0.0f);
    }
    ui_->status_frames = 5;
    runtime_ui_status_tick(ui_, 0.0f);
    runtime_ui_status_tick(ui_, -1.0f);
    EXPECT_EQ(ui_->status_frames, 5) << "no time, no countdown";
}

// A page longer than the list's room scrolls with the selection: down to its last row, and back to
// the top when the selection wraps to the first row, in both layouts.
TEST_F(ImguiMenu, TheListFollowsTheSelectionThroughAWrap) {
    static const char* const kKeys[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11"};
    std::vector<ZorvRuntimeUiItem> rows;
    for (const char* key : kKeys) {
        rows.push_back({key, "System", key, "A help line under the row that takes room in the list.", 0, 0, 1, 1,
                        nullptr, 0, nullptr});
    }
    zorv_runtime_ui_destroy(ui_);
    ZorvRuntimeUiDesc d{};
    d.items = rows.data();
    d.item_count = rows.size();
    d.get = get_one;
    d.platform = "psx";
    ui_ = zorv_runtime_ui_create(&d);
    for (const float width : {640.0f, 1280.0f}) {
        SCOPED_TRACE(width);
        zorv_runtime_ui_close(ui_);
        zorv_runtime_ui_open(ui_);
        zorv_runtime_ui_handle_input(ui_, 6, 1, 0);  // into System
        // The list's window: the child that holds the page's rows.
        const auto list_scroll = [&] {
            frame(width, 480.0f);
            frame(width, 480.0f);  // a scroll asked for in one frame is taken at the next
            for (ImGuiWindow* window : context_->Windows) {
                const std::string name = window->Name;
                if (window->Active && (name.find("##content") != std::string::npos ||
                                       name.find("##items") != std::string::npos)) {
                    return std::pair<float, float>(window->Scroll.y, window->ScrollMax.y);
                }
            }
            ADD_FAILURE() << "no list window";
            return std::pair<float, float>(-1.0f, -1.0f);
        };
        EXPECT_EQ(list_scroll().first, 0.0f);
        for (size_t i = 1; i < rows.size(); ++i) zorv_runtime_ui_handle_input(ui_, 3, 1, 0);
        ASSERT_EQ(ui_->row, rows.size() - 1);
        const auto [bottom, most] = list_scroll();
        ASSERT_GT(most, 0.0f) << "the page fits: nothing to scroll";
        EXPECT_GT(bottom, 0.0f) << "the last row was not scrolled into view";
        zorv_runtime_ui_handle_input(ui_, 3, 1, 0);
        ASSERT_EQ(ui_->row, 0u);
        EXPECT_EQ(list_scroll().first, 0.0f) << "the list did not scroll back to the first row";
    }
}

// Display sizes of the menu's frame: the product divides the window by its scale, so a window of
// 1,280 x 960 gives 1,280 x 960 and one of 2,560 x 1,440 gives 1,280 x 720.
const ImVec2 kDisplays[] = {{640, 480}, {960, 927}, {1280, 720}, {1280, 800}, {1280, 960}, {1600, 1000}};

// The menu in the product's font (the default font at 18 pixels), with the product's hints and
// one stepper row.
class MenuFit : public ImguiMenu {
protected:
    void SetUp() override {
        ImguiMenu::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->Clear();
        ImFontConfig config;
        config.SizePixels = 18.0f;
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
        zorv_runtime_ui_destroy(ui_);
        ui_ = zorv_runtime_ui_create(&d);
        zorv_runtime_ui_open(ui_);
    }
    void frame_at(ImVec2 display) { frame(display.x, display.y); }
    ImGuiWindow* window_named(const char* part) {
        for (ImGuiWindow* window : context_->Windows) {
            if (window->Active && std::string(window->Name).find(part) != std::string::npos) return window;
        }
        return nullptr;
    }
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
        frame_at(display);
        frame_at(display);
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
        frame_at(display);
        frame_at(display);
        const ImGuiWindow* footer = window_named("##footer");
        ASSERT_NE(footer, nullptr);
        const float line = footer->CalcFontSize();
        EXPECT_LT(footer->ContentSize.y, 1.5f * line) << "the hints wrap";
        EXPECT_LE(footer->ContentSize.x, footer->Size.x) << "the hints run past the footer";
    }
}

}  // namespace

}  // namespace runtime_ui_imgui_test
