// Launcher shell resources: panel registry, asset paths, shell textures, fonts, style and backdrop.
#include "launcher/window/ui_assets.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "imgui_impl_opengl3.h"
#include "launcher/artwork/cover_toolbar.h"
#include "launcher/model/cartridge_features.h"
#include "launcher/model/controller_ops.h"
#include "launcher/emoji/emoji_flags.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/panels/identity_solar_panels.h"
#include "launcher/panels/settings_card_panels.h"
#include "launcher/model/system_profiles.h"
#include "launcher/setup/transfer_accessory.h"
#include "launcher/transfer_accessory_cards/pak_cards.h"
#include "launcher/window/ui_fonts.h"
#include "runtime/found_files.h"
#include "runtime/path_trust.h"
#include "launcher/window/views/ui_hotkeys.h"
#include "launcher/window/dashboard/ui_panel_controller.h"
#include "launcher/window/dashboard/ui_panel_game.h"
#include "launcher/window/dashboard/ui_panel_save.h"

ShellTextures g_shell_textures;

namespace {

int tpak_available(const LauncherModel* m) {
    for (int i = 0; i < launcher_model_pak_ports(m); ++i) {
        if (launcher_model_tpak_enabled(m, i) != 0) return 1;
    }
    return 0;
}

int identity_available(const LauncherModel* m) { return avail_identity(m) ? 1 : 0; }
int input_available(const LauncherModel* m) { return avail_input(m) ? 1 : 0; }
int system_available(const LauncherModel* m) { return avail_system(m) ? 1 : 0; }
int solar_available(const LauncherModel* m) { return avail_solar(m) ? 1 : 0; }

const LauncherPanel kPanels[] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, identity_available, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, tpak_available, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, input_available, panel_input_draw},
    {"system", 1, 1, system_available, panel_system_draw},
    {"solar", 1, 1, solar_available, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

ImVec4 colour(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

ImU32 colour_alpha(const ZuzColor& c, float alpha_factor) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_factor));
}

// 32 bits per pixel in an 18-byte TGA header (byte 16).
bool tga_has_alpha(const std::string& path) {
    unsigned char header[18] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    const size_t n = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    return n == sizeof header && header[16] == 32;
}

LauncherTexture image(const char* name) {
    const std::string path = trusted_asset((std::string("assets/img/") + name).c_str());
    return path.empty() ? LauncherTexture{} : launcher_texture_load(path.c_str());
}

}  // namespace

extern "C" const LauncherPanel* launcher_panels_all(void) { return kPanels; }

extern "C" const LauncherPanel* launcher_panel_find(const char* id) {
    if (id == nullptr) return nullptr;
    for (const LauncherPanel* p = kPanels; p->id != nullptr; ++p) {
        if (std::strcmp(p->id, id) == 0) return p;
    }
    return nullptr;
}

extern "C" int launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model) {
    if (panel == nullptr) return 0;
    if (panel->available == nullptr) return 1;
    return panel->available(model) != 0 ? 1 : 0;
}

std::string asset_in(const char* base, const char* relative) {
    std::string rel = relative != nullptr ? relative : "";
    for (char& c : rel) c = c == '\\' ? '/' : c;
    const bool absolute = (!rel.empty() && rel[0] == '/') ||
                          (rel.size() >= 3 && ((rel[0] >= 'A' && rel[0] <= 'Z') || (rel[0] >= 'a' && rel[0] <= 'z')) &&
                           rel[1] == ':' && rel[2] == '/');
    if (absolute) return rel;
    std::string folder = base != nullptr ? base : "";
    for (char& c : folder) c = c == '\\' ? '/' : c;
    if (!folder.empty() && !rel.empty() && folder.back() != '/') folder += '/';
    return folder + rel;
}

std::string trusted_asset_in(const char* base, const char* relative) {
    if (base == nullptr || base[0] == '\0' || relative == nullptr || relative[0] == '\0') return std::string();
    const std::string path = asset_in(base, relative);
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0) return path;  // nothing there: the loaders find nothing
    const std::string why = found_file_problem(base, base, relative, path_trust_user());
    if (why.empty()) return path;
    found_file_pass_over(path, why);
    return std::string();
}

std::string trusted_asset(const char* relative) {
    char* base = SDL_GetBasePath();
    std::string path = trusted_asset_in(base, relative);
    SDL_free(base);
    return path;
}

std::string asset(const char* relative) {
    char* base = SDL_GetBasePath();
    std::string path = asset_in(base, relative);
    SDL_free(base);
    return path;
}

void shell_textures_load(const LauncherModel* model) {
    ShellTextures& t = g_shell_textures;
    t = ShellTextures{};
    const LauncherSystemProfile* profile = model != nullptr ? model->profile : nullptr;
    t.cover = image("boxart.tga");
    if (model != nullptr && launcher_model_dashboard_tabbed(model) != 0) cover_show(model);
    const std::string pad = trusted_asset(
        (std::string("assets/img/") + (profile != nullptr && profile->pad_image != nullptr ? profile->pad_image : "pad.tga")).c_str());
    if (!pad.empty()) {
        t.pad = tga_has_alpha(pad) ? launcher_texture_load(pad.c_str()) : launcher_texture_load_colorkey(pad.c_str(), 24);
    }
    if (profile != nullptr && profile->pad_image_analog != nullptr) t.pad_analog = image(profile->pad_image_analog);
    if (profile != nullptr && profile->pad_image_digital != nullptr) t.pad_digital = image(profile->pad_image_digital);
    t.brand = image("brand_game.tga");
    if (t.brand.id == 0) {
        t.brand = image(profile != nullptr && profile->brand_image != nullptr ? profile->brand_image : "brand_mark.tga");
    }
    if (profile != nullptr && profile->wordmark_image != nullptr && profile->wordmark_image[0] != '\0') {
        t.wordmark = image(profile->wordmark_image);
    }
    if (model != nullptr && launcher_model_pak_ports(model) > 0) {
        const char* carts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga", "cart_green.tga"};
        for (int i = 0; i < 5; ++i) t.cartridges[i] = image(carts[i]);
        t.tpak = image("tpak_empty.tga");
    }
    const char* verdicts[4] = {"verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga", "verdict_none.tga"};
    for (int i = 0; i < 4; ++i) t.verdicts[i] = image(verdicts[i]);
    t.memcard = image("memcard.tga");
    const std::string flags = trusted_asset("assets/img/flags.png");
    if (flags.empty() || zorv_emoji_flags_load(flags.c_str()) == 0) {
        std::fprintf(stderr, "[vui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
    }
}

void shell_textures_free() {
    ShellTextures& t = g_shell_textures;
    for (LauncherTexture* tex : {&t.cover, &t.pad, &t.pad_analog, &t.pad_digital, &t.brand, &t.wordmark, &t.tpak,
                                 &t.memcard}) {
        launcher_texture_free(tex);
    }
    for (LauncherTexture& tex : t.cartridges) launcher_texture_free(&tex);
    for (LauncherTexture& tex : t.verdicts) launcher_texture_free(&tex);
    cover_gallery_free();
    zorv_emoji_flags_unload();
}

void apply_scale(float scale) {
    const LauncherTheme* th = g_th;
    const float size = th != nullptr && th->font_px > 0.0f ? th->font_px : 15.0f;
    char* base = SDL_GetBasePath();
    launcher_fonts_build(base, size, scale);
    SDL_free(base);
    static bool reported = false;
    if (!reported) {
        reported = true;
        std::fprintf(stderr, "[vui] color emoji backend: %s; flags: %s\n", zorv_emoji_backend_name(),
                     zorv_emoji_flags_available() != 0 ? "bundled sheet" : "provider");
    }
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();

    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    if (th != nullptr) {
        style.WindowPadding = ImVec2(th->gap_lg, th->gap_lg);
        style.WindowRounding = th->rounding_lg;
        style.ChildRounding = th->rounding_lg;
        style.ChildBorderSize = 1.0f;
        style.FrameBorderSize = 1.0f;
        style.FramePadding = ImVec2(th->gap_md, th->gap_sm);
        style.ItemSpacing = ImVec2(th->gap_md, th->gap_sm);
        style.FrameRounding = th->rounding_sm;
        style.GrabRounding = th->rounding_sm;
        ImVec4* c = style.Colors;
        c[ImGuiCol_Text] = colour(th->text);
        c[ImGuiCol_TextDisabled] = colour(th->text_muted);
        c[ImGuiCol_WindowBg] = colour(th->bg);
        c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = colour(th->panel);
        c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = colour(th->border);
        c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = colour(th->control);
        c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ScrollbarGrabHovered] =
            c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = colour(th->control_hover);
        c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = colour(th->accent);
        c[ImGuiCol_NavHighlight] = colour(th->neon);
    }
    ImGui::GetStyle() = style;
}

void draw_crt_background(const ImVec2& position, const ImVec2& size) {
    const LauncherTheme* th = g_th;
    if (th == nullptr) return;
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    const float split = position.y + size.y * 0.42f;
    const ImU32 top = colour_alpha(th->bg, 1.0f);
    const ImU32 low = colour_alpha(th->bg_low, 1.0f);
    back->AddRectFilledMultiColor(position, ImVec2(position.x + size.x, split), top, top, low, low);
    back->AddRectFilledMultiColor(ImVec2(position.x, split), ImVec2(position.x + size.x, position.y + size.y), low, low,
                                  top, top);
    const ImU32 glow = colour_alpha(th->accent, 0.10f);
    const ImU32 clear = colour_alpha(th->accent, 0.0f);
    back->AddRectFilledMultiColor(position, ImVec2(position.x + size.x, position.y + 90.0f), glow, glow, clear, clear);
    if (th->scanlines != 0) {
        ImDrawList* front = ImGui::GetForegroundDrawList();
        const ImU32 line = colour_alpha(th->shadow, 1.0f);
        for (float y = position.y; y < position.y + size.y; y += 3.0f) {
            front->AddLine(ImVec2(position.x, y), ImVec2(position.x + size.x, y), line, 1.0f);
        }
    }
}
