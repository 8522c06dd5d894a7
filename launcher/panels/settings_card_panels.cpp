// Settings-card panels: a bordered child window around each settings page's card body.
#include "launcher/panels/settings_card_panels.h"

#include <imgui.h>

#include "launcher/model/bios_prompts.h"
#include "launcher/model/cartridge_features.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"
#include "launcher/settings_pages/audio_page.h"
#include "launcher/settings_pages/display_page.h"
#include "launcher/settings_pages/system_page.h"
#include "launcher/window/ui_widgets.h"

namespace {

bool s_two_columns = true;

// A card that grows follows its content; otherwise it fills the room the page gives it and neither
// shows a scroll bar nor scrolls with the wheel.
void card(const char* child, bool grows, LauncherModel* m, const LauncherTheme* th,
          void (*body)(LauncherModel*, const LauncherTheme*)) {
    if (grows) {
        const unsigned key = begin_fit_child(child, 0.0f, true, 0);
        body(m, th);
        end_fit_child(key);
        return;
    }
    ImGui::BeginChild(child, ImVec2(0.0f, 0.0f), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    body(m, th);
    ImGui::EndChild();
}

}  // namespace

void settings_cards_set_two_columns(bool two_columns) { s_two_columns = two_columns; }

bool video_panel_grows(const LauncherModel* m) { return video_card_grows(m) || !s_two_columns; }

bool audio_panel_grows(const LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m != nullptr ? m->game : nullptr;
    const bool offered = g != nullptr && (g->spu_hq_offered != 0 || g->language_count > 0 || g->audio_list_count > 0);
    return offered || !s_two_columns;
}

void panel_video_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    card("disp", video_panel_grows(m), m, th, draw_display_controls);
}

void panel_audio_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    card("audio", audio_panel_grows(m), m, th, draw_audio_controls);
}

void panel_input_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    card("input", true, m, th, draw_input_controls);
}

void panel_system_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    card("system", true, m, th, draw_system_controls);
}

bool avail_identity(const LauncherModel* m) { return m != nullptr && m->game != nullptr && m->game->identity_offered != 0; }

bool avail_input(const LauncherModel* m) {
    return m != nullptr && (launcher_model_multitap_available(m) != 0 ||
                            launcher_model_multitap_analog_available(m) != 0 ||
                            launcher_model_virtual_stylus_available(m) != 0);
}

bool avail_system(const LauncherModel* m) { return m != nullptr && launcher_model_bios_applies(m) != 0; }

bool avail_solar(const LauncherModel* m) { return m != nullptr && m->game != nullptr && m->game->solar_offered != 0; }
