// Transfer-accessory cards: the card grid, the caption, the adapter body with the cartridge and its
// battery save (picked through the file pickers) and the accessory combo.
#include "launcher/transfer_accessory_cards/pak_cards.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/transfer_accessory.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/ui_widgets.h"

namespace {

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const char* file_part(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    const char* cut = slash > back ? slash : back;
    return cut != nullptr ? cut + 1 : path;
}

// The picture fitted into w x h at the cursor, or a spacer of that size without it.
void fitted(const LauncherTexture& t, float w, float h) {
    if (t.id == 0 || t.width <= 0 || t.height <= 0) {
        ImGui::Dummy(ImVec2(w, h));
        return;
    }
    const float s = std::min(w / static_cast<float>(t.width), h / static_cast<float>(t.height));
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)),
                 ImVec2(s * static_cast<float>(t.width), s * static_cast<float>(t.height)));
}

const TpakCartridgeInfo* detected(const LauncherModel* m, int player) {
    return m->tpak_info_valid[player] ? reinterpret_cast<const TpakCartridgeInfo*>(m->tpak_info[player]) : nullptr;
}

}  // namespace

PakGrid pak_grid(int cards, float available, float gap) {
    const int k = static_cast<int>(std::floor((available + gap) / (gap + 300.0f)));
    const int columns = std::max(1, cards < k ? cards : k);
    float width = (available - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    if (width < 1.0f) width = available;
    return {columns, width};
}

void panel_tpak_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    int players[4];
    int n = 0;
    for (int port = 0; port < launcher_model_pak_ports(m) && n < 4; ++port) {
        if (launcher_model_tpak_enabled(m, port) != 0) players[n++] = port;
    }
    if (n == 0) return;
    const float gap = th->gap_md;
    const PakGrid grid = pak_grid(n, ImGui::GetContentRegionAvail().x, gap);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            if (i % grid.columns == 0) {
                ImGui::Dummy(ImVec2(0.0f, gap));
            } else {
                ImGui::SameLine(0.0f, gap);
            }
        }
        draw_pak_card(m, th, players[i], grid.card_width);
    }
}

void draw_pak_card(LauncherModel* m, const LauncherTheme* th, int player, float width) {
    char id[16];
    std::snprintf(id, sizeof id, "pk%d", player);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const unsigned outer = begin_fit_child(id, width, false, 0);
    std::snprintf(id, sizeof id, "pak%d", player);
    const unsigned inner = begin_fit_child(id, width, true, 0);
    ImGui::PushID(player);
    const bool plugged = launcher_model_tpak_enabled(m, player) != 0;
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s %d - %s", launcher_i18n_text("PLAYER"), player + 1,
                  launcher_i18n_text(plugged ? "Transfer Pak" : "None"));
    for (char& c : caption) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    eyebrow_tracked(caption);
    if (plugged) pak_body_transfer(m, th, player);
    ImGui::PopID();
    end_fit_child(inner);
    end_fit_child(outer);
    ImGui::PopStyleColor();
}

void pak_body_transfer(LauncherModel* m, const LauncherTheme* th, int player) {
    const float w = std::min(ImGui::GetContentRegionAvail().x, 420.0f);
    const ImVec2 origin = ImGui::GetCursorPos();
    const float bw = std::max(w - 100.0f, 80.0f);
    const float cx = origin.x + 88.0f + 12.0f;
    const char* rom = m->settings.tpak_rom[player];
    const bool cartridge = rom[0] != '\0';
    const TpakCartridgeInfo* info = cartridge ? detected(m, player) : nullptr;
    fitted(g_shell_textures.tpak, 88.0f, 112.0f);
    ImGui::SetCursorPos(ImVec2(cx, origin.y));
    const int colour = info != nullptr && info->colour >= 1 && info->colour <= 4 ? info->colour : 0;
    fitted(g_shell_textures.cartridges[colour], 28.0f, 28.0f);
    char title[128];
    char text[160];
    if (!cartridge) {
        std::snprintf(text, sizeof text, "%s", launcher_i18n_text("Empty"));
    } else if (info != nullptr && info->title[0] != '\0') {
        std::snprintf(text, sizeof text, "%.63s", info->title);
    } else {
        std::snprintf(text, sizeof text, "%s", file_part(rom));
    }
    elide_left(text, bw - 32.0f, title, sizeof title);
    ImGui::SetCursorPos(ImVec2(cx + 32.0f, origin.y + 2.0f));
    ImGui::TextColored(vec(cartridge ? th->text : th->text_muted), "%s", title);
    if (!cartridge) {
        std::snprintf(text, sizeof text, "%s", launcher_i18n_text("No cartridge"));
    } else if (info != nullptr && info->save_name[0] != '\0') {
        if (info->id[0] != '\0') {
            std::snprintf(text, sizeof text, "%.39s  \xC2\xB7  ID %.39s", info->save_name, info->id);
        } else {
            std::snprintf(text, sizeof text, "%.39s", info->save_name);
        }
    } else {
        std::snprintf(text, sizeof text, "%s", launcher_i18n_text("No save data"));
    }
    elide_left(text, bw - 32.0f, title, sizeof title);
    ImGui::SetCursorPos(ImVec2(cx + 32.0f, origin.y + 2.0f + ImGui::GetTextLineHeight() + 4.0f));
    ImGui::TextColored(vec(th->text_muted), "%s", title);
    ImGui::SetCursorPos(ImVec2(cx, origin.y + 48.0f));
    if (ImGui::Button(launcher_i18n_text(cartridge ? "Change cartridge..." : "Insert cartridge..."), ImVec2(bw, 28.0f))) {
        ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                     [m, player](const char* path) {
                         if (path != nullptr) launcher_model_set_tpak_rom(m, player, path);
                     });
    }
    if (!cartridge) {
        ImGui::SetCursorPos(ImVec2(origin.x, origin.y + 122.0f));
        return;
    }
    ImGui::SetCursorPos(ImVec2(cx, origin.y + 80.0f));
    if (ImGui::Button(launcher_i18n_text("Remove"), ImVec2(bw, 26.0f))) {
        launcher_model_clear_tpak(m, player);
        // The adapter stays plugged; only the cartridge comes out.
        if (launcher_model_tpak_enabled(m, player) == 0) launcher_model_toggle_tpak(m, player);
    }
    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + 122.0f));
    ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text("Battery save"));
    const char* save = m->settings.tpak_save[player];
    char shown[160];
    elide_left(save[0] != '\0' ? file_part(save) : launcher_i18n_text("Default (runtime chooses)"), w, shown,
               sizeof shown);
    ImGui::TextUnformatted(shown);
    const float half = (w - th->gap_sm) / 2.0f;
    if (ImGui::Button(launcher_i18n_text("Browse save..."), ImVec2(half, 26.0f))) {
        ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)", [m, player](const char* path) {
            if (path != nullptr) launcher_model_set_tpak_save(m, player, path);
        });
    }
    ImGui::SameLine(0.0f, th->gap_sm);
    if (ImGui::Button(launcher_i18n_text("Use default"), ImVec2(half, 26.0f))) launcher_model_set_tpak_save(m, player, "");
}

void pak_kind_picker(LauncherModel* m, int player, float width) {
    ImGui::PushID("pak");
    const bool plugged = launcher_model_tpak_enabled(m, player) != 0;
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", launcher_i18n_text(plugged ? "Transfer Pak" : "None"))) {
        if (ImGui::Selectable(launcher_i18n_text("None"), !plugged) && plugged) launcher_model_toggle_tpak(m, player);
        if (ImGui::Selectable(launcher_i18n_text("Transfer Pak"), plugged) && !plugged) {
            launcher_model_toggle_tpak(m, player);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}
