// Main screen frame: host window, header with the view buttons, divider, body and footer frame.
#include "launcher/window/ui_screen.h"

#include <imgui.h>

#include <algorithm>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/game_version.h"
#include "launcher/setup/prep_job.h"
#include "launcher/model/system_profiles.h"
#include "launcher/netplay_screens/lobby_switch.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/dashboard/ui_dashboard.h"
#include "launcher/window/ui_prompts.h"
#include "launcher/window/views/ui_views.h"
#include "launcher/window/ui_widgets.h"

namespace {

constexpr float kButtonWidth = 110.0f;
constexpr float kButtonHeight = 34.0f;

ImU32 with_alpha(const ZuzColor& c, float factor) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * factor));
}

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

bool present(const LauncherTexture& t) { return t.id != 0 && t.width >= 1; }

void header_left(LauncherModel* m, const LauncherTheme* th) {
    const float y0 = ImGui::GetCursorPosY();
    const float line = ImGui::GetTextLineHeight();
    const char* version = zorv_launcher_get_game_version();
    const bool has_version = version != nullptr && version[0] != '\0';
    const LauncherTexture& brand = g_shell_textures.brand;
    if (present(brand)) {
        ImVec2 box(44.0f, 33.0f);
        if (m->profile != nullptr && m->profile->brand_image != nullptr && brand.height >= 1) {
            box = ImVec2(std::min(brand.width * 32.0f / brand.height, 130.0f), 32.0f);
        }
        const float scale = std::min(box.x / brand.width, box.y / brand.height);
        const ImVec2 drawn(brand.width * scale, brand.height * scale);
        float block = line * 2.55f + ImGui::GetStyle().ItemSpacing.y;
        if (has_version) block += ImGui::GetStyle().ItemSpacing.y + line;
        ImGui::SetCursorPosY(y0 + (block - drawn.y) / 2.0f);
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(brand.id)), drawn);
        ImGui::SameLine(0.0f, 12.0f);
        ImGui::SetCursorPosY(y0);
    }
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.55f);
    ImGui::TextUnformatted(m->title);
    ImGui::SetWindowFontScale(1.0f);
    const LauncherTexture& wordmark = g_shell_textures.wordmark;
    if (present(wordmark)) {
        ImGui::Dummy(ImVec2(0.0f, 2.0f));
        const float scale = std::min(240.0f / wordmark.width, 20.0f / wordmark.height);
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(wordmark.id)),
                     ImVec2(wordmark.width * scale, wordmark.height * scale));
    } else if (m->game != nullptr && m->game->system_name != nullptr && m->game->system_name[0] != '\0') {
        ImGui::TextColored(vec(th->text_muted), "%s", m->game->system_name);
    }
    if (has_version) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text_muted));
        ImGui::TextWrapped("Version %s", version);
        ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
}

void header_right(LauncherModel* m, const LauncherTheme* th, float y0) {
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float y = y0 + 6.0f;
    const int view = m->view;
    if (view == 0) {
        const bool mods = m->game != nullptr && m->game->mod_provider != nullptr;
        const bool assist = m->game != nullptr && m->game->assist_count > 0;
        const int count = launcher_header_button_count(mods, assist, false);
        // One width for the row, wide enough for its longest label.
        float width = vui_fit_width(launcher_i18n_text("Settings"), kButtonWidth);
        if (mods) width = vui_fit_width(launcher_i18n_text("Mods"), width);
        if (assist) width = vui_fit_width(launcher_i18n_text("Assist Tools"), width);
        float x = launcher_header_first_x(right, count, width);
        ImGui::SetCursorPos(ImVec2(x, y));
        if (ImGui::Button(launcher_i18n_text("Settings"), ImVec2(width, kButtonHeight))) {
            launcher_model_set_view(m, 1);
        }
        if (mods) {
            x += width + 6.0f;
            ImGui::SetCursorPos(ImVec2(x, y));
            const bool enabled = launcher_model_can_open_mods(m) != 0;
            ImGui::BeginDisabled(!enabled);
            if (ImGui::Button(launcher_i18n_text("Mods"), ImVec2(width, kButtonHeight))) launcher_model_set_view(m, 4);
            ImGui::EndDisabled();
            if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                ImGui::SetTooltip("Please select a valid game disc first.");
            }
        }
        if (assist) {
            x += width + 6.0f;
            ImGui::SetCursorPos(ImVec2(x, y));
            if (ImGui::Button(launcher_i18n_text("Assist Tools"), ImVec2(width, kButtonHeight))) {
                launcher_model_set_view(m, 5);
            }
        }
    } else if (view != 7) {
        if ((view == 3 || view == 8) && netplay_table_present(m)) {
            ImGui::SetCursorPos(ImVec2(right - kButtonWidth - 170.0f - 6.0f, y));
            netplay_player_name_button(m, ImVec2(170.0f, kButtonHeight));
        }
        ImGui::SetCursorPos(ImVec2(right - kButtonWidth, y));
        if (ImGui::Button(launcher_i18n_text("< Back"), ImVec2(kButtonWidth, kButtonHeight))) {
            launcher_model_set_view(m, launcher_back_target(view));
        }
    } else {
        const char* text = launcher_i18n_text("LOBBY");
        const ImVec2 size = ImGui::CalcTextSize(text);
        ImGui::SetCursorPos(ImVec2(right - size.x, y + (kButtonHeight - size.y) / 2.0f));
        ImGui::TextColored(vec(th->accent), "%s", text);
    }
}

void divider(const LauncherTheme* th) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2.0f), with_alpha(th->accent, 0.9f),
                                  with_alpha(th->accent, 0.15f), with_alpha(th->accent, 0.15f),
                                  with_alpha(th->accent, 0.9f));
    const ImVec2 end(p.x + w / 2.0f, p.y + 2.0f);
    const struct {
        float grow, alpha;
    } glow[] = {{6.0f, 1.0f / 60.0f}, {4.0f, 1.0f / 30.0f}, {2.0f, 0.05f}};
    for (const auto& g : glow) {
        list->AddRectFilled(ImVec2(p.x - g.grow, p.y - g.grow), ImVec2(end.x + g.grow, end.y + g.grow),
                            with_alpha(th->accent, g.alpha), g.grow);
    }
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
}

// The one-shot scroll request: an item's screen top and bottom to bring into the body's view.
bool s_scroll_request = false;
float s_scroll_top = 0.0f;
float s_scroll_bottom = 0.0f;

void view_body(LauncherModel* m, const LauncherTheme* th, float width) {
    if (m->view == 0) {
        draw_dashboard(m, th, width);
    } else {
        draw_view_body(m, th);
    }
}

void footer_frame(const LauncherTheme* th) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), with_alpha(th->border, 0.2f),
                                                        with_alpha(th->accent, 0.7f), with_alpha(th->accent, 0.7f),
                                                        with_alpha(th->border, 0.2f));
}

}  // namespace

float launcher_body_height(float available) { return std::max(available - 92.0f, 80.0f); }

int launcher_header_button_count(bool mods, bool assist, bool credits) {
    return 1 + (mods ? 1 : 0) + (assist ? 1 : 0) + (credits ? 1 : 0);
}

float launcher_header_first_x(float right_edge, int count, float width) {
    return right_edge - (count * width + (count - 1) * 6.0f);
}

int launcher_back_target(int view) { return view == 3 || view == 9 ? 8 : 0; }

void draw_ui(LauncherModel* m, const LauncherTheme* th, float width) {
    np_follow_lobby(m);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    draw_crt_background(viewport->Pos, viewport->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleColor();

    const float y0 = ImGui::GetCursorPosY();
    header_left(m, th);
    const ImVec2 below = ImGui::GetCursorPos();
    header_right(m, th, y0);
    ImGui::SetCursorPos(below);
    divider(th);

    const float body = launcher_body_height(ImGui::GetContentRegionAvail().y);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("body", ImVec2(0.0f, body), false);
    view_body(m, th, width);
    if (s_scroll_request) {
        s_scroll_request = false;
        const float top = ImGui::GetWindowPos().y;
        const float shift = launcher_model_scroll_into_view(s_scroll_top, s_scroll_bottom, top, top + body, 10.0f);
        if (shift != 0.0f) ImGui::SetScrollY(ImGui::GetScrollY() + shift);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();

    footer_frame(th);
    draw_footer(m, th);
    draw_prompts(m, th);
    ImGui::End();
}

void launcher_request_scroll(float top, float bottom) {
    s_scroll_request = true;
    s_scroll_top = top;
    s_scroll_bottom = bottom;
}
