// Cover toolbar: polls the cover job, posts its outcome in an eight-second toast, and writes the
// desktop icon from the cover or from the game's save icon on a memory card.
#include "launcher/artwork/cover_toolbar.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/artwork/cover_download.h"
#include "launcher/artwork/launcher_icons.h"
#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_widgets.h"

namespace {

char s_toast[200];
double s_toast_until = 0.0;
int g_cover_tool = -1;
unsigned char s_save_icon[16 * 16 * 4];
int s_save_icon_card = 0;

void post(const char* text) {
    std::snprintf(s_toast, sizeof s_toast, "%s", text != nullptr ? text : "");
    s_toast_until = ImGui::GetTime() + 8.0;
}

ImU32 col(const ZuzColor& c, float alpha = 1.0f) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha)); }

void draw_toast(const LauncherTheme* th, float aw, float sx) {
    const std::string text = cover_toast_text(ImGui::GetTime());
    if (text.empty()) return;
    const float b = ImGui::GetItemRectMax().y;
    const float wrap = aw - 12.0f;
    const float height = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y;
    const ImVec2 a(sx, b - height - 10.0f), z(sx + aw, b);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, z, col(th->panel, 0.92f), 4.0f);
    dl->AddRect(a, z, col(th->border), 4.0f, 0, 1.0f);
    dl->AddText(nullptr, 0.0f, ImVec2(sx + 6.0f, a.y + 5.0f), col(th->text), text.c_str(), nullptr, wrap);
}

void icon_menu(const LauncherModel* m, const LauncherTheme* th) {
    if (!ImGui::BeginPopup("##desk_icon_menu")) return;
    const std::string cover = user_file(m, "launcher-cover.jpg");
    const bool present = launcher_cover_check_file(cover.c_str(), nullptr, nullptr) != 0;
    if (ImGui::Selectable(launcher_i18n_text("Icon from the cover"), false,
                          present ? 0 : ImGuiSelectableFlags_Disabled)) {
        int w = 0, h = 0;
        unsigned char* pixels = launcher_image_load_rgba(cover.c_str(), &w, &h);
        if (pixels != nullptr) {
            icon_write(m, pixels, w, h, false);
            launcher_image_free(pixels);
        } else {
            post(launcher_i18n_text(launcher_cover_state_text(5)));
        }
    }
    if (s_save_icon_card != 0) {
        char label[64];
        std::snprintf(label, sizeof label, "%s (%s %d)", launcher_i18n_text("Icon from the game's save"),
                      launcher_i18n_text("Card"), s_save_icon_card);
        if (ImGui::Selectable(label)) icon_write(m, s_save_icon, 16, 16, true);
    }
    ImGui::Separator();
    ImGui::TextColored(ImVec4(th->text_muted.r, th->text_muted.g, th->text_muted.b, th->text_muted.a), "%s",
                       launcher_i18n_text(present ? "The file is launcher-icon.ico in the game folder.\nUse it in your "
                                                    "shortcut: Properties, Change Icon."
                                                  : "Fetch the cover first, or save in the game\nto have its save icon "
                                                    "here."));
    ImGui::EndPopup();
}

}  // namespace

void cover_toolbar_reset(void) {
    s_toast[0] = '\0';
    s_toast_until = 0.0;
    s_save_icon_card = 0;
}

std::string cover_toast_text(double now) {
    return s_toast[0] != '\0' && now <= s_toast_until ? std::string(s_toast) : std::string();
}

std::string user_file(const LauncherModel* m, const char* name) {
    const char* folder = launcher_model_user_dir(m);
    return std::string(folder != nullptr ? folder : "") + name;
}

int cover_serials(const LauncherModel* m, char serials[2][16]) {
    int n = 0;
    if (m == nullptr) return 0;
    if (m->disc.serial[0] != '\0') std::snprintf(serials[n++], 16, "%s", m->disc.serial);
    const ZorvLauncherCGameInfo* g = m->game;
    if (launcher_model_disc_count(m) >= 2 && launcher_model_disc_selected(m) >= 1 && g != nullptr &&
        g->disc_verify != nullptr) {
        const char* first = launcher_model_disc_path(m, 0);
        ZorvLauncherCDiscVerify verify{};
        if (first != nullptr && first[0] != '\0' && g->disc_verify(first, &verify) != 0 && verify.serial[0] != '\0') {
            std::snprintf(serials[n++], 16, "%.15s", verify.serial);
        }
    }
    return n;
}

void icon_write(const LauncherModel* m, const unsigned char* rgba, int width, int height, bool pixel_art) {
    const std::string ico = user_file(m, "launcher-icon.ico");
    const std::string png = user_file(m, "launcher-icon.png");
    const bool ok = launcher_icon_write_ico(ico.c_str(), rgba, width, height, pixel_art ? 1 : 0) != 0;
    launcher_icon_write_png(png.c_str(), rgba, width, height, 256, pixel_art ? 1 : 0);
    char text[200];
    if (ok) {
        std::snprintf(text, sizeof text, "%s %s", launcher_i18n_text("Icon saved in the game folder:"),
                      "launcher-icon.ico");
    } else {
        std::snprintf(text, sizeof text, "%s", launcher_i18n_text("The icon could not be saved in the game folder."));
    }
    post(text);
}

void cover_show(const LauncherModel* m) {
    const std::string path = user_file(m, "launcher-cover.jpg");
    if (launcher_cover_check_file(path.c_str(), nullptr, nullptr) == 0) return;
    LauncherTexture t = launcher_texture_load(path.c_str());
    if (t.id == 0) return;
    launcher_texture_free(&g_shell_textures.cover);
    g_shell_textures.cover = t;
}

void draw_cover_toolbar(LauncherModel* m, const LauncherTheme* th, float aw, float sx, float cx, float cy) {
    if (m == nullptr || th == nullptr) return;
    const ImVec2 saved = ImGui::GetCursorScreenPos();
    draw_toast(th, aw, sx);
    if (g_cover_tool < 0) g_cover_tool = launcher_cover_tool_available();
    const int state = launcher_cover_job_poll(nullptr);
    if (launcher_cover_job_take_finished() != 0) {
        if (state == 2) cover_show(m);
        post(launcher_i18n_text(launcher_cover_state_text(state)));
    }
    ImGui::SetCursorScreenPos(ImVec2(cx + aw - 30.0f, cy));
    if (corner_button("##cover_fetch", 30.0f, state != 1 && g_cover_tool == 1, 0, th)) {
        char serials[2][16];
        const int n = cover_serials(m, serials);
        if (n == 0) {
            post(launcher_i18n_text(launcher_cover_state_text(6)));
        } else {
            const char* list[2] = {serials[0], serials[1]};
            const std::string cover = user_file(m, "launcher-cover.jpg");
            if (launcher_cover_job_start(list, n, cover.c_str(), nullptr, nullptr) != 0) {
                post(launcher_i18n_text(launcher_cover_state_text(1)));
            }
        }
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", g_cover_tool == 1
                                    ? launcher_i18n_text("Downloads this game's cover from the PlayStation cover "
                                                         "collection\nand saves it in the game folder "
                                                         "(launcher-cover.jpg).\nA second click fetches it again.")
                                    : launcher_i18n_text(launcher_cover_state_text(7)));
    }
    ImGui::SetCursorScreenPos(ImVec2(cx + aw - 30.0f, cy + 36.0f));
    if (corner_button("##desk_icon", 30.0f, true, 1, th)) {
        char serials[2][16];
        const int n = cover_serials(m, serials);
        s_save_icon_card = 0;
        if (n > 0) {
            const char* codes[2] = {serials[0], serials[1]};
            for (int card = 0; card < 2 && s_save_icon_card == 0; ++card) {
                const char* path = m->settings.memcard_path[card];
                if (path[0] != '\0' && launcher_icon_from_memcard(path, codes, n, s_save_icon, nullptr) != 0) {
                    s_save_icon_card = card + 1;
                }
            }
        }
        ImGui::OpenPopup("##desk_icon_menu");
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", launcher_i18n_text("Makes a desktop icon file for this game, from its cover\nor from "
                                                   "the icon of its save on a memory card."));
    }
    icon_menu(m, th);
    ImGui::SetCursorScreenPos(saved);
}
