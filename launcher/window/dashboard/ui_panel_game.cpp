// The game panel: what will be played (cover gallery or box art, verdict, region and file) and the
// controls that choose it, with the BIOS note, the job error, the MSU-1 offer and the save row.
#include "launcher/window/dashboard/ui_panel_game.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/artwork/cover_toolbar.h"
#include "launcher/setup/artwork_catalogue.h"
#include "launcher/model/bios_prompts.h"
#include "launcher/model/cartridge_features.h"
#include "launcher/window/file_pickers.h"
#include "launcher/model/image_report.h"
#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/dashboard/ui_dashboard.h"
#include "launcher/window/dashboard/ui_panel_disc.h"
#include "launcher/window/dashboard/ui_panel_save.h"
#include "launcher/window/ui_widgets.h"

namespace {

// The cover gallery of the selected disc, rebuilt when its serial changes.
struct CoverGallery {
    std::string key;
    bool built = false;
    std::vector<std::string> paths;
    std::vector<LauncherTexture> textures;
    int shown = 0;
    bool open = false;
};
CoverGallery s_gallery;

ImVec4 v4(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

bool present(const char* text) { return text != nullptr && text[0] != '\0'; }

const char* noun(const LauncherModel* m) {
    return m->game != nullptr && present(m->game->media_noun) ? m->game->media_noun : "ROM";
}

bool disc_media(const LauncherModel* m) { return m->profile != nullptr && m->profile->media_is_disc != 0; }

bool password_offered(const LauncherModel* m) {
    return m->game != nullptr && (present(m->game->password_text_path) || present(m->game->password_sidecar_path));
}

bool save_flag(const LauncherModel* m) {
    return m->game != nullptr && (present(m->game->battery_save_path) || m->game->battery_save_path_for != nullptr);
}

bool bios_note(const LauncherModel* m) {
    return m->game != nullptr && present(m->game->bios_missing_note) && launcher_model_bios_missing(m) != 0;
}

void rebuild_gallery(const LauncherModel* m, const std::string& key) {
    cover_gallery_free();
    s_gallery.key = key;
    s_gallery.built = true;
    // The title's artwork folder, else the one beside the program when it keeps the rule of folders
    // found by name.
    const std::string assets = trusted_asset("assets");
    const bool own = m->game != nullptr && present(m->game->artwork_dir);
    if (own || !assets.empty()) {
        const std::string root = own ? std::string(m->game->artwork_dir) : launcher_artwork::root(assets);
        s_gallery.paths = launcher_artwork::scan(root, key);
    }
    long long pixels = 0;
    for (const std::string& path : s_gallery.paths) {
        LauncherTexture t = launcher_texture_load(path.c_str());
        if (!texture_present(t)) continue;
        const long long size = static_cast<long long>(t.width) * t.height;
        if (pixels + size > kGalleryPixelBudget) {
            launcher_texture_free(&t);
            continue;
        }
        pixels += size;
        s_gallery.textures.push_back(t);
    }
}

// One gallery picture fitted into w x h, centred in w; true when clicked.
bool gallery_picture(const LauncherTexture& t, const char* id, float w, float h) {
    float dw = 0.0f;
    float dh = 0.0f;
    if (h > 0.0f && w > 0.0f && t.width > 0 && t.height > 0) {
        const float s = std::min(w / static_cast<float>(t.width), h / static_cast<float>(t.height));
        dw = s * static_cast<float>(t.width);
        dh = s * static_cast<float>(t.height);
    }
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - dw) / 2.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id)), at,
                                         ImVec2(at.x + dw, at.y + dh));
    return ImGui::InvisibleButton(id, ImVec2(std::max(dw, 1.0f), std::max(dh, 1.0f)));
}

void draw_gallery(float aw, float height, float sx) {
    const int n = static_cast<int>(s_gallery.textures.size());
    const LauncherTexture& shown = n > 0 ? s_gallery.textures[static_cast<size_t>(s_gallery.shown)]
                                         : g_shell_textures.cover;
    const float frame = ImGui::GetFrameHeight();
    const float margin = n >= 2 ? frame + 4.0f : 0.0f;
    const float top = ImGui::GetCursorScreenPos().y;
    ImGui::SetCursorScreenPos(ImVec2(sx + margin, top));
    if (gallery_picture(shown, "##enlarge_cover", std::max(aw - 2.0f * margin, 1.0f), height)) {
        s_gallery.open = true;
        ImGui::OpenPopup("Cover gallery");
        ImGui::SetNextWindowSize(ImVec2(ImGui::GetIO().DisplaySize.x * 0.8f, ImGui::GetIO().DisplaySize.y * 0.85f));
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text("Click to enlarge"));
    const float below = ImGui::GetCursorScreenPos().y;
    if (n > 1) {
        ImGui::SetCursorScreenPos(ImVec2(sx, top + height / 2.0f));
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left)) s_gallery.shown = (s_gallery.shown + n - 1) % n;
        ImGui::SetCursorScreenPos(ImVec2(sx + aw - frame, top + height / 2.0f));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right)) s_gallery.shown = (s_gallery.shown + 1) % n;
    }
    ImGui::SetCursorScreenPos(ImVec2(sx, below));
    if (n > 1) ImGui::TextDisabled("%u / %u", static_cast<unsigned>(s_gallery.shown + 1), static_cast<unsigned>(n));
    if (ImGui::BeginPopupModal("Cover gallery", &s_gallery.open, ImGuiWindowFlags_NoSavedSettings)) {
        const ImVec2 room = ImGui::GetContentRegionAvail();
        const LauncherTexture& large = n > 0 ? s_gallery.textures[static_cast<size_t>(s_gallery.shown)]
                                             : g_shell_textures.cover;
        gallery_picture(large, "##large_cover", room.x,
                        std::max(room.y - 2.0f * ImGui::GetFrameHeightWithSpacing(), 1.0f));
        if (ImGui::Button(launcher_i18n_text("Close"))) {
            s_gallery.open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void draw_hero(LauncherModel* m, float height, float aw, float sx) {
    if (!disc_media(m)) {
        hero_boxart_centered(g_shell_textures.cover, height, aw);
        return;
    }
    const std::string key = m->disc.serial;
    if (!s_gallery.built || key != s_gallery.key) rebuild_gallery(m, key);
    if (!s_gallery.textures.empty() || texture_present(g_shell_textures.cover)) {
        draw_gallery(aw, height, sx);
    } else {
        hero_boxart_centered(LauncherTexture{}, height, aw);
        ImGui::TextDisabled("%s", launcher_i18n_text("No readable cover images in this folder."));
    }
}

void image_filters(const LauncherModel* m, const char* const** patterns, int* count, const char** description) {
    *patterns = nullptr;
    *count = 0;
    *description = nullptr;
    if (m->game != nullptr && m->game->image_patterns != nullptr && m->game->image_pattern_count >= 1) {
        *patterns = m->game->image_patterns;
        *count = m->game->image_pattern_count;
        *description = m->game->image_pattern_desc;
    } else if (m->profile != nullptr && m->profile->picker_patterns != nullptr && m->profile->picker_pattern_count >= 1) {
        *patterns = m->profile->picker_patterns;
        *count = m->profile->picker_pattern_count;
        *description = m->profile->picker_title;
    }
}

}  // namespace

void builtin_button_label(const char* browse, const char* noun_text, char* out, size_t size) {
    if (size == 0) return;
    const int n = std::snprintf(out, size, "%s %s", browse, noun_text);
    const size_t used = n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
    std::snprintf(out + used, size - used, "%s", " (built-in)");
}

namespace {

// Chooses the image through the pick request: the desktop picker or the built-in browser.
void pick_image(LauncherModel* m, const char* title) {
    const char* const* patterns = nullptr;
    int count = 0;
    const char* description = nullptr;
    image_filters(m, &patterns, &count, &description);
    request_rom_picker(m, title, patterns, count, description, false);
}

// The "(built-in)" button: the same request, always in the launcher's own browser.
void pick_image_builtin(LauncherModel* m, const char* title) {
    const char* const* patterns = nullptr;
    int count = 0;
    const char* description = nullptr;
    image_filters(m, &patterns, &count, &description);
    PickRequest r = rom_pick_request(m, title, patterns, count, description, false);
    r.on_pick = [m](const char* path) {
        if (path != nullptr) launcher_model_set_rom(m, path);
    };
    open_builtin_picker(m, std::move(r));
}

void identity(LauncherModel* m, const LauncherTheme* th, float aw) {
    if (disc_media(m)) {
        draw_verdict_block(m, th, aw, launcher_model_dashboard_tabbed(m) == 0, true);
    } else {
        char headline[64];
        launcher_model_rom_headline(m, headline, sizeof headline);
        const bool verified = launcher_model_rom_verified(m) != 0;
        const float row = ImGui::GetTextLineHeight() + 6.0f + ImGui::CalcTextSize(headline).x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (aw - row) / 2.0f);
        state_mark(verified, th, nullptr);
        ImGui::SameLine(0.0f, 6.0f);
        ImGui::TextColored(v4(verified ? th->good : th->warn), "%s", headline);
        if (m->image_note[0] != '\0') {
            ImGui::Dummy(ImVec2(0.0f, 4.0f));
            ImGui::PushStyleColor(ImGuiCol_Text, v4(th->text_muted));
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + aw);
            ImGui::TextUnformatted(m->image_note);
            ImGui::PopTextWrapPos();
            ImGui::PopStyleColor();
            if (ImGui::SmallButton(launcher_i18n_text("Copy details"))) {
                char report[2048];
                launcher_model_rom_report(m, report, sizeof report);
                ImGui::SetClipboardText(report);
            }
            if (ImGui::IsItemHovered()) {
                ImGui::SetTooltip("%s", launcher_i18n_text("Copy this file's checksums and the required ROM"));
            }
        }
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        const char* region = m->game != nullptr ? m->game->region_label : nullptr;
        if (!disc_media(m) && present(region)) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("Region"));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(region);
        }
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("File"));
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(m->image_file_name);
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
}

void choosing(LauncherModel* m, const LauncherTheme* th, float aw, bool builtin_row) {
    if (m->disc_selection_locked) {
        ImGui::TextDisabled("%s", launcher_i18n_text(
                                      "This disc was chosen before the game started. To change it, quit and start again."));
        return;
    }
    const char* n = noun(m);
    const int number = launcher_model_disc_number(m, launcher_model_disc_selected(m));
    const bool numbered = launcher_model_disc_count(m) > 1 && number >= 1;
    char label[48];
    char title[64];
    if (numbered) {
        std::snprintf(label, sizeof label, "%s %s %d", launcher_i18n_text("Browse For"), launcher_i18n_text(n), number);
        std::snprintf(title, sizeof title, "Select %s %d", n, number);
    } else {
        std::snprintf(label, sizeof label, "%s %s", launcher_i18n_text("Browse For"), launcher_i18n_text(n));
        std::snprintf(title, sizeof title, "Select %s", n);
    }
    if (ImGui::Button(label, ImVec2(aw, 34.0f))) pick_image(m, title);
    if (builtin_row) {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(th->text_muted));
        ImGui::TextWrapped("%s", launcher_i18n_text(native_picker_failed ? "The desktop file picker could not run."
                                                                         : "No desktop file picker (zenity/kdialog) found."));
        ImGui::PopStyleColor();
        char builtin[64];
        builtin_button_label(launcher_i18n_text("Browse For"), launcher_i18n_text(n), builtin, sizeof builtin);
        if (ImGui::Button(builtin, ImVec2(aw, 28.0f))) {
            char plain[64];
            std::snprintf(plain, sizeof plain, "Select %s", n);
            pick_image_builtin(m, plain);
        }
    }
    if (disc_media(m) && launcher_model_dashboard_tabbed(m) != 0) draw_disc_selector(m, th, aw, true);
}

void notes_and_offers(LauncherModel* m, const LauncherTheme* th, float aw) {
    if (bios_note(m)) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + aw);
        char line[192];
        std::snprintf(line, sizeof line, "%s %s", m->game->bios_missing_note, launcher_i18n_text("required"));
        ImGui::TextColored(v4(th->warn), "%s", line);
        if (m->bios_status_text[0] != '\0') ImGui::TextColored(v4(th->text_muted), "%s", m->bios_status_text);
        ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("Select it in Settings > System."));
        ImGui::PopTextWrapPos();
    }
    if (m->job_error[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(th->warn));
        ImGui::TextWrapped("%s", m->job_error);
        ImGui::PopStyleColor();
    }
    if (m->msu1_offer) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, v4(th->panel_hover));
        ImGui::PushStyleColor(ImGuiCol_Border, v4(th->warn));
        const unsigned block = begin_fit_child("msu1_patch_block", aw, true, ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::TextColored(v4(th->warn), "%s", launcher_i18n_text("MSU-1 patch available"));
        ImGui::PushStyleColor(ImGuiCol_Text, v4(th->text_muted));
        ImGui::TextWrapped("%s", launcher_i18n_text("An MSU-1 patch exists for this game. Patch a copy beside your ROM "
                                                    "(the original is never modified)?"));
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        if (ImGui::Button(launcher_i18n_text("Patch ROM"), ImVec2(ImGui::GetContentRegionAvail().x, 32.0f))) {
            launcher_model_apply_msu1_patch(m);
        }
        ImGui::Dummy(ImVec2(0.0f, th->gap_xs));
        if (ImGui::Button(launcher_i18n_text("Skip (Play Unpatched)"), ImVec2(ImGui::GetContentRegionAvail().x, 32.0f))) {
            launcher_model_skip_msu1_patch(m);
        }
        end_fit_child(block);
        ImGui::PopStyleColor(2);
    }
    if (save_flag(m) || password_offered(m)) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + aw, at.y), vui_packed(th->border), 1.0f);
        ImGui::Dummy(ImVec2(aw, 1.0f));
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        draw_save_row(m, th);
    }
}

}  // namespace

void cover_gallery_free() {
    for (LauncherTexture& t : s_gallery.textures) launcher_texture_free(&t);
    s_gallery = CoverGallery{};
}

float game_hero_reserve(const GameHeroRoom& r) {
    float reserve = 0.0f;
    if (r.disc_media) {
        reserve = r.error_note ? 420.0f : 372.0f;
        if (r.disc_count > 1) reserve += r.tabbed ? 92.0f : 62.0f;
    } else {
        reserve = 198.0f;
        if (r.disc_count > 1) reserve += 62.0f;
    }
    if (r.save) reserve += 96.0f;
    if (r.password) reserve += 96.0f;
    if (r.bios_note) reserve += 110.0f;
    if (r.msu1_offer) reserve += 198.0f;
    if (r.builtin_picker_row) reserve += 84.0f;
    reserve += r.job_error_height;
    if (!r.disc_media && r.rom_detail_height > 0.0f) reserve += r.rom_detail_height + 40.0f;
    return reserve;
}

float game_hero_height(float window_height, float padding_y, float reserve) {
    const float h = std::min(window_height - 2.0f * padding_y - reserve, 368.0f);
    return h < 96.0f ? 0.0f : h;
}

void draw_game_panel(LauncherModel* m, const LauncherTheme* th) {
    const bool fit = !g_dash_fixed_column;
    const unsigned key = fit ? begin_fit_child("game", 0.0f, true, 0) : 0;
    if (!fit) ImGui::BeginChild("game", ImVec2(0.0f, 0.0f), true);
    const float aw = ImGui::GetContentRegionAvail().x;
    const float sx = ImGui::GetCursorScreenPos().x;
    const bool builtin_row =
        !m->disc_selection_locked && (native_picker_failed || launcher_native_file_picker_available() == 0);

    GameHeroRoom room{};
    room.disc_media = disc_media(m);
    int error_note = 0;
    char note[256];
    launcher_model_disc_note(m, note, sizeof note, &error_note);
    room.error_note = error_note != 0;
    room.disc_count = launcher_model_disc_count(m);
    room.tabbed = launcher_model_dashboard_tabbed(m) != 0;
    room.save = save_flag(m);
    room.password = password_offered(m);
    room.bios_note = bios_note(m);
    room.msu1_offer = m->msu1_offer;
    room.builtin_picker_row = builtin_row;
    if (m->job_error[0] != '\0') {
        room.job_error_height = ImGui::CalcTextSize(m->job_error, nullptr, false, aw).y + ImGui::GetStyle().ItemSpacing.y;
    }
    if (m->image_note[0] != '\0') room.rom_detail_height = ImGui::CalcTextSize(m->image_note, nullptr, false, aw).y;
    const float hero = game_hero_height(g_dash_window_height, ImGui::GetStyle().WindowPadding.y, game_hero_reserve(room));

    if (hero > 0.0f) {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        draw_hero(m, hero, aw, sx);
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        if (disc_media(m) && launcher_model_dashboard_tabbed(m) != 0) draw_cover_toolbar(m, th, aw, sx, top.x, top.y);
    }
    identity(m, th, aw);
    choosing(m, th, aw, builtin_row);
    notes_and_offers(m, th, aw);
    if (fit) {
        end_fit_child(key);
    } else {
        ImGui::EndChild();
    }
}

void panel_game_draw(LauncherModel* m, const LauncherTheme* th) { draw_game_panel(m, th); }
