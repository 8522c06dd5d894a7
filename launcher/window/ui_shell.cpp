// Launcher frame loop: GUI set-up, one iteration per frame (events, PLAY hand-shake, drawing,
// automation, present) and the tear-down with the loop's result.
#include "launcher/window/ui_shell.h"

#include <SDL.h>
#include <imgui.h>

#include <bitset>
#include <cstddef>
#include <vector>

#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include "launcher/artwork/cover_toolbar.h"
#include "launcher/window/boot_timing.h"
#include "launcher/setup/launch_commit.h"
#include "launcher/window/launcher_automation.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/snes_gamepad_map.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/window/launcher_gl.h"
#include "launcher/model/launcher_model.h"
#include "launcher/moderation/moderation_list.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/prep_job.h"
#include "launcher/setup_wizard/setup_wizard.h"
#include "launcher/window/ui_assets.h"
#include "launcher/card_manager/card_manager.h"
#include "launcher/window/ui_input.h"
#include "launcher/window/ui_screen.h"
#include "runtime/env_switch.h"

namespace {

// ImGui 1.86's SDL back end polls the pointer only while the window has focus; newer back ends take
// the position and the buttons from the events, which is what lets injected clicks and drags land.
// The last event position (window units) and whether the left button is held are kept and handed to
// the GUI every frame.
ImVec2 s_event_mouse;
bool s_event_mouse_seen = false;
bool s_event_left_held = false;

void note_mouse(const SDL_Event& e) {
    if (e.type == SDL_MOUSEMOTION) {
        s_event_mouse = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        s_event_mouse_seen = true;
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        s_event_mouse = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        s_event_mouse_seen = true;
        if (e.button.button == SDL_BUTTON_LEFT) s_event_left_held = e.type == SDL_MOUSEBUTTONDOWN;
    }
}

// Routes one event through the captures to the GUI.
void route(LauncherPlatform* p, LauncherModel* m, SDL_Event& e) {
    if (!launcher_input_route(p, m, &e)) return;
    ImGui_ImplSDL2_ProcessEvent(&e);
    note_mouse(e);
}

// ImGui 1.86 reads whether a key is down once a frame, so a press and its release routed in one
// frame would cancel out. A key's second change in a frame therefore waits, with every event after
// it, for the next frame; the events keep their order.
std::vector<SDL_Event> s_next_frame_events;

bool key_change(const SDL_Event& e) { return e.type == SDL_KEYUP || (e.type == SDL_KEYDOWN && e.key.repeat == 0); }

// Routes this frame's events: those held back from the last frame, then the queue's (waiting up to
// `wait_ms` for one when none is held back). True when there was any.
bool route_frame_events(LauncherPlatform* p, LauncherModel* m, int wait_ms) {
    std::vector<SDL_Event> events;
    events.swap(s_next_frame_events);
    SDL_Event event;
    if (events.empty() && SDL_WaitEventTimeout(&event, wait_ms) != 0) events.push_back(event);
    if (events.empty()) return false;
    while (SDL_PollEvent(&event) != 0) events.push_back(event);
    std::bitset<SDL_NUM_SCANCODES> changed;
    for (size_t i = 0; i < events.size(); ++i) {
        SDL_Event& e = events[i];
        if (key_change(e)) {
            const size_t code = static_cast<size_t>(e.key.keysym.scancode);
            if (code < changed.size() && changed[code]) {
                s_next_frame_events.assign(events.begin() + static_cast<std::ptrdiff_t>(i), events.end());
                break;
            }
            if (code < changed.size()) changed[code] = true;
        }
        route(p, m, e);
    }
    return true;
}

void render(LauncherPlatform* p, const LauncherTheme* th) {
    glViewport(0, 0, p->pixel_width, p->pixel_height);
    glClearColor(th->bg.r, th->bg.g, th->bg.b, th->bg.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

constexpr int kFrameWaitMs = 16;
constexpr int kIdleFrameWaitMs = 250;
constexpr int kQuietFramesBeforeIdle = 60;

}  // namespace

extern "C" const char* launcher_backend_name(void) { return "Dear ImGui"; }

extern "C" int launcher_backend_run(LauncherPlatform* p, LauncherModel* m, const LauncherTheme* th) {
    if (p == nullptr || p->window == nullptr || m == nullptr || th == nullptr) return 2;
    LaunchCommitState commit;
    launcher_boot_timing_mark("vui:backend_run:begin");
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    const char* nav_always = env_switch_value("ZUZ_NAV_ALWAYS");
    const bool nav_cursor_always = nav_always != nullptr && nav_always[0] == '1';
    g_th = th;
    ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    launcher_boot_timing_mark("vui:imgui_gl_ready");
    shell_textures_load(m);
    launcher_boot_timing_mark("vui:textures_loaded");
    launcher_debug_init();
    char* base = SDL_GetBasePath();
    zorv_moderation_load(base);
    SDL_free(base);
    s_event_mouse_seen = false;
    s_event_left_held = false;
    s_next_frame_events.clear();
    launcher_mod_binding_capture_reset();
    launcher_input_reset();
    cover_toolbar_reset();
    const long long smoke_frames = env_switch_int("ZUZ_SMOKE_FRAMES", 0);

    float font_scale = 0.0f;
    long long frame = 0;
    int quiet_frames = 0;  // frames in a row without an event
    bool ended = false;
    LauncherGamepadInfo pads[8]{};  // the last polled list, for the launch preparation
    int pad_count = 0;
    while (!ended && ((m->exit_request == 0 && !p->quit_requested) || commit.busy || m->job_busy)) {
        if (commit.busy && launch_commit_complete(&commit, m, p->quit_requested)) break;
        if (smoke_frames >= 1 && frame == smoke_frames) {
            if (commit.busy) {
                commit.closing_when_finished = true;
            } else {
                p->quit_requested = true;
                if (!m->job_busy) break;
            }
        }
        // Nothing to do for a second (no input, no job, no script, nothing held or edited): the
        // window is drawn a few times a second instead of at the display's rate.
        const bool settled = quiet_frames >= kQuietFramesBeforeIdle && !commit.busy && !m->job_busy &&
                             launcher_debug_active() == 0 && !ImGui::IsAnyItemActive() && !ImGui::IsAnyMouseDown();
        if (route_frame_events(p, m, settled ? kIdleFrameWaitMs : kFrameWaitMs)) {
            quiet_frames = 0;
        } else {
            ++quiet_frames;
        }
        // The card-close check, pad polling and the card file choice wait while a commit runs.
        if (!commit.busy && p->quit_requested && card_manager_ui::intercept_close()) p->quit_requested = false;
        launcher_platform_refresh_metrics(p);
        if (p->ui_scale != font_scale) {
            const bool first = font_scale == 0.0f;
            font_scale = p->ui_scale;
            apply_scale(font_scale);
            if (first) launcher_boot_timing_mark("vui:fonts_built");
        }
        if (!commit.busy) {
            pad_count = launcher_input_poll(pads, 8, m->game != nullptr ? m->game->gyro_offered : 0);
            launcher_binds_sync_psx_pad_sources(m, pads, pad_count);
            launcher_binds_hydrate_snes_pad_names(m, pads, pad_count);
            launcher_input_capture_poll(m, pads, pad_count);
        }
        ImGui_ImplOpenGL3_NewFrame();
        launcher_input_nav_update(m);
        if (launcher_model_launch_due(m) != 0) launcher_model_launch_finish(m, launch_play_now(m));
        ImGui_ImplSDL2_NewFrame();
        launcher_pad_nav_filter();
        if (s_event_mouse_seen) io.MousePos = s_event_mouse;  // already in logical units
        if (s_event_left_held) io.MouseDown[0] = true;
        if (nav_cursor_always) io.NavVisible = true;
        ImGui::NewFrame();
        if (commit.busy) {
            draw_launch_commit_window(&commit, th, p->quit_requested);
        } else if (m->job_busy) {
            draw_setup_wizard_modal(m, th);
        } else {
            draw_ui(m, th, static_cast<float>(p->logical_width));
            card_manager_ui::draw(m);
        }
        ImGui::Render();
        if (!commit.busy && m->exit_request == 0 && !p->quit_requested && m->image_path[0] != '\0' && !m->job_busy &&
            !m->setup_open && m->view != 3 && m->view != 7 && m->view != 8 && m->view != 9 && !ImGui::IsAnyItemActive() &&
            !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
            launch_commit_prepare_in_background(&commit, m);
        }
        if (commit.start_pending) {
            if (p->quit_requested) commit.closing_when_finished = true;
            commit.start();
        }
        render(p, th);
        if (commit.busy) {
            if (launcher_debug_step_pending(p) != 0) commit.closing_when_finished = true;
        } else if (m->job_busy) {
            if (launcher_debug_step_pending(p) != 0) p->quit_requested = true;
        } else {
            launcher_debug_step(p, m);
        }
        launcher_model_start_pending_mod_import(m);
        launcher_platform_present(p);
        if (!commit.busy) card_manager_ui::consume_pending_choice(m);
        if (card_manager_ui::take_quit_request()) p->quit_requested = true;
        if (frame == 0) launcher_boot_timing_mark("vui:first_swap");
        ++frame;
    }

    launcher_boot_timing_mark("vui:action_requested");
    card_manager_ui::shutdown();
    launcher_input_shutdown();
    launcher_boot_timing_mark("vui:input_closed");
    shell_textures_free();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    launcher_boot_timing_mark("vui:backend_closed");
    g_th = nullptr;

    // Closing the launcher of a running game always resumes it with the current selection; a
    // failed commit only leaves its reason in the mod status.
    if (p->quit_requested && m->exit_request == 0 && m->game != nullptr && m->game->game_running != 0) {
        mod_commit_launch(m);
        m->exit_request = 1;
    }

    if (m->job_busy) {
        m->exit_request = 0;
        return 0;
    }
    if (m->exit_request == 0) m->exit_request = 2;
    if (m->exit_request == 1 || m->exit_request == 3) launcher_binds_prepare_psx_launch(m, pads, pad_count);
    return m->exit_request;
}
