// The netplay widgets: the glowing call-to-action button and the copyable read-only field.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>

#include "launcher/netplay_screens/netplay_widgets.h"
#include "launcher/window/launcher_theme.h"
#include "tests/launcher/model/drawn_text_fixture.h"

namespace netplay_widgets_test {

namespace {

std::string g_clipboard;

class NetplayWidgets : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        g_clipboard.clear();
        ImGuiIO& io = ImGui::GetIO();
        io.SetClipboardTextFn = [](void*, const char* text) { g_clipboard = text; };
        io.GetClipboardTextFn = [](void*) { return g_clipboard.c_str(); };
        io.KeyMap[ImGuiKey_A] = 'A';
        io.KeyMap[ImGuiKey_C] = 'C';
        io.KeyMap[ImGuiKey_V] = 'V';
        io.KeyMap[ImGuiKey_X] = 'X';
    }
    // The vertex colours of the test window's draw list in the last frame.
    static bool window_uses(const ZuzColor& c) {
        const ImU32 want = ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a));
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col == want) return true;
            }
        }
        return false;
    }
    std::function<void()> button(bool enabled, int* presses) {
        return [enabled, presses] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 200));
            ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::SetCursorPos(ImVec2(40, 40));
            if (neon_cta("##cta", "PLAY", ImVec2(210, 46), enabled, true)) ++*presses;
            ImGui::End();
        };
    }
};

TEST_F(NetplayWidgets, TheCallToActionButton) {
    int presses = 0;
    frames(button(true, &presses), 3);
    EXPECT_TRUE(window_uses(theme_.accent)) << "the gradient's top";
    EXPECT_TRUE(window_uses(theme_.on_accent)) << "the label and play icon";
    press(button(true, &presses), "PLAY");
    EXPECT_EQ(presses, 1);
    presses = 0;
    frames(button(false, &presses), 3);
    EXPECT_FALSE(window_uses(theme_.accent)) << "no glow, no accent gradient";
    EXPECT_TRUE(window_uses(theme_.panel_hover));
    EXPECT_TRUE(window_uses(theme_.border));
    EXPECT_TRUE(window_uses(theme_.text_muted));
    press(button(false, &presses), "PLAY");
    EXPECT_EQ(presses, 0) << "a disabled button never reports a press";
}

TEST_F(NetplayWidgets, TheReadOnlyFieldCopiesButDoesNotEdit) {
    char text[64] = "203.0.113.9";
    auto draw = [&text, this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetNextItemWidth(200.0f);
        np_copyable_readonly_input("##ip", text, sizeof text, &theme_);
        ImGui::End();
    };
    const std::string seen = frames(draw, 2);
    EXPECT_TRUE(shows(seen, "203.0.113.9")) << seen;
    const ImVec2 at = place_of("203.0.113.9");
    frames(draw, 3, at, true);  // focus the field
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharactersUTF8("xyz");
    frames(draw, 2, at);
    EXPECT_STREQ(text, "203.0.113.9") << "typing changes nothing";
    io.KeyCtrl = true;
    io.KeysDown['A'] = true;
    frames(draw, 1, at);
    io.KeysDown['A'] = false;
    frames(draw, 1, at);
    io.KeysDown['C'] = true;
    frames(draw, 1, at);
    io.KeysDown['C'] = false;
    io.KeysDown['X'] = true;
    frames(draw, 1, at);
    io.KeysDown['X'] = false;
    io.KeyCtrl = false;
    frames(draw, 1, at);
    EXPECT_EQ(g_clipboard, "203.0.113.9") << "selected and copied";
    EXPECT_STREQ(text, "203.0.113.9") << "cutting does not remove the text";
}

}  // namespace

}  // namespace netplay_widgets_test
