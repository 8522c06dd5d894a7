// The in-game menu in an immediate-mode GUI frame: which windows it emits, the status line
// counted on frame time, and model changes made by the keyboard path staying intact.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace

}  // namespace runtime_ui_imgui_test
