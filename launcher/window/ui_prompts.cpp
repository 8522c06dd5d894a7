// Modal prompts: each raised model flag opens its centred modal; the buttons call the model.
#include "launcher/window/ui_prompts.h"

#include <imgui.h>

#include "launcher/model/bios_prompts.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/setup/prep_job.h"
#include "launcher/setup_wizard/setup_wizard.h"
#include "launcher/window/ui_browser.h"

namespace {

constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Opens the popup while the flag is raised; true while it is to be drawn.
bool begin(const char* title, bool raised) {
    if (raised && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    // Every frame: 1.86 sizes an auto-resizing modal only after its first frame.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    return ImGui::BeginPopupModal(title, nullptr, kModal);
}

void wrapped(float width, const char* text) {
    ImGui::PushTextWrapPos(width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
}

void spacer(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

// The built-in browser outside the setup wizard: 720 wide, centred, reopened every frame.
void builtin_picker_modal(const LauncherModel* m, const LauncherTheme* th) {
    const bool shown = g_builtin_picker.open && !g_builtin_picker.in_wizard;
    if (shown && !ImGui::IsPopupOpen("##builtin_picker_modal")) ImGui::OpenPopup("##builtin_picker_modal");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(720.0f, 0.0f), ImGuiCond_Always);
    if (!ImGui::BeginPopupModal("##builtin_picker_modal", nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    draw_builtin_rom_picker_contents(m, th, true);
    ImGui::EndPopup();
}

bool can_generate(const LauncherModel* m) {
    const bool preparation = m->game != nullptr && m->game->prepare_disc != nullptr;
    return m->image_path[0] != '\0' && preparation;
}

void generate_tooltip(const LauncherModel* m) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    const bool preparation = m->game != nullptr && m->game->prepare_disc != nullptr;
    ImGui::SetTooltip("%s", preparation ? "Select a disc image first"
                                        : "Generate is unavailable (project/SDK not found).\nLaunch from Hollin "
                                          "Launcher, or run the game from its source tree (src/current).");
}

// The shared body of the two BIOS prompts.
void bios_prompt(LauncherModel* m, const LauncherTheme* th, bool play, bool* raised) {
    const bool openbios = launcher_model_bundled_bios_offered(m) != 0;
    const bool prepare = launcher_model_bios_prepare_available(m) != 0;
    const float wrap = play ? 440.0f : 420.0f;
    if (prepare) {
        wrapped(wrap, launcher_model_bios_prepare_note(m));
    } else if (play) {
        wrapped(wrap, openbios ? "The selected retail BIOS is not compiled into this build. Generate & rebuild with it "
                                 "(same disc and toolchain), switch to OpenBIOS to Play without rebuilding, or cancel "
                                 "and keep the current selection."
                               : "The selected retail BIOS is not compiled into this build. Generate & rebuild with it "
                                 "(same disc and toolchain), or cancel and keep the current selection.");
    } else {
        wrapped(wrap, openbios ? "This retail BIOS is not compiled into the current build yet. Generate & rebuild will "
                                 "emit its BIOS C and rebuild the game binary with your current disc and toolchain. "
                                 "OpenBIOS switches never need this \xe2\x80\x94 use Use OpenBIOS instead."
                               : "This retail BIOS is not compiled into the current build yet. Generate & rebuild will "
                                 "emit its BIOS C and rebuild the game binary with your current disc and toolchain.");
    }
    spacer(8.0f);
    const char* chosen = play ? m->settings.bios_path : m->bios_pending_path;
    const char* caption = play ? "Current selection:" : "Selected:";
    ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text_muted));
    if (chosen[0] == '\0') {
        ImGui::Text("%s OpenBIOS", caption);
    } else {
        ImGui::TextUnformatted(caption);
        wrapped(wrap, chosen);
    }
    ImGui::PopStyleColor();
    if (m->bios_status_text[0] != '\0' && m->bios_rejected) {
        spacer(6.0f);
        ImGui::TextColored(vec(th->warn), "%s", m->bios_status_text);
    }
    spacer(12.0f);
    if (prepare) {
        if (ImGui::Button(launcher_model_bios_prepare_button(m), ImVec2(200.0f, 32.0f))) {
            play ? launcher_model_bios_play_generate(m) : launcher_model_bios_confirm_accept(m);
        }
    } else {
        ImGui::BeginDisabled(!can_generate(m));
        if (ImGui::Button("Generate & rebuild\xe2\x80\xa6", ImVec2(200.0f, 32.0f))) {
            play ? launcher_model_bios_play_generate(m) : launcher_model_bios_confirm_accept(m);
        }
        ImGui::EndDisabled();
        if (!can_generate(m)) generate_tooltip(m);
    }
    if (openbios) {
        ImGui::SameLine();
        if (ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 32.0f))) {
            if (play) {
                launcher_model_bios_play_use_openbios(m);
            } else {
                launcher_model_bios_confirm_cancel(m);
                launcher_model_request_bios_path(m, "");
            }
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100.0f, 32.0f))) {
        play ? launcher_model_bios_play_cancel(m) : launcher_model_bios_confirm_cancel(m);
    }
    if (!*raised) ImGui::CloseCurrentPopup();
}

// A rebuild's confirmation: the text, a warning and, when not empty, a note below it.
void rebuild_prompt(const char* title, bool* raised, const char* text, const char* warning, const char* note,
                    const char* accept, float accept_width, LauncherModel* m, const LauncherTheme* th,
                    void (*on_accept)(LauncherModel*), void (*on_cancel)(LauncherModel*)) {
    if (!begin(title, *raised)) return;
    wrapped(460.0f, text);
    spacer(8.0f);
    ImGui::PushTextWrapPos(460.0f);
    ImGui::TextColored(vec(th->warn), "%s", warning);
    if (note[0] != '\0') {
        spacer(6.0f);
        ImGui::TextColored(vec(th->text_muted), "%s", note);
    }
    ImGui::PopTextWrapPos();
    spacer(12.0f);
    if (ImGui::Button(accept, ImVec2(accept_width, 32.0f))) on_accept(m);
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100.0f, 32.0f))) on_cancel(m);
    if (!*raised) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void choice_prompt(const char* title, bool raised, const char* text, const char* cancel, float cancel_width,
                   void (*on_cancel)(LauncherModel*), const char* accept, float accept_width,
                   void (*on_accept)(LauncherModel*), LauncherModel* m) {
    if (!begin(title, raised)) return;
    ImGui::TextWrapped("%s", text);
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text(cancel), ImVec2(cancel_width, 0.0f))) {
        on_cancel(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text(accept), ImVec2(accept_width, 0.0f))) {
        on_accept(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

void draw_prompts(LauncherModel* m, const LauncherTheme* th) {
    draw_setup_wizard_modal(m, th);
    if (begin("Switch BIOS?", m->bios_confirm_pending)) {
        bios_prompt(m, th, false, &m->bios_confirm_pending);
        ImGui::EndPopup();
    }
    if (begin("BIOS not ready to Play", m->bios_play_prompt)) {
        bios_prompt(m, th, true, &m->bios_play_prompt);
        ImGui::EndPopup();
    }
    rebuild_prompt("Optimize FMV Playback?", &m->pgo_prompt,
                   "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
                   "\xe2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
                   "generated C is reused; the setup wizard is not run.",
                   "Expect several minutes. Keep this launcher open until training finishes, then the optimized binary "
                   "relaunches.",
                   launcher_model_netplay_offered(m) != 0
                       ? "Each peer may run this independently for rollback netplay. Digests must still match."
                       : "",
                   "Start training", 160.0f, m, th, launcher_model_pgo_confirm_accept, launcher_model_pgo_confirm_cancel);
    rebuild_prompt("Apply FMV Timing Opt?", &m->fmv_timing_prompt,
                   "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. "
                   "It does not disable load-delay and does not run PGO training.",
                   "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
                   "Both peers need the same load_charge_batch setting for matching rollback digests.",
                   "Generate & rebuild", 180.0f, m, th, launcher_model_fmv_timing_confirm_accept,
                   launcher_model_fmv_timing_confirm_cancel);
    builtin_picker_modal(m, th);
    choice_prompt("Skip the launcher on boot?", m->skip_prompt,
                  "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" to bring it "
                  "back.",
                  "Cancel", 120.0f, launcher_model_skip_cancel, "Skip on Boot", 140.0f, launcher_model_skip_confirm, m);
    draw_netplay_prompts(m, th);
    choice_prompt("Restore default settings?", m->restore_defaults_prompt,
                  "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
                  "states are not changed.",
                  "Cancel", 120.0f, launcher_model_cancel_restore_defaults, "Restore Defaults", 150.0f,
                  launcher_model_restore_defaults, m);
}
