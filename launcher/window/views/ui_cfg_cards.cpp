// Configuration cards of the Controller view: the source card with its dead zone and runtime
// controller options, and the mouse, light-gun and assist cards.
#include "launcher/window/views/ui_cfg_cards.h"

#include <imgui.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/model/cartridge_features.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/prep_job.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/views/ui_cfg_profile_buttons.h"
#include "launcher/window/views/ui_mod_options.h"
#include "launcher/window/views/ui_pad_sources.h"
#include "launcher/window/views/ui_views.h"
#include "launcher/window/ui_widgets.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

// ImGui 1.86 children cannot grow to their content: each card keeps last frame's height.
float s_heights[8];

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void begin_card(const char* id, int slot) {
    ImGui::BeginChild(id, ImVec2(0.0f, s_heights[slot] > 0.0f ? s_heights[slot] : 1.0f), true);
}

void end_card(int slot) {
    s_heights[slot] = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
    ImGui::EndChild();
}

void row_label(const LauncherTheme* th, const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text(text));
    ImGui::SameLine(0.0f, th->gap_md);
}

void fast_forward_block(LauncherModel* m, int scale) {
    ImGui::TextUnformatted("FAST FORWARD");
    ImGui::Separator();
    const float s = static_cast<float>(scale);
    float v = static_cast<float>(m->settings.fastforward_speed) / s;
    const float lo = static_cast<float>(m->fastforward_min) / s;
    const float hi = static_cast<float>(m->fastforward_max) / s;
    ImGui::SetNextItemWidth(220.0f);
    bool changed = ImGui::SliderFloat("##ff_slider", &v, lo, hi, "%.1fx");
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", "Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play "
                                "remains at the original speed.");
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120.0f);
    changed = ImGui::InputFloat("Speed", &v, 0.1f, 1.0f, "%.1f") || changed;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC.");
    if (changed && std::isfinite(v)) {
        v = v < lo ? lo : v > hi ? hi : v;
        m->settings.fastforward_speed = static_cast<int>(std::lround(v * s));
    }
    for (int preset = 2; preset <= 5; ++preset) {
        if (preset > 2) ImGui::SameLine();
        char label[8];
        std::snprintf(label, sizeof label, "%dx", preset);
        if (ImGui::Button(label)) m->settings.fastforward_speed = scale * preset;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Select this fast-forward speed preset.");
    }
    const char* modes[] = {"Hold", "Toggle"};
    int mode = m->settings.fastforward_toggle != 0 ? 1 : 0;
    if (ImGui::Combo("Shortcut mode", &mode, modes, 2)) m->settings.fastforward_toggle = mode;
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", "Hold: fast-forward while pressed. Toggle: press once to start and again to stop.");
    }
    ImGui::TextWrapped("%s", "Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. "
                             "Fast-forward Toggle always switches on/off independently.");
}

bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

constexpr char kSettingsPackage[] = "psx.runtime.settings";
constexpr char kControllerPrefix[] = "controller.";
constexpr char kMousePrefix[] = "controller.mouse_";
constexpr char kJogconInvert[] = "controller.experimental_jogcon_force_feedback_invert";

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool names_jogcon(const char* name) {
    for (const char* at = name; *at != '\0'; ++at) {
        size_t i = 0;
        while (i < 6 && at[i] != '\0' && std::tolower(static_cast<unsigned char>(at[i])) == "jogcon"[i]) ++i;
        if (i == 6) return true;
    }
    return false;
}

// The first feature "general" of the runtime settings package; false when the provider has none.
bool runtime_settings_feature(const ZorvLauncherCModProvider* p, ZorvLauncherCModFeature* out) {
    if (p == nullptr || p->feature_count == nullptr || p->feature_get == nullptr) return false;
    const int count = p->feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        std::memset(out, 0, sizeof *out);
        if (p->feature_get(p->context, i, out) != 0 && std::strcmp(out->id, "general") == 0 &&
            std::strcmp(out->package_id, kSettingsPackage) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool cfg_controller_option_shown(const char* option_id, int source, const char* gamepad_name) {
    if (option_id == nullptr || !starts_with(option_id, kControllerPrefix)) return false;
    if (starts_with(option_id, kMousePrefix)) return source == 3;
    if (std::strcmp(option_id, kJogconInvert) == 0) {
        return source == 2 && gamepad_name != nullptr && names_jogcon(gamepad_name);
    }
    return true;
}

namespace {

// The controller options of the runtime settings, for the player's source and gamepad.
void runtime_options(LauncherModel* m, const LauncherTheme* th, int player) {
    const ZorvLauncherCModProvider* p = m->game != nullptr ? m->game->mod_provider : nullptr;
    ZorvLauncherCModFeature feature;
    if (!runtime_settings_feature(p, &feature) || p->feature_option_get == nullptr) return;
    ImGui::PushID(feature.package_id);
    ImGui::PushID(feature.id);
    ImGui::BeginDisabled(launcher_model_can_open_mods(m) == 0);
    for (int i = 0; i < feature.option_count; ++i) {
        ZorvLauncherCModOption option{};
        if (p->feature_option_get(p->context, feature.package_id, feature.id, i, &option) == 0) continue;
        if (cfg_controller_option_shown(option.id, m->settings.source[player], m->gamepad_name[player])) {
            draw_mod_feature_option(m, &feature, &option);
        }
    }
    ImGui::EndDisabled();
    // A refused value says why here: the Mods page that also shows this line may not be open.
    if (m->mod_status[0] != '\0') {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ImVec4(th->warn.r, th->warn.g, th->warn.b, th->warn.a), "%s", m->mod_status);
        ImGui::PopTextWrapPos();
    }
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace

void cfg_card_source(LauncherModel* m, const LauncherTheme* th, int player) {
    if (m == nullptr || th == nullptr || player < 0 || player > 7) return;
    begin_card("cfg_src", 0);
    char title[96];
    const bool paired = launcher_model_mouse_pair_port(m) != 0 && launcher_model_mouse_pair_pad_seat(m) == player;
    if (paired) {
        std::snprintf(title, sizeof title, "%s 1 - %s %d", launcher_i18n_text("CONTROLLER - PLAYER"),
                      launcher_i18n_text("PORT"), player + 1);
    } else {
        std::snprintf(title, sizeof title, "%s %d", launcher_i18n_text("CONTROLLER - PLAYER"), player + 1);
    }
    ImGui::TextColored(vec(th->highlight), "%s", title);
    ImGui::Spacing();
    row_label(th, "Input source");
    const float x = ImGui::GetCursorPosX();
    const float right = ImGui::GetWindowContentRegionMax().x;
    // The SNES and N64 rows of three profile buttons keep their room right of the combo.
    const float wc = std::fmax(120.0f, right - cfg_gamepad_profile_buttons_width(m) - th->gap_md - x);
    ImGui::SetNextItemWidth(wc);
    if (ImGui::BeginCombo("##csrc", launcher_i18n_text(launcher_model_player_src_label(m, player)))) {
        draw_source_selectables(m, player, paired ? 2 : 0);
        ImGui::EndCombo();
    }
    cfg_gamepad_profile_buttons(m, th, player);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    row_label(th, "Deadzone");
    ImGui::SetCursorPosX(x);
    ImGui::SetNextItemWidth(wc);
    int dz = m->settings.deadzone[player];
    const int top = dz <= 50 ? 50 : 100;
    if (ImGui::SliderInt("##dz", &dz, 0, top, "%d%%", ImGuiSliderFlags_AlwaysClamp)) {
        launcher_model_set_deadzone(m, player, dz);
    }
    if (is_psx(m)) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        runtime_options(m, th, player);
    }
    end_card(0);
}

void cfg_card_mouse(LauncherModel* m, const LauncherTheme* th, int player) {
    if (m == nullptr || th == nullptr || player < 0 || player > 7) return;
    if (m->game == nullptr || m->game->keyboard_mouse_offered == 0 || m->settings.source[player] != 1) return;
    begin_card("cfg_mouse", 1);
    eyebrow_tracked(launcher_i18n_text("MOUSE"));
    row_label(th, "Sensitivity");
    float sensitivity = m->settings.mouse_sensitivity;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderFloat("##msens", &sensitivity, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, sensitivity);
    bool invert_x = m->settings.mouse_invert_x != 0;
    if (ImGui::Checkbox("Invert X", &invert_x)) launcher_model_toggle_mouse_invert_x(m);
    bool invert_y = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox("Invert Y", &invert_y)) launcher_model_toggle_mouse_invert_y(m);
    const char* rows[] = {"Left click", "Right click", "Middle click"};
    const int buttons = m->profile != nullptr && m->profile->buttons != nullptr ? m->profile->button_count : 0;
    for (int b = 0; b < 3; ++b) {
        ImGui::PushID(b);
        row_label(th, rows[b]);
        const int bound = m->settings.mouse_bind[b];
        const char* preview = bound >= 0 && bound < buttons ? m->profile->buttons[bound].name : "None";
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::BeginCombo("##mbtn", preview)) {
            if (ImGui::Selectable("None", bound < 0 || bound >= buttons)) launcher_model_set_mouse_bind(m, b, -1);
            for (int i = 0; i < buttons; ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(m->profile->buttons[i].name, i == bound)) launcher_model_set_mouse_bind(m, b, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    end_card(1);
}

void cfg_card_zapper(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr || m->game == nullptr || m->game->zapper_offered == 0) return;
    begin_card("cfg_zapper", 2);
    ImGui::TextColored(vec(th->accent), "%s", "ZAPPER (LIGHT GUN)");
    ImGui::Spacing();
    ImGui::TextColored(vec(th->text_muted), "%s", "The mouse is the Zapper: move to aim, left-click to fire.");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    bool mouse = m->zapper_mouse;
    if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse)) launcher_model_toggle_zapper_mouse(m);
    bool crosshair = m->zapper_crosshair;
    if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &crosshair)) launcher_model_toggle_zapper_crosshair(m);
    end_card(2);
}

void draw_controller_assist_shortcuts(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr || m->game == nullptr || m->game->assist_labels == nullptr) return;
    const ZorvLauncherCGameInfo* g = m->game;
    const bool assist = g->assist_shortcuts != 0;
    ImGui::TextColored(vec(th->highlight), "%s", assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    ImGui::TextColored(vec(th->text_muted), "%s", assist ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    const int scale = g->fastforward_unit;
    if (scale > 1) fast_forward_block(m, scale);
    static const AssistBindsLook kCard = {"controller_assist_binds", false, "[ key... ]", "[ button... ]"};
    draw_assist_binds(m, th, kCard);
    if (m->capture_active && m->capture_assist) {
        ImGui::TextColored(vec(th->warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
    }
}

bool cfg_card_assist(LauncherModel* m, const LauncherTheme* th, int player) {
    if (m == nullptr || th == nullptr || m->game == nullptr || m->game->assist_count <= 0 ||
        m->game->assist_labels == nullptr) {
        return false;
    }
    begin_card("cfg_assist_binds", 3);
    if (player == 0) {
        draw_controller_assist_shortcuts(m, th);
    } else {
        ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text("Host shortcuts fire from Player 1's controller."));
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::BeginDisabled();
        draw_controller_assist_shortcuts(m, th);
        ImGui::EndDisabled();
    }
    end_card(3);
    return true;
}
