// The save panel: memory-card tiles (side by side or behind card tabs) and the save row with the
// password and battery-save lines.
#include "launcher/window/dashboard/ui_panel_save.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/setup/battery_saves.h"
#include "launcher/setup/card_new_name.h"
#include "launcher/model/cartridge_features.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/password_save.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_browser.h"
#include "launcher/card_manager/card_manager.h"
#include "launcher/window/dashboard/ui_dashboard.h"
#include "launcher/window/ui_widgets.h"

namespace {

constexpr float kCardAspect = 0.902439f;

// The password line's edit state.
bool s_password_editing = false;
char s_password_edit[128];

ImVec4 v4(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

bool present(const char* text) { return text != nullptr && text[0] != '\0'; }

const char* base_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

// The card picture at height p in its own aspect; a spacer of the card's shape without it.
float card_picture(float p) {
    const LauncherTexture& t = g_shell_textures.memcard;
    if (texture_present(t)) {
        const float w = p * static_cast<float>(t.width) / static_cast<float>(t.height);
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id)), ImVec2(w, p));
        return w;
    }
    ImGui::Dummy(ImVec2(p * kCardAspect, p));
    return p * kCardAspect;
}

void card_name(const LauncherModel* m, int slot, char* out, size_t size) {
    const char* path = m->settings.memcard_path[slot];
    if (path[0] == '\0') {
        std::snprintf(out, size, "%s %d", launcher_i18n_text("Memory Card"), slot + 1);
    } else {
        std::snprintf(out, size, "%s", base_name(path));
    }
}

// The Memory Card Manager button, offered with a card service of version 1.
void card_manager_button(LauncherModel* m) {
    const ZorvLauncherCCardService* service = m->game != nullptr ? m->game->card_service : nullptr;
    if (service == nullptr || service->version != 1) return;
    const bool running = m->game->game_running != 0;
    ImGui::BeginDisabled(running);
    const bool clicked = ImGui::Button(launcher_i18n_text("Open Memory Card Manager"));
    ImGui::EndDisabled();
    if (running && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", launcher_i18n_text("Close the game before editing memory cards."));
    }
    if (clicked && !card_manager_ui::is_open()) {
        card_manager_ui::open_manager(service, m->settings.memcard_path[0], m->settings.memcard_path[1]);
    }
    ImGui::Spacing();
}

bool memcard_profile(const LauncherModel* m) { return m->profile != nullptr && m->profile->card_layout == 2; }

void card_tabs(LauncherModel* m, const LauncherTheme* th, int n) {
    char labels[2][48];
    const char* pointers[2];
    bool dots[2];
    n = std::min(n, 2);
    for (int i = 0; i < n; ++i) {
        std::snprintf(labels[i], sizeof labels[i], "%s %d \xC2\xB7 %d/15", launcher_i18n_text("Card"), i + 1,
                      memcard_used_count(launcher_model_memcard_blocks_used(m, i)));
        pointers[i] = labels[i];
        dots[i] = launcher_model_memcard_enabled(m, i) != 0;
    }
    const int r = vui_tab_rows("card_tabs", n, launcher_model_card_tab(m), pointers, dots,
                               ImGui::GetContentRegionAvail().x, dash_tabs_look(th), n, 0);
    if (r != launcher_model_card_tab(m)) launcher_model_set_card_tab(m, r);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const unsigned outer = begin_fit_child("mc_tab", ImGui::GetContentRegionAvail().x, false, 0);
    ImGui::PopStyleColor();
    const unsigned inner = begin_fit_child("mcp", 0.0f, true, 0);
    if (ImGui::GetContentRegionAvail().x >= 480.0f) {
        ImGui::PushID(r);
        const ImVec2 top = ImGui::GetCursorPos();
        const float w = card_picture(108.0f);
        ImGui::SetCursorPos(ImVec2(top.x + w + 18.0f, top.y));
        ImGui::BeginGroup();
        const bool enabled = launcher_model_memcard_enabled(m, r) != 0;
        bool on = enabled;
        if (ImGui::Checkbox(launcher_i18n_text("Enabled"), &on)) launcher_model_toggle_memcard(m, r);
        char name[40];
        card_name(m, r, name, sizeof name);
        ImGui::SameLine(0.0f, 16.0f);
        ImGui::TextColored(v4(enabled ? th->accent : th->text_muted), "%s", name);
        const uint16_t used = launcher_model_memcard_blocks_used(m, r);
        ImGui::SameLine(0.0f, 12.0f);
        ImGui::TextColored(v4(th->text_muted), "%d / 15", memcard_used_count(used));
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
        memcard_block_strip(th, used);
        ImGui::PopStyleVar();
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        memcard_browse_new(m, th, r, 150.0f, 32.0f);
        ImGui::EndGroup();
        if (ImGui::GetCursorPosY() < top.y + 108.0f) {
            ImGui::SetCursorPosY(top.y + 108.0f);
            ImGui::Dummy(ImVec2(0.0f, 0.0f));
        }
        ImGui::PopID();
    } else {
        draw_memcard_slot(m, th, r);
    }
    end_fit_child(inner);
    end_fit_child(outer);
}

void tile_grid(LauncherModel* m, const LauncherTheme* th) {
    const int profile_cards = m->profile->card_tabs == 1 || m->profile->card_tabs == 2 ? m->profile->card_tabs : 2;
    const int slots = launcher_model_memcard_slot_count(m, profile_cards);
    const float g = th->gap_sm;
    const MemcardTileGrid grid = memcard_tile_grid(slots, ImGui::GetContentRegionAvail().x, g);
    const bool tall = g_compact_save && ImGui::GetContentRegionAvail().y > 180.0f;
    g_compact_save = tall;
    for (int i = 0; i < slots; ++i) {
        if (i % grid.columns != 0) {
            ImGui::SameLine(0.0f, g);
        } else if (i > 0) {
            ImGui::Dummy(ImVec2(0.0f, g));
        }
        char id[16];
        std::snprintf(id, sizeof id, "mcc%d", i);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        unsigned outer = 0;
        if (tall) {
            ImGui::BeginChild(id, ImVec2(grid.tile_width, ImGui::GetContentRegionAvail().y), false);
        } else {
            outer = begin_fit_child(id, grid.tile_width, false, 0);
        }
        ImGui::PopStyleColor();
        std::snprintf(id, sizeof id, "mcp%d", i);
        unsigned inner = 0;
        if (tall) {
            ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), true,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        } else {
            inner = begin_fit_child(id, 0.0f, true, 0);
        }
        draw_memcard_slot(m, th, i);
        if (tall) {
            ImGui::EndChild();
            ImGui::EndChild();
        } else {
            end_fit_child(inner);
            end_fit_child(outer);
        }
    }
    g_compact_save = false;
}

}  // namespace

MemcardTileGrid memcard_tile_grid(int tiles, float aw, float g) {
    MemcardTileGrid grid{};
    const int k = static_cast<int>(std::floor((aw + g) / (g + 300.0f)));
    const int b = tiles < 2 ? 1 : tiles;
    grid.tile_width = std::min(b, k) < 2 && aw < 300.0f ? aw : 300.0f;
    if (tiles < 1) {
        grid.columns = 1;
        return grid;
    }
    const int fit = static_cast<int>(std::floor((aw + g) / (g + grid.tile_width)));
    grid.columns = tiles < fit ? tiles : std::max(fit, 1);
    return grid;
}

float memcard_picture_height(bool compact, float aw, float ah) {
    if (!compact) return 108.0f;
    return std::clamp(std::min(ah - 110.0f, aw * 0.5f * 1.1081082f), 92.0f, 200.0f);
}

int memcard_used_count(uint16_t used) {
    int n = 0;
    for (int i = 0; i < 15; ++i) n += (used >> i) & 1;
    return n;
}

int avail_save(const LauncherModel* m) {
    if (m == nullptr || m->profile == nullptr) return 0;
    if (m->profile->card_layout == 2) return 1;
    if (m->profile->card_layout == 1) {
        return m->game != nullptr && (present(m->game->battery_save_path) || m->game->battery_save_path_for != nullptr);
    }
    return 0;
}

void memcard_block_strip(const LauncherTheme* th, uint16_t used) {
    const float c = std::min((ImGui::GetContentRegionAvail().x - 56.0f) / 15.0f, 18.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (int i = 0; i < 15; ++i) {
        const ImVec2 lo(at.x + static_cast<float>(i) * (c + 4.0f), at.y);
        const ImVec2 hi(lo.x + c, lo.y + c);
        draw->AddRectFilled(lo, hi, vui_packed(((used >> i) & 1) != 0 ? th->accent : th->control), 3.0f);
        draw->AddRect(lo, hi, vui_packed(th->border), 3.0f, 0, 1.0f);
    }
    ImGui::Dummy(ImVec2(15.0f * c + 56.0f, c));
}

void memcard_browse_new(LauncherModel* m, const LauncherTheme* th, int slot, float width, float height) {
    ImGui::PushID(slot);
    if (ImGui::Button(launcher_i18n_text("Browse"), ImVec2(width, height))) {
        ui_pick_file(m, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                     [m, slot](const char* path) {
                         if (path != nullptr) launcher_model_set_memcard_path(m, slot, path);
                     });
    }
    ImGui::SameLine(0.0f, th->gap_sm);
    if (ImGui::Button(launcher_i18n_text("New"), ImVec2(width, height))) {
        PickRequest r;
        r.kind = 1;
        r.title = "Create new memory card";
        r.patterns = {"*.mcd", "*.mcr", "*.mc"};
        r.description = "PS1 memory card (.mcd)";
        char offered[512];
        if (launcher_card_new_name(m->settings.memcard_path[slot], m->user_dir, slot, offered, sizeof offered) != 0) {
            r.start_path = offered;
        }
        r.on_pick = [m, slot](const char* path) {
            if (path != nullptr) launcher_model_new_memcard(m, slot, path);
        };
        ui_pick(m, std::move(r));
    }
    if (m->card_note[slot][0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(th->warn));
        ImGui::TextWrapped("%s", m->card_note[slot]);
        ImGui::PopStyleColor();
    }
    ImGui::PopID();
}

void draw_memcard_slot(LauncherModel* m, const LauncherTheme* th, int slot) {
    ImGui::PushID(slot);
    const bool enabled = launcher_model_memcard_enabled(m, slot) != 0;
    const uint16_t used = launcher_model_memcard_blocks_used(m, slot);
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const float p = memcard_picture_height(g_compact_save, room.x, room.y);
    const ImVec2 top = ImGui::GetCursorPos();
    const float w = card_picture(p);
    const float x = top.x + w + 14.0f;
    ImGui::SetCursorPos(ImVec2(x, top.y));
    bool on = enabled;
    if (ImGui::Checkbox(launcher_i18n_text("Enabled"), &on)) launcher_model_toggle_memcard(m, slot);
    char name[40];
    card_name(m, slot, name, sizeof name);
    const float name_y = top.y + ImGui::GetFrameHeight() + 10.0f;
    ImGui::SetCursorPos(ImVec2(x, name_y));
    ImGui::TextColored(v4(enabled ? th->accent : th->text_muted), "%s", name);
    ImGui::SetCursorPos(ImVec2(x, name_y + ImGui::GetTextLineHeight() + 6.0f));
    ImGui::TextColored(v4(th->text_muted), "%d / 15", memcard_used_count(used));
    ImGui::SetCursorPos(ImVec2(top.x, top.y + p + 14.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
    memcard_block_strip(th, used);
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0.0f, g_compact_save ? std::max(ImGui::GetContentRegionAvail().y - 32.0f, 16.0f) : 16.0f));
    memcard_browse_new(m, th, slot, (ImGui::GetContentRegionAvail().x - th->gap_sm) / 2.0f, 32.0f);
    ImGui::PopID();
}

void draw_save_row(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCGameInfo* game = m->game;
    if (game == nullptr) return;
    const float sp = th->gap_sm;
    const bool save = present(game->battery_save_path) || game->battery_save_path_for != nullptr;
    if (present(game->password_text_path) || present(game->password_sidecar_path)) {
        const char* label = present(game->password_label)       ? game->password_label
                            : present(game->password_label_alt) ? game->password_label_alt
                                                                : "Password";
        const float row_x = ImGui::GetCursorPosX();
        const float room = ImGui::GetContentRegionAvail().x;
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(th->text_muted), "%s", label);
        ImGui::SameLine(0.0f, th->gap_lg);
        if (s_password_editing) {
            ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 168.0f - 2.0f * sp, 80.0f));
            ImGui::InputText("##pwedit", s_password_edit, sizeof s_password_edit);
            ImGui::SameLine(0.0f, sp);
            if (ImGui::Button(launcher_i18n_text("Save"), ImVec2(84.0f, 30.0f))) {
                launcher_model_password_commit(m, s_password_edit);
                s_password_editing = false;
            }
            ImGui::SameLine();
            if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(84.0f, 30.0f))) s_password_editing = false;
        } else {
            if (m->password[0] != '\0') {
                ImGui::TextUnformatted(m->password);
            } else {
                ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("(Not set)"));
            }
            ImGui::SameLine(row_x + room - 84.0f);
            if (ImGui::Button(launcher_i18n_text("Edit"), ImVec2(84.0f, 30.0f))) {
                copy_str(s_password_edit, sizeof s_password_edit, m->password);
                s_password_editing = true;
            }
        }
        if (!save) return;
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    if (!save) return;
    const char* path = launcher_model_native_save_path(m);
    if (path == nullptr) path = "";
    const long long size = launcher_native_save_size(path);
    const float row_x = ImGui::GetCursorPosX();
    const float room = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("Save"));
    ImGui::SameLine(76.0f);
    if (size < 0) {
        ImGui::TextColored(v4(th->text_muted), "%s", "no save yet");
    } else {
        char name[128];
        std::snprintf(name, sizeof name, "%s", base_name(path));
        const float fit = room - (sp + 168.0f) - th->gap_md;
        if (fit > 0.0f && ImGui::CalcTextSize(name).x > fit) {
            char cut[128];
            cut_right_to_fit(name, fit, cut, sizeof cut);
            ImGui::TextUnformatted(cut);
        } else {
            ImGui::TextUnformatted(name);
        }
    }
    ImGui::SameLine(row_x + room - 168.0f - sp);
    ImGui::BeginDisabled(path[0] == '\0');
    if (ImGui::Button("Import", ImVec2(84.0f, 30.0f))) {
        ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char* chosen) {
            if (chosen != nullptr) launcher_model_import_sram(m, chosen);
        });
    }
    ImGui::EndDisabled();
    ImGui::SameLine(0.0f, sp);
    ImGui::BeginDisabled(size < 0);
    if (ImGui::Button(launcher_i18n_text("Clear"), ImVec2(84.0f, 30.0f))) launcher_model_clear_sram(m);
    ImGui::EndDisabled();
}

void panel_save_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m->profile == nullptr) return;
    card_manager_button(m);
    if (memcard_profile(m)) {
        const int tabs = launcher_model_card_tabs(m);
        if (tabs > 0) {
            card_tabs(m, th, tabs);
        } else {
            tile_grid(m, th);
        }
        return;
    }
    const unsigned key = begin_fit_child("save", 0.0f, true, 0);
    eyebrow_tracked(launcher_i18n_text("SAVES"));
    draw_save_row(m, th);
    end_fit_child(key);
}
