// The controller panel: player tabs (tabbed dashboard) or player buttons, and the card of the shown
// player with its picture, type and source combos, mouse pairing, status and Configure.
#include "launcher/window/dashboard/ui_panel_controller.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/system_profiles.h"
#include "launcher/setup/transfer_accessory.h"
#include "launcher/transfer_accessory_cards/pak_cards.h"
#include "launcher/window/ui_assets.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/window/views/ui_pad_sources.h"
#include "launcher/window/ui_widgets.h"

namespace {

// The untabbed layout's shown player.
int s_selected_player = 0;

ImVec4 v4(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

bool netplay_available(const LauncherModel* m) {
    return m->game != nullptr && m->game->netplay_enabled != 0 && m->game->netplay != nullptr;
}

// The card's form: paired (a PS1 mouse for player 1 with a pad seat) or normal.
struct CardForm {
    bool paired;
    int seat;
};

CardForm card_form(const LauncherModel* m, int player) {
    if (player == 0 && launcher_model_mouse_pair_available(m) != 0) {
        const int port = launcher_model_mouse_pair_port(m);
        if (port == 1 || port == 2) return {true, launcher_model_mouse_pair_pad_seat(m)};
    }
    return {false, player};
}

const LauncherTexture& pad_texture(const LauncherModel* m, int seat) {
    const LauncherSystemProfile* p = m->profile;
    const bool table = p != nullptr && p->pad_modes != nullptr && p->pad_mode_count > 0;
    const PadPicture kind = pad_picture_for(p != nullptr && p->pad_image_analog != nullptr, m->settings.source[seat],
                                            table, m->settings.pad_mode[seat]);
    if (kind == kPadAnalog) return g_shell_textures.pad_analog;
    if (kind == kPadDigital) return g_shell_textures.pad_digital;
    return g_shell_textures.pad;
}

void card_title(const LauncherModel* m, int player) {
    char title[64];
    if (player == 0 && netplay_available(m)) {
        std::snprintf(title, sizeof title, "%s %d / %s", launcher_i18n_text("PLAYER"), np_guess_local_seat(m) + 1,
                      launcher_i18n_text("NETPLAY"));
    } else {
        std::snprintf(title, sizeof title, "%s %d", launcher_i18n_text("PLAYER"), player + 1);
    }
    eyebrow_tracked(launcher_i18n_text(title));
}

void status(const LauncherModel* m, const LauncherTheme* th, int player, const CardForm& form, float centre_in) {
    const bool connected = form.paired || m->settings.source[player] != 0;
    const char* text = launcher_i18n_text(connected ? "connected" : "not assigned");
    if (centre_in > 0.0f) {
        const float shift = (centre_in - (ImGui::CalcTextSize(text).x + 18.0f)) / 2.0f;
        if (shift > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + shift);
    }
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (32.0f - ImGui::GetTextLineHeight()) / 2.0f);
    draw_dot(connected, vui_packed(th->good), vui_packed(th->text_muted));
    ImGui::TextColored(v4(connected ? th->good : th->text_muted), "%s", text);
}

void source_combo(LauncherModel* m, int player, const CardForm& form, float width) {
    const char* preview = form.paired ? launcher_i18n_text("PS1 Mouse")
                                      : launcher_i18n_text(launcher_model_player_src_label(m, player));
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##src", preview)) {
        draw_source_selectables(m, player, player == 0 && launcher_model_mouse_pair_available(m) != 0 ? 1 : 0);
        ImGui::EndCombo();
    }
}

void pairing_buttons(LauncherModel* m, const LauncherTheme* th, float width) {
    const float w = width / 2.0f - 2.0f;
    for (int n = 1; n <= 2; ++n) {
        char id[16];
        char label[48];
        std::snprintf(id, sizeof id, "mouseport%d", n);
        std::snprintf(label, sizeof label, "%s %d", launcher_i18n_text("Mouse in port"), n);
        if (n == 2) ImGui::SameLine(0.0f, 4.0f);
        if (segment_button(id, label, w, 28.0f, launcher_model_mouse_pair_port(m) == n, true, th)) {
            launcher_model_set_mouse_pair_port(m, n);
            launcher_binds_refresh(m);
        }
    }
}

void port_caption(const LauncherTheme* th, int seat) {
    ImGui::TextColored(v4(th->text_muted), "%s %d", launcher_i18n_text("Controller in port"), seat + 1);
}

void pair_pad_combo(LauncherModel* m, int seat, float width) {
    ImGui::PushID("pairpad");
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pairpad", launcher_i18n_text(launcher_model_player_src_label(m, seat)))) {
        draw_source_selectables(m, seat, 2);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void tabbed(LauncherModel* m, const LauncherTheme* th) {
    const int n = launcher_model_player_tabs(m);
    int p = 0;
    if (n > 0) {
        bool dots[8] = {};
        for (int i = 0; i < std::min(n, 8); ++i) dots[i] = m->settings.source[i] != 0;
        const int current = launcher_model_player_tab(m);
        const int r = vui_player_tabs(n, current, dots, ImGui::GetContentRegionAvail().x, dash_tabs_look(th),
                                      launcher_i18n_text("Player"));
        if (r != current) launcher_model_set_player_tab(m, r);
        p = r;
    }
    const CardForm form = card_form(m, p);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const unsigned outer = begin_fit_child("pc_tab", ImGui::GetContentRegionAvail().x, false, 0);
    ImGui::PopStyleColor();
    char id[16];
    std::snprintf(id, sizeof id, "player%d", p);
    const unsigned inner = begin_fit_child(id, ImGui::GetContentRegionAvail().x, true, 0);
    ImGui::PushID(p);
    const float q = ImGui::GetContentRegionAvail().x;
    const float sp = th->gap_sm;
    const bool offered = m->game != nullptr && m->game->pad_modes_offered != 0;
    const bool analog_allowed = m->game != nullptr && m->game->analog_allowed != 0;
    const bool wide = q >= 480.0f;
    const ImVec2 top = ImGui::GetCursorPos();
    float g = q;
    float u = 0.0f;
    float v = 0.0f;
    float f = q - sp;
    if (wide) {
        image_fit_centered(pad_texture(m, form.seat), 132.0f, 86.0f, 132.0f);
        ImGui::SetCursorPos(ImVec2(top.x + 132.0f + 18.0f, top.y));
        ImGui::BeginGroup();
        g = q - 150.0f;
        u = offered ? 150.0f : 0.0f;
        v = std::min(offered ? g - sp - 150.0f : g, 300.0f);
    } else {
        image_fit_centered(pad_texture(m, form.seat), 120.0f, 78.0f, q);
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        u = offered ? 0.4f * f : 0.0f;
        v = offered ? f - 0.4f * f : q;
    }
    card_title(m, p);
    const float row = ImGui::GetCursorPosX();
    if (offered) {
        ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("Type"));
        ImGui::SameLine();
        ImGui::SetCursorPosX(row + u + sp);
    }
    ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("Input"));
    if (offered) {
        pad_mode_combo(m, p, u,
                       !form.paired && analog_allowed &&
                           launcher_model_source_is_pointer(m->settings.source[p]) == 0,
                       !form.paired);
        ImGui::SameLine(0.0f, sp);
    }
    source_combo(m, p, form, v);
    if (form.paired) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        pairing_buttons(m, th, g);
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        const float caption_row = ImGui::GetCursorPosX();
        if (offered) {
            ImGui::TextColored(v4(th->text_muted), "%s", launcher_i18n_text("Type"));
            ImGui::SameLine();
            ImGui::SetCursorPosX(caption_row + u + sp);
        }
        port_caption(th, form.seat);
        if (offered) {
            ImGui::PushID("pairpad");
            pad_mode_combo(m, form.seat, u, analog_allowed && m->settings.source[form.seat] != 0, true);
            ImGui::PopID();
            ImGui::SameLine(0.0f, sp);
        }
        pair_pad_combo(m, form.seat, v);
    }
    const char* note = launcher_model_analog_note(m);
    if (offered && m->settings.source[form.seat] == 2 && m->settings.pad_mode[form.seat] == 1 && note != nullptr &&
        note[0] != '\0') {
        ImGui::TextWrapped("%s", note);
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    if (ImGui::Button(launcher_i18n_text("Configure"), ImVec2(wide ? 150.0f : 0.5f * f, 32.0f))) {
        launcher_model_open_config(m, form.seat);
    }
    ImGui::SameLine(0.0f, wide ? 16.0f : sp);
    status(m, th, p, form, wide ? 0.0f : 0.5f * f);
    if (p < launcher_model_pak_ports(m)) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        pak_kind_picker(m, p, g);
    }
    if (wide) {
        ImGui::EndGroup();
        if (ImGui::GetCursorPosY() < top.y + 86.0f) {
            ImGui::SetCursorPosY(top.y + 86.0f);
            ImGui::Dummy(ImVec2(0.0f, 0.0f));
        }
    }
    ImGui::PopID();
    end_fit_child(inner);
    end_fit_child(outer);
}

void untabbed(LauncherModel* m, const LauncherTheme* th) {
    const int count = launcher_model_visible_player_count(m);
    const int nb = std::clamp(count, 1, 8);
    s_selected_player = controller_clamp_selection(s_selected_player, nb);
    if (count >= 2) {
        const float w = controller_player_button_width(ImGui::GetContentRegionAvail().x, nb);
        for (int i = 0; i < nb; ++i) {
            if (i > 0) ImGui::SameLine(0.0f, 4.0f);
            const bool on = i == s_selected_player;
            const bool set = m->settings.source[i] != 0;
            ImGui::PushStyleColor(ImGuiCol_Button, v4(on ? th->accent : th->control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(on ? th->accent : th->control_hover));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(th->accent));
            ImGui::PushStyleColor(ImGuiCol_Text, v4(on ? th->on_accent : (set ? th->text : th->text_muted)));
            char label[48];
            std::snprintf(label, sizeof label, "%s %d###ptab%d", launcher_i18n_text("PLAYER"), i + 1, i);
            if (ImGui::Button(label, ImVec2(w, 30.0f))) s_selected_player = i;
            ImGui::PopStyleColor(4);
        }
        ImGui::Dummy(ImVec2(0.0f, th->gap_sm));
    }
    const int p = s_selected_player;
    const CardForm form = card_form(m, p);
    const float whole = ImGui::GetContentRegionAvail().x;
    const bool accessory = p < launcher_model_pak_ports(m);
    const bool accessory_on = accessory && launcher_model_tpak_enabled(m, p) != 0;
    const bool side_by_side = whole >= 16.0f + 600.0f && accessory;
    const float cw = side_by_side ? (whole - 16.0f) / 2.0f : whole;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const unsigned outer = begin_fit_child("pc", cw, false, 0);
    ImGui::PopStyleColor();
    char id[16];
    std::snprintf(id, sizeof id, "player%d", p);
    const unsigned inner = begin_fit_child(id, 0.0f, true, 0);
    ImGui::PushID(p);
    const float y = ImGui::GetContentRegionAvail().x;
    const float sp = th->gap_sm;
    const bool modes = m->game != nullptr && m->game->pad_modes_offered != 0 && m->game->analog_allowed != 0;
    card_title(m, p);
    image_fit_centered(pad_texture(m, form.seat), 120.0f, 78.0f, y);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    if (!form.paired && modes && launcher_model_source_is_pointer(m->settings.source[p]) == 0) {
        pad_mode_selector(m, th, p, y);
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
    }
    source_combo(m, p, form, y);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (form.paired) {
        pairing_buttons(m, th, y);
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        port_caption(th, form.seat);
        pair_pad_combo(m, form.seat, y);
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        if (modes && m->settings.source[form.seat] != 0) {
            pad_mode_selector(m, th, form.seat, y);
            ImGui::Dummy(ImVec2(0.0f, 4.0f));
        }
    }
    if (ImGui::Button(launcher_i18n_text("Configure"), ImVec2((y - sp) / 2.0f, 32.0f))) {
        launcher_model_open_config(m, form.seat);
    }
    ImGui::SameLine(0.0f, sp);
    status(m, th, p, form, (y - sp) / 2.0f);
    if (accessory) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        pak_kind_picker(m, p, y);
    }
    ImGui::PopID();
    end_fit_child(inner);
    end_fit_child(outer);
    if (accessory_on) {
        if (side_by_side) {
            ImGui::SameLine(0.0f, 16.0f);
        } else {
            ImGui::Dummy(ImVec2(0.0f, 16.0f));
        }
        draw_pak_card(m, th, p, cw);
    }
}

}  // namespace

PadPicture pad_picture_for(bool analog_picture, int source, bool mode_table, int pad_mode) {
    if (!analog_picture) return kPadDefault;
    if (source == 1 && !mode_table) return kPadDigital;
    return pad_mode == 2 ? kPadDigital : kPadAnalog;
}

float controller_player_button_width(float available_width, int players) {
    return std::min((available_width - 4.0f * static_cast<float>(players - 1)) / static_cast<float>(players), 120.0f);
}

int controller_clamp_selection(int selected, int players) { return selected < 0 || selected >= players ? 0 : selected; }

void panel_controller_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m->game != nullptr && m->game->single_controller_page != 0) return;
    if (launcher_model_dashboard_tabbed(m) != 0) {
        tabbed(m, th);
    } else {
        untabbed(m, th);
    }
}
