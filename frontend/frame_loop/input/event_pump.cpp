// Event pump and hot-key actions, on the emulation thread.
#include "frontend/frame_loop/input/event_pump.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "devices/input/host_input_sink.h"
#include "devices/input/host_ui_capture.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/pad_capture.h"
#include "devices/input/pads/pad_convert.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/telemetry/frame_report.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/game_run/netplay/netplay_glue.h"
#include "gpu/backend.h"
#include "platform/sdl/window_loss.h"
#include "runtime/env_switch.h"
#include "state/netplay.h"

namespace {

bool s_capture_wanted = true;
bool s_relative_applied = false;
bool s_ports_swapped = false;
bool s_ff_locked = false;
int s_fps_readout = -1;
char s_saved_title[256] = "";
bool s_menu_open = false;
bool s_menu_replays = false;  // the menu lists replays instead of save-state slots
int s_menu_slot = 0;
int s_menu_key = 0;
bool s_scanlines = false;
// The player's screenshot waits for the present that writes it: the shot count before it.
bool s_shot_awaited = false;
uint32_t s_shot_count = 0;
float s_scanline_strength = 0.5f;
double s_ff_setting = 4.0;
int s_fullscreen_mode = 1;

const FrameLoopServices& svc() { return *frame_services(); }

bool window_focused() {
    SDL_Window* w = frame_window_get();
    return !w || SDL_WindowHasInputFocus(w);
}

int replay_state() { return svc().replay_state ? svc().replay_state() : 0; }
bool rewind_open() { return svc().rewind_is_open && svc().rewind_is_open(); }
bool runtime_menu_open() { return svc().runtime_menu_is_open && svc().runtime_menu_is_open(); }
bool uses_mouse() { return svc().player_device_kind && svc().player_device_kind() == 3; }

bool savestates_unavailable() {
    return svc().savestate_title_blocked && svc().savestate_title_blocked();
}

void menu_closed_message() {
    s_menu_open = false;
    savestate_menu_sync_overlay();
    host_osd_push("Save states closed", 800);
}

void fullscreen_toggle() {
    SDL_Window* window = frame_window_get();
    const bool fullscreen = psx_window_fullscreen_record()->mode != 0 ||
                            (window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0);
    const int target = fullscreen ? 0 : s_fullscreen_mode;
    if (psx_window_fullscreen_set(window, nullptr, target) != 0) {
        host_osd_push("Fullscreen change failed", 1500);
        return;
    }
    presentation_state().window_mode = target;
    apply_present_cadence();
    log_present_cadence();
    host_osd_push(fullscreen ? "Windowed" : "Fullscreen", 1500);
}

bool is_ctrl_c(int32_t keycode, uint32_t modifiers) { return keycode == SDLK_c && (modifiers & HOST_KEY_CTRL) != 0; }

// Results of the disc tray: 0 ok, 1 no roster, 2 out of range, 3 netplay, 4 open failed.
void disc_reinsert() {
    if (!svc().disc_tray_cycle) {
        host_osd_push("Disc changes are not part of this build", 1500);
        return;
    }
    switch (svc().disc_tray_cycle(0, 2)) {
        case 0:
            host_osd_push("CD reinsert", 0);
            break;
        case 3:
            host_osd_push("Disc changes are unavailable in this game mode.", 1500);
            break;
        case 4:
            host_osd_push("The disc could not be opened", 1500);
            break;
        default:
            host_osd_push("This game has no other disc to change to", 1500);
            break;
    }
}

// A PNG of the next present in the screenshots folder, named by the wall-clock time.
void screenshot_key() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    char name[64];
    std::snprintf(name, sizeof name, "screenshot_%s_%03lld.png", stamp, millis);
    char text[96];
    const uint32_t count = present_shot_seq();
    if (present_picture_shot_request(name)) {
        std::snprintf(text, sizeof text, "Screenshot: %s", name);
        s_shot_awaited = true;
        s_shot_count = count;
    } else {
        std::snprintf(text, sizeof text, "Screenshot could not be taken");
    }
    host_osd_push(text, 1500);
}

// Once its present has run, a screenshot says where it was saved, or why it was not.
void screenshot_result() {
    if (!s_shot_awaited || present_shot_seq() == s_shot_count) return;
    s_shot_awaited = false;
    if (present_shot_ok() != 0) {
        // The on-screen line holds 255 bytes: a deep folder gives way at its start, the name stays.
        const std::string path = screenshot_last_taken();
        size_t from = path.size() <= 200 ? 0 : path.size() - 197;
        while (from > 0 && from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) ++from;
        const std::string shown = from == 0 ? path : "..." + path.substr(from);
        host_osd_push(("Screenshot saved: " + shown).c_str(), 3000);
        return;
    }
    const std::string text = "Screenshot not saved: " + screenshot_last_failure();
    host_osd_push(text.c_str(), 3000);
}

// Only the OpenGL renderer draws scanlines; the others would take the key without showing any.
void scanlines_toggle() {
    if (gr_backend() != GR_BACKEND_OPENGL) {
        host_osd_push("Scanlines need the OpenGL renderer", 1200);
        return;
    }
    psx_video_set_scanlines(s_scanlines ? 0 : 1, s_scanline_strength);
    char text[32];
    std::snprintf(text, sizeof text, "Scanlines %s", s_scanlines ? "on" : "off");
    host_osd_push(text, 1200);
}

void decide_fps_readout() {
    if (s_fps_readout < 0) {
        s_fps_readout = env_switch_on("PSX_FPS_TELEMETRY") ? 1 : 0;
    }
}

}  // namespace

extern "C" void host_window_closed(void) {
    if (svc().set_exit_origin) svc().set_exit_origin("sdl_window_close");
    if (svc().shutdown_runtime) svc().shutdown_runtime();
    std::fflush(stdout);
    std::exit(0);
}

// A closed window leaves a netplay match (0) or ends the process.
static int window_close_request() {
    if (psx_netplay_active()) {
        netplay_soft_exit("sdl_window_close");
        return 0;
    }
    host_window_closed();
}

extern "C" int drain_host_events(void) {
    // A window destroyed by another program is closed like one the player closed.
    if (sdl_window_lost()) return window_close_request();
    screenshot_result();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // A press that echoes the desktop's input layer is no input at all.
        const bool press = e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_MOUSEBUTTONDOWN;
        if (press && steam_desktop_echo_guard()) continue;
        // The local mouse takes its clicks, motion and wheel first; a consumed event is no hot key.
        if (psx_local_mouse_event(&e)) continue;
        if (psx_host_input_sink_dispatch(&e)) continue;
        switch (e.type) {
            case SDL_EVENT_QUIT:
                return window_close_request();
            case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
                if (sdl_event_gamepad_button(e) == SDL_GAMEPAD_BUTTON_MISC1 && window_focused() &&
                    svc().player_device_kind && svc().player_device_kind() == 2 && svc().player_gamepad_instance && svc().player_gamepad_instance() == int(sdl_event_gamepad_id(e))) {
                    toggle_live_pad_mode();
                }
                break;
            case SDL_EVENT_GAMEPAD_ADDED:
                if (svc().refresh_player_devices) svc().refresh_player_devices();
                break;
            case SDL_EVENT_GAMEPAD_REMOVED:
                if (svc().player_gamepad_instance && svc().player_gamepad_instance() == int(sdl_event_gamepad_id(e))) {
                    if (svc().close_player) svc().close_player();
                    if (svc().refresh_player_devices) svc().refresh_player_devices();
                }
                break;
            case SDL_EVENT_KEY_DOWN:
                if (!host_key_dispatch(sdl_event_key(e), sdl_event_scancode(e), sdl_event_mod(e), sdl_event_repeat(e))) {
                    return 0;
                }
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) present_window_exposed();
                break;
            default:
                break;
        }
    }
    return 1;
}

extern "C" int host_key_dispatch(int32_t key, int32_t scancode, uint32_t mods, int repeat) {
    auto matches = [&](int action) { return host_keymap_match_event(action, key, scancode, mods) != 0; };
    if (!repeat && window_focused() && matches(HOST_KEY_ANALOG_MODE)) {
        toggle_live_pad_mode();
        return 1;
    }
    if (!repeat && matches(HOST_KEY_MOUSE_CAPTURE)) {
        if (uses_mouse()) mouse_capture_toggle();
        return 1;
    }
    const bool menu_key = matches(HOST_KEY_OPEN_LAUNCHER) || matches(HOST_KEY_RUNTIME_MENU);
    const bool quick_key = matches(HOST_KEY_QUICK_SAVE) || matches(HOST_KEY_QUICK_LOAD);
    if (menu_key && quick_key) {
        if (!repeat) host_osd_push("Hotkey conflict: change the menu or quick-state binding in Settings", 2500);
        return 1;
    }
    if (!repeat && menu_key && !s_menu_open && !rewind_open()) {
        if (svc().runtime_menu_open && svc().runtime_menu_open()) return 1;
    }
    if (key == SDLK_ESCAPE && psx_netplay_active()) {
        netplay_soft_exit("netplay_escape");
        return 0;
    }
    if (repeat) {
        if (is_ctrl_c(key, mods)) {
            disc_reinsert();
        } else if (matches(HOST_KEY_VOLUME_UP)) {
            host_volume_adjust(5);
        } else if (matches(HOST_KEY_VOLUME_DOWN)) {
            host_volume_adjust(-5);
        }
        return 1;
    }
    if (matches(HOST_KEY_REPLAY_RECORD)) {
        if (s_menu_open || rewind_open() || runtime_menu_open()) {
            host_osd_push("Close the menu to record a replay", 1500);
        } else if (svc().replay_toggle_record) {
            svc().replay_toggle_record();
        }
    } else if (matches(HOST_KEY_REWIND)) {
        psx_local_mouse_reset();
        if (replay_state() != 0) {
            host_osd_push("Rewind is off while a replay records or plays", 1500);
        } else if (svc().rewind_toggle) {
            svc().rewind_toggle();
        }
    } else if (matches(HOST_KEY_SAVE_STATE_MENU)) {
        psx_local_mouse_reset();
        savestate_menu_toggle(key);
    } else if (matches(HOST_KEY_SWAP_CONTROLLER_PORTS)) {
        controller_port_swap_toggle();
    } else if (is_ctrl_c(key, mods)) {
        disc_reinsert();
    } else if (quick_key) {
        if (matches(HOST_KEY_QUICK_SAVE) && matches(HOST_KEY_QUICK_LOAD)) {
            host_osd_push("Quick save/load bindings conflict", 2000);
        } else {
            savestate_submit_slot(12, matches(HOST_KEY_QUICK_SAVE) ? 1 : 0);
        }
    } else if (matches(HOST_KEY_TURBO_TOGGLE)) {
        fast_forward_toggle_flip();
    } else if (matches(HOST_KEY_SCREENSHOT)) {
        screenshot_key();
    } else if (matches(HOST_KEY_CAPTURE_MARK)) {
        host_osd_push("Capture mark needs a debug-tools build", 2000);
    } else if (matches(HOST_KEY_DISPLAY_PERF)) {
        fps_telemetry_toggle();
    } else if (matches(HOST_KEY_SCANLINES)) {
        scanlines_toggle();
    } else if (matches(HOST_KEY_VOLUME_UP)) {
        host_volume_adjust(5);
    } else if (matches(HOST_KEY_VOLUME_DOWN)) {
        host_volume_adjust(-5);
    } else if (matches(HOST_KEY_FULLSCREEN)) {
        fullscreen_toggle();
    }
    return 1;
}

extern "C" void mouse_capture_sync(void) {
    SDL_Window* window = frame_window_get();
    bool wanted = false;
    if (!frame_loop_headless() && uses_mouse()) {
        wanted = s_capture_wanted && window && SDL_WindowHasInputFocus(window) && !s_menu_open && !rewind_open() &&
                 !runtime_menu_open() && !psx_host_ui_capture_active();
    }
    if (wanted != s_relative_applied && window) {
        SDL_SetWindowRelativeMouseMode(window, wanted);
        s_relative_applied = wanted;
    }
}

extern "C" void mouse_capture_set_wanted(int wanted) {
    s_capture_wanted = wanted != 0;
}

extern "C" void mouse_capture_toggle(void) {
    if (!uses_mouse()) return;
    s_capture_wanted = !s_capture_wanted;
    mouse_capture_sync();
    char label[32], text[80];
    host_keymap_label(HOST_KEY_MOUSE_CAPTURE, label, sizeof label);
    std::snprintf(text, sizeof text, s_capture_wanted ? "Mouse captured (%s releases)" : "Mouse released (%s captures)",
                  label);
    host_osd_push(text, 1500);
}

extern "C" void toggle_live_pad_mode(void) {
    const FrameLoopServices& s = svc();
    if (!s.live_pad_mode || !s.live_pad_mode(0) || replay_state() != 0) return;
    if (!s.pad_connected || !s.pad_connected(0) || s_menu_open || rewind_open() || runtime_menu_open()) return;
    if (savestate_input_guard_active()) return;
    if (s.toggle_pad_mode && s.toggle_pad_mode(0)) {
        const bool analog = s.pad_analog && s.pad_analog(0);
        host_osd_push(analog ? "Digital mode requested" : "Analog mode requested", 1500);
    } else {
        host_osd_push("Controller mode is locked by the game", 1500);
    }
}

extern "C" void controller_port_swap_toggle(void) {
    if (psx_netplay_active()) {
        host_osd_push("Port swap is unavailable during netplay", 1800);
        return;
    }
    if (svc().port_swap_refused && svc().port_swap_refused()) {
        host_osd_push("Port swap is unavailable with this input setup", 1800);
        return;
    }
    s_ports_swapped = !s_ports_swapped;
    if (svc().set_pads_swapped) svc().set_pads_swapped(s_ports_swapped ? 1 : 0);
    if (svc().savestate_input_guard_arm) svc().savestate_input_guard_arm();
    host_osd_push(s_ports_swapped ? "Controller 1 is in console port 2" : "Controller 1 is in console port 1", 1800);
}

extern "C" double manual_fast_forward_multiplier(void) {
    if (const char* v = env_switch_text("PSX_FAST_FORWARD_SPEED")) {
        if (!std::strcmp(v, "max") || !std::strcmp(v, "MAX") || !std::strcmp(v, "0")) return -1.0;
        const double n = std::atof(v);
        if (n >= 1.0 && n <= 16.0) return std::round(n * 10.0) / 10.0;
    }
    double speed = std::isfinite(s_ff_setting) ? s_ff_setting : 4.0;
    speed = speed < 1.0 ? 1.0 : (speed > 5.0 ? 5.0 : speed);
    return std::round(speed * 10.0) / 10.0;
}

extern "C" void frame_set_fast_forward_setting(double speed) { s_ff_setting = speed; }

extern "C" void fast_forward_toggle_flip(void) {
    s_ff_locked = !s_ff_locked;
    if (!s_ff_locked) {
        host_osd_push("Fast forward: off", 900);
        return;
    }
    const double m = manual_fast_forward_multiplier();
    char text[40];
    if (m < 0) {
        std::snprintf(text, sizeof text, "Fast forward: max (locked)");
    } else {
        std::snprintf(text, sizeof text, "Fast forward: %.1fx (locked)", m);
    }
    host_osd_push(text, 900);
}

extern "C" void fps_telemetry_toggle(void) {
    decide_fps_readout();
    s_fps_readout = !s_fps_readout;
    fps_telemetry_clear();
    if (!s_fps_readout) {
        if (SDL_Window* window = frame_window_get(); window && s_saved_title[0]) SDL_SetWindowTitle(window, s_saved_title);
        host_osd_set_status(nullptr);
        host_osd_push("FPS readout off", 1500);
    } else {
        host_osd_push("FPS readout on", 1500);
    }
    s_saved_title[0] = '\0';
}

extern "C" void savestate_menu_toggle(int key) {
    if (replay_state() != 0) {
        host_osd_push("Save states are off while a replay records or plays", 1500);
        return;
    }
    psx_local_mouse_reset();
    if (rewind_open()) return;
    if (s_menu_open) {
        SDL_StopTextInput();
        menu_closed_message();
    } else {
        s_menu_open = true;
        s_menu_key = key;
        savestate_menu_sync_overlay();
    }
}

extern "C" int savestate_menu_submit(int save) {
    const FrameLoopServices& s = svc();
    if (s_menu_replays) {
        if (save) {
            const bool exported = s.replay_export_slot && s.replay_export_slot(s_menu_slot);
            host_osd_push(exported ? "Replay exported to the saves/replays folder" : "Could not export replay", 0);
            return exported ? 1 : 0;
        }
        if (!s.replay_play_slot || !s.replay_play_slot(s_menu_slot)) {
            host_osd_push("Replay could not start; see its reported error", 0);
            return 0;
        }
        menu_closed_message();
        return 1;
    }
    const int result = savestate_submit_slot(s_menu_slot, save);
    if (result != 0 && s_menu_open) {
        s_menu_open = false;
        savestate_menu_sync_overlay();
    }
    return result;
}

extern "C" void savestate_menu_sync_overlay(void) {
    const FrameLoopServices& s = svc();
    const char* unavailable = nullptr;
    if (savestates_unavailable()) {
        unavailable = "SAVE STATES ARE UNAVAILABLE IN THIS GAME MODE";
    } else if (psx_netplay_active() && !psx_netplay_is_host()) {
        unavailable = "ONLY THE NETPLAY HOST CAN SAVE OR LOAD";
    }
    if (s.savestate_menu_set_unavailable) s.savestate_menu_set_unavailable(unavailable);
    if (s.savestate_menu_sync_overlay) s.savestate_menu_sync_overlay(s_menu_open ? 1 : 0, s_menu_slot);
    if (s.savestate_menu_set_replays) s.savestate_menu_set_replays(s_menu_replays ? 1 : 0);
}

extern "C" void savestate_menu_select(int slot, int replays) {
    s_menu_slot = slot;
    s_menu_replays = replays != 0;
}

extern "C" int savestate_menu_slot(void) { return s_menu_slot; }
extern "C" int savestate_menu_replays(void) { return s_menu_replays ? 1 : 0; }
extern "C" int savestate_menu_opening_key(void) { return s_menu_key; }
extern "C" void savestate_menu_forget_opening_key(void) { s_menu_key = 0; }

extern "C" void savestate_menu_close(int message) {
    if (message) {
        menu_closed_message();
        return;
    }
    s_menu_open = false;
    savestate_menu_sync_overlay();
}

extern "C" int savestate_submit_slot(int slot, int save) {
    const FrameLoopServices& s = svc();
    // Until the mod runtime's save-state policy is built, the mod set never withholds save states.
    if (savestates_unavailable()) {
        host_osd_push("Save states are unavailable in this game mode", 1800);
        return 0;
    }
    const bool netplay = psx_netplay_active() != 0;
    if (slot == 12 && netplay) {
        host_osd_push("Use the Save states menu during netplay", 1800);
        return 0;
    }
    if (netplay && !psx_netplay_is_host() && (save || (s.savestate_slot_exists && s.savestate_slot_exists(slot)))) {
        host_osd_push("Save states are host-only in netplay", 1500);
        return 0;
    }
    if (save) {
        if (netplay) return psx_netplay_request_save(slot);
        return s.savestate_request_save ? s.savestate_request_save(slot) : 0;
    }
    if (s.savestate_slot_exists && s.savestate_slot_exists(slot)) {
        if (s.savestate_input_guard_arm) s.savestate_input_guard_arm();
        if (netplay) return psx_netplay_request_load(slot);
        return s.savestate_request_load ? s.savestate_request_load(slot) : 0;
    }
    char text[32];
    if (slot == 12) {
        std::snprintf(text, sizeof text, "No quick save exists");
    } else {
        std::snprintf(text, sizeof text, "Slot %d is empty", slot + 1);
    }
    host_osd_push(text, 1200);
    return 0;
}

extern "C" int fast_forward_locked(void) { return s_ff_locked ? 1 : 0; }
extern "C" void fast_forward_set_locked(int locked) { s_ff_locked = locked != 0; }
extern "C" int controller_ports_swapped(void) { return s_ports_swapped ? 1 : 0; }
extern "C" int savestate_menu_is_open(void) { return s_menu_open ? 1 : 0; }
extern "C" int fps_telemetry_enabled(void) {
    decide_fps_readout();
    return s_fps_readout;
}

extern "C" void fps_telemetry_remember_title(void) {
    SDL_Window* window = frame_window_get();
    if (window && !s_saved_title[0]) std::snprintf(s_saved_title, sizeof s_saved_title, "%s", SDL_GetWindowTitle(window));
}

extern "C" const char* fps_telemetry_saved_title(void) { return s_saved_title; }
extern "C" int scanlines_on(void) { return s_scanlines ? 1 : 0; }
extern "C" float scanline_strength(void) { return s_scanline_strength; }

extern "C" void psx_video_set_scanlines(int on, float strength) {
    s_scanlines = on != 0;
    if (strength >= 0.0f && strength <= 1.0f) s_scanline_strength = strength;
    if (svc().set_scanlines) svc().set_scanlines(s_scanlines ? 1 : 0, s_scanline_strength);
}

extern "C" int psx_video_get_scanlines(float* strength) {
    if (strength) *strength = s_scanline_strength;
    return s_scanlines ? 1 : 0;
}

extern "C" void frame_set_fullscreen_mode(int mode) { s_fullscreen_mode = mode < 2 ? 1 : 2; }

extern "C" void event_pump_reset(void) {
    s_capture_wanted = true;
    s_relative_applied = false;
    s_ports_swapped = false;
    s_ff_locked = false;
    s_fps_readout = -1;
    s_saved_title[0] = '\0';
    s_menu_open = false;
    s_menu_replays = false;
    s_menu_slot = 0;
    s_menu_key = 0;
    s_scanlines = false;
    s_shot_awaited = false;
    s_shot_count = 0;
    s_scanline_strength = 0.5f;
    s_ff_setting = 4.0;
    s_fullscreen_mode = 1;
    psx_window_fullscreen_reset();
}
