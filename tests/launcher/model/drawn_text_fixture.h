// A GUI context of 1,100 x 880 without a window for tests of launcher screens: each frame's drawn
// texts are read back from the glyphs of its draw data, and buttons are pressed where their labels
// were drawn.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_browser.h"
#include "support/gui_context.h"

namespace launcher_drawn_text {

// A GUI context of `display` size without a window, current while the test runs, with the "psx"
// theme in force.
class ThemedGui : public ::testing::Test {
protected:
    explicit ThemedGui(ImVec2 display) : display_(display) {}
    void SetUp() override {
        context_ = testsupport::create_gui_context(display_);
        theme_ = launcher_theme_by_name("psx");
        previous_ = g_th;
        g_th = &theme_;
    }
    void TearDown() override {
        g_th = previous_;
        ImGui::DestroyContext(context_);
    }

    LauncherTheme theme_{};

private:
    ImVec2 display_;
    ImGuiContext* context_ = nullptr;
    const LauncherTheme* previous_ = nullptr;
};

class DrawnTextGui : public ThemedGui {
protected:
    DrawnTextGui() : ThemedGui(ImVec2(1100, 880)) {}
    void SetUp() override {
        ThemedGui::SetUp();
        g_builtin_picker = BuiltinPickerState();
    }
    void TearDown() override {
        g_builtin_picker = BuiltinPickerState();
        ThemedGui::TearDown();
    }

    // Runs `draw` for `count` frames with the mouse at `mouse` (pressed in the next to last frame
    // when `press`); the texts of the last frame, glyph by glyph without spaces, runs split by '|'.
    std::string frames(const std::function<void()>& draw, int count, ImVec2 mouse = ImVec2(-1, -1), bool press = false) {
        ImGuiIO& io = ImGui::GetIO();
        for (int i = 0; i < count; ++i) {
            io.MousePos = mouse;
            io.MouseDown[0] = press && i == count - 2;
            ImGui::NewFrame();
            draw();
            ImGui::Render();
        }
        return read_back();
    }
    // Presses where the label was drawn last frame (at its first glyph); the texts after it.
    std::string press(const std::function<void()>& draw, const std::string& label) {
        const auto at = places_.find(squeeze(label));
        EXPECT_NE(at, places_.end()) << label;
        if (at == places_.end()) return "";
        const ImVec2 place = at->second;  // the frames below read the places anew
        frames(draw, 2, place);
        return frames(draw, 3, place, true);
    }
    static std::string squeeze(const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (c != ' ') out += c;
        }
        return out;
    }
    // Where the label's first glyph was drawn last frame, or (-1, -1).
    ImVec2 place_of(const std::string& label) const {
        const auto at = places_.find(squeeze(label));
        return at != places_.end() ? at->second : ImVec2(-1, -1);
    }
    // Whether the text was drawn, in one run or wrapped over several.
    static bool shows(const std::string& seen, const std::string& text) {
        std::string joined;
        for (const char c : seen) {
            if (c != '|') joined += c;
        }
        return joined.find(squeeze(text)) != std::string::npos;
    }

private:
    std::string read_back() {
        std::map<std::pair<float, float>, char> glyphs;
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        for (const ImFontGlyph& g : font->Glyphs) {
            if (g.Codepoint < 128 && g.Visible) glyphs[{g.U0, g.V0}] = static_cast<char>(g.Codepoint);
        }
        std::string text;
        places_.clear();
        std::vector<std::pair<ImVec2, size_t>> starts;  // each drawn run: where it starts in `text`
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
            const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
            float last_x = -1e9f, last_y = -1e9f;
            for (int i = 0; i + 2 < v.Size; ++i) {
                const auto found = glyphs.find({v[i].uv.x, v[i].uv.y});
                if (found == glyphs.end()) continue;
                // Glyphs of one run share a line (their tops differ by the glyph's own offset) and follow
                // each other closely.
                const bool new_run =
                    std::fabs(v[i].pos.y - last_y) > 8.0f || v[i].pos.x < last_x || v[i].pos.x > last_x + 20.0f;
                if (new_run) {
                    text += '|';
                    starts.push_back({v[i].pos, text.size()});
                }
                text += found->second;
                last_x = v[i].pos.x;
                last_y = v[i].pos.y;
                i += 3;
            }
        }
        for (size_t r = 0; r < starts.size(); ++r) {
            const size_t end = r + 1 < starts.size() ? starts[r + 1].second - 1 : text.size();
            places_.emplace(text.substr(starts[r].second, end - starts[r].second),
                            ImVec2(starts[r].first.x + 3.0f, starts[r].first.y + 5.0f));
        }
        return text;
    }

    std::map<std::string, ImVec2> places_;
};

// A model of no settings for a game of `system` with `players` players, `game` holding its record.
inline std::unique_ptr<LauncherModel> game_model(ZorvLauncherCGameInfo& game, const char* system, int players) {
    game.system_name = system;
    game.player_count = players;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    return m;
}

}  // namespace launcher_drawn_text
