// Launcher input routing and binding capture: mouse units, window close, the mod binding capture,
// the model's key, pad, hotkey and assist captures, and gamepad navigation.
#include "launcher/window/ui_input.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/bindings/assist_keys.h"
#include "launcher/bindings/sibling_binds.h"
#include "launcher/model/controller_ops.h"
#include "launcher/setup/launch_commit.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/views/ui_hotkeys.h"
#include "launcher/window/views/ui_views.h"
#include "runtime/env_switch.h"

namespace {

constexpr int kAxisThreshold = 20000;
constexpr int kGamepadSource = 2;
// SDL d-pad buttons up, down, left, right: what "psx" pad targets 0..3 expect.
constexpr int kExpect[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                            SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};

ModBindingCapture s_mod_capture;
LauncherGamepadInfo s_pads[8];
int s_pad_count = 0;
bool s_nav_armed = false;
bool s_nav_on = false;
bool s_lock_pending = false;
bool s_nav_locked[ImGuiNavInput_COUNT];

bool console_is(const LauncherModel* m, const char* id) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, id) == 0;
}

bool needs_assigned_pad(const LauncherModel* m) {
    return console_is(m, "psx") || console_is(m, "n64") || console_is(m, "gba");
}

// The capture's gamepad: the polled pad whose identifier equals the gamepad player's stored one;
// -1 when none. `any` is set when the console accepts a pad of any instance instead.
int64_t chosen_pad(const LauncherModel* m, bool* any) {
    const int p = launcher_model_player_tab(m);
    *any = false;
    if (m->settings.source[p] == kGamepadSource && m->settings.gamepad_guid[p][0] != '\0') {
        for (int i = 0; i < s_pad_count; ++i) {
            if (std::strcmp(s_pads[i].guid, m->settings.gamepad_guid[p]) == 0) return s_pads[i].id;
        }
    }
    *any = !needs_assigned_pad(m);
    return -1;
}

void finish(LauncherModel* m) {
    if (m->map_all) {
        launcher_model_map_all_advance(m);
    } else {
        launcher_model_cancel_capture(m);
    }
}

void bind_pad(LauncherModel* m, int code) {
    launcher_model_set_captured_pad(m, code);
    finish(m);
}

// An assist capture the model accepts also stores the key in the hotkey file at once.
void bind_key(LauncherModel* m, int scancode) {
    const bool assist = m->capture_active && !m->capture_pad && m->capture_assist;
    const int action = m->capture_button;
    launcher_model_set_captured_key(m, scancode);
    const int slots = int(sizeof m->settings.assist_keys / sizeof m->settings.assist_keys[0]);
    if (assist && action >= 0 && action < slots && m->settings.assist_keys[action] == scancode) {
        launcher_binds_set_assist_key(m, action, scancode);
    }
    finish(m);
}

int axis_code(int axis, int value) { return 100 + 2 * axis + (value > 0 ? 1 : 0); }

// A capture whose control was not drawn in the last frame (its page or card closed) ends here, and
// the event goes on to the GUI.
bool mod_capture(const SDL_Event& e) {
    ModBindingCapture& c = s_mod_capture;
    if (ImGui::GetCurrentContext() != nullptr && ImGui::GetFrameCount() - c.drawn_frame > 1) {
        launcher_mod_binding_capture_reset();
        return false;
    }
    switch (e.type) {
    case SDL_KEYDOWN:
        if (e.key.repeat != 0) return false;
        if (e.key.keysym.sym == SDLK_ESCAPE) {
            launcher_mod_binding_capture_reset();
        } else if (e.key.keysym.scancode >= 1 && e.key.keysym.scancode <= 511) {
            std::snprintf(c.text, sizeof c.text, "key:%d", static_cast<int>(e.key.keysym.scancode));
        }
        return true;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button >= 1 && e.button.button <= 5) std::snprintf(c.text, sizeof c.text, "mouse:%d", e.button.button);
        return true;
    case SDL_MOUSEWHEEL:
        if (c.wheel_allowed && e.wheel.y != 0) {
            const int amount = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            std::snprintf(c.text, sizeof c.text, "%s", amount > 0 ? "wheel:up" : "wheel:down");
        }
        return true;
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONUP:
        return true;
    default:
        return false;
    }
}

bool is_pad_event(const SDL_Event& e) {
    return e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP || e.type == SDL_CONTROLLERAXISMOTION;
}

uint32_t pad_of(const SDL_Event& e) {
    return static_cast<uint32_t>(e.type == SDL_CONTROLLERAXISMOTION ? e.caxis.which : e.cbutton.which);
}

bool is_trigger_or_stick(int axis) { return axis >= 0 && axis < SDL_CONTROLLER_AXIS_MAX; }

// Rows 10 to 15 of the capture table: a gamepad event during a pad capture.
void pad_capture(LauncherModel* m, const SDL_Event& e) {
    const bool button_down = e.type == SDL_CONTROLLERBUTTONDOWN;
    const bool axis = e.type == SDL_CONTROLLERAXISMOTION;
    if (m->capture_assist) {
        if (axis && is_trigger_or_stick(e.caxis.axis) && std::abs(static_cast<int>(e.caxis.value)) >= kAxisThreshold) {
            launcher_model_set_captured_pad(m, axis_code(e.caxis.axis, e.caxis.value));
            launcher_model_cancel_capture(m);
        } else if (button_down) {
            const uint32_t mask = launcher_input_gamepad_button_mask(pad_of(e)) | (1u << e.cbutton.button);
            if ((mask & (mask - 1)) != 0) {
                launcher_model_set_captured_pad(m, 1000 + static_cast<int>(mask));
                launcher_model_cancel_capture(m);
            } else if (std::strcmp(settings_pad_button_label(e.cbutton.button), "select") != 0) {
                launcher_model_set_captured_pad(
                    m, launcher_model_assist_pad_button_capture_binding(m, m->capture_button, e.cbutton.button));
                launcher_model_cancel_capture(m);
            }
        }
        return;
    }
    bool any = false;
    const int64_t pad = chosen_pad(m, &any);
    if (!any && (pad < 0 || pad_of(e) != static_cast<uint32_t>(pad))) return;
    if (m->capture_fresh) {
        if (launcher_input_gamepad_at_rest(pad_of(e))) m->capture_fresh = false;
        return;
    }
    const bool psx = console_is(m, "psx");
    const int target = m->capture_button;
    if (axis && std::abs(static_cast<int>(e.caxis.value)) >= kAxisThreshold) {
        if (psx && (target < 16 || target > 23) && e.caxis.axis <= SDL_CONTROLLER_AXIS_RIGHTY) return;
        bind_pad(m, axis_code(e.caxis.axis, e.caxis.value));
    } else if (button_down) {
        const int b = e.cbutton.button;
        if (psx && target >= 0 && target <= 3 && b != kExpect[target]) return;
        if (psx && (target < 0 || target > 3) && b >= SDL_CONTROLLER_BUTTON_DPAD_UP && b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
            return;
        }
        bind_pad(m, b + 1);
    }
}

// The model's captures consume every event (the capture table, first matching row wins).
void model_capture(LauncherModel* m, const SDL_Event& e) {
    const bool key_down = e.type == SDL_KEYDOWN;
    if (key_down && e.key.keysym.sym == SDLK_ESCAPE) {
        launcher_model_cancel_capture(m);
        launcher_model_cancel_hk_capture(m);
        launcher_model_cancel_camera_capture(m);
        return;
    }
    const bool backspace = key_down && e.key.keysym.sym == SDLK_BACKSPACE && e.key.repeat == 0;
    if (m->camera_capture) {
        // A key binds the camera control, Backspace unbinds it (a held one binds Backspace).
        if (key_down) {
            launcher_binds_set_camera(m, m->camera_index, backspace ? 0 : int(e.key.keysym.scancode));
            launcher_model_cancel_camera_capture(m);
        }
        return;
    }
    if (m->hotkey_capture && !m->capture_active) {
        if (backspace) {
            launcher_binds_set_hotkey_slot(m, m->hotkey_index, launcher_hotkey_capture_slot(), 0, 0);
            launcher_model_cancel_hk_capture(m);
        } else if (key_down && !(e.key.keysym.scancode >= SDL_SCANCODE_LCTRL && e.key.keysym.scancode <= SDL_SCANCODE_RGUI)) {
            launcher_binds_set_hotkey_slot(m, m->hotkey_index, launcher_hotkey_capture_slot(), e.key.keysym.sym,
                                           e.key.keysym.mod);
            launcher_model_cancel_hk_capture(m);
        }
        return;
    }
    if (!m->capture_active) return;
    if (backspace) {
        if (m->capture_pad) {
            bind_pad(m, 0);
        } else {
            bind_key(m, 0);  // the model clears the assist key or the action's key slot alike
        }
        return;
    }
    if (m->capture_pad) {
        if (is_pad_event(e)) pad_capture(m, e);
        return;
    }
    // The PlayStation layout keeps two keys per action, either of which may be a mouse button.
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button >= 1 && e.button.button <= 5 && console_is(m, "psx") &&
        m->capture_mouse_ok) {
        bind_key(m, 512 + e.button.button);
        return;
    }
    if (key_down && e.key.repeat != 0 && m->map_all) return;
    if (key_down) bind_key(m, e.key.keysym.scancode);
}

void trace_key(const LauncherPlatform* p, const SDL_Event& e) {
    const char* trace = env_switch_value("RI1D482_SETTINGS_ACTIONS_TRACE");
    if (trace == nullptr || std::strcmp(trace, "0") == 0) return;
    const uint32_t owned = p->window != nullptr ? SDL_GetWindowID(p->window) : 0;
    std::fprintf(stderr,
                 "[ri1d482-trace] receive type=%u key=%d scancode=%d window=%u owned_window=%u window_match=%d "
                 "backend_called=%d\n",
                 e.type, static_cast<int>(e.key.keysym.sym), static_cast<int>(e.key.keysym.scancode), e.key.windowID,
                 owned, e.key.windowID == owned ? 1 : 0, 1);
}

void to_logical(const LauncherPlatform* p, SDL_Event* e) {
    const float d = p->window_scale;
    if (d <= 0.0f || d == 1.0f) return;
    const auto scale = [d](Sint32 v) { return static_cast<Sint32>(static_cast<float>(v) / d); };
    if (e->type == SDL_MOUSEMOTION) {
        e->motion.x = scale(e->motion.x);
        e->motion.y = scale(e->motion.y);
        e->motion.xrel = scale(e->motion.xrel);
        e->motion.yrel = scale(e->motion.yrel);
    } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
        e->button.x = scale(e->button.x);
        e->button.y = scale(e->button.y);
    } else if (e->type == SDL_MOUSEWHEEL) {
        e->wheel.mouseX = scale(e->wheel.mouseX);
        e->wheel.mouseY = scale(e->wheel.mouseY);
    }
}

bool commit_busy() {
    const LaunchCommitState* s = launch_commit_state();
    return s != nullptr && s->busy;
}

bool any_capture(const LauncherModel* m) {
    return m->capture_active || m->hotkey_capture || m->camera_capture || s_mod_capture.active;
}

}  // namespace

ModBindingCapture* launcher_mod_binding_capture() { return &s_mod_capture; }

void launcher_mod_binding_capture_reset() { s_mod_capture = ModBindingCapture{}; }

bool launcher_input_route(LauncherPlatform* p, LauncherModel* m, SDL_Event* event) {
    SDL_Event& e = *event;
    to_logical(p, event);
    const bool close = e.type == SDL_QUIT ||
                       (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                        (p->window == nullptr || e.window.windowID == SDL_GetWindowID(p->window)));
    if (commit_busy()) {
        // The commit job finishes first; the GUI shows the preparation window meanwhile.
        if (close) launch_commit_state()->closing_when_finished = true;
        return true;
    }
    if (close) p->quit_requested = true;
    if (s_mod_capture.active && mod_capture(e)) return false;
    if (m->capture_active || m->hotkey_capture || m->camera_capture) {
        model_capture(m, e);
        return false;
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_JOYBUTTONDOWN) s_nav_armed = true;
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) trace_key(p, e);
    return true;
}

void launcher_input_capture_poll(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    s_pad_count = pads != nullptr && count > 0 ? (count < 8 ? count : 8) : 0;
    if (s_pad_count > 0) std::memcpy(s_pads, pads, sizeof(LauncherGamepadInfo) * static_cast<size_t>(s_pad_count));
    if (m == nullptr || commit_busy() || !m->capture_active || !m->capture_pad || m->capture_assist) return;
    bool any = false;
    const int64_t pad = chosen_pad(m, &any);
    if (pad < 0) return;
    const uint32_t id = static_cast<uint32_t>(pad);
    if (m->capture_fresh) {
        if (launcher_input_gamepad_at_rest(id)) m->capture_fresh = false;
        return;
    }
    const int target = m->capture_button;
    if (console_is(m, "psx") && target >= 0 && target <= 3 &&
        (launcher_input_gamepad_button_mask(id) & (1u << kExpect[target])) != 0) {
        bind_pad(m, kExpect[target] + 1);
    }
}

int launcher_input_polled_pads(const LauncherGamepadInfo** pads) {
    *pads = s_pads;
    return s_pad_count;
}

void launcher_input_nav_update(LauncherModel* m) {
    const bool on = !commit_busy() && !any_capture(m) && s_nav_armed;
    ImGuiIO& io = ImGui::GetIO();
    if (on) {
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    } else {
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    }
    if (on && !s_nav_on) s_lock_pending = true;
    s_nav_on = on;
}

void launcher_pad_nav_lock_held_keys() {
    const ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < ImGuiNavInput_COUNT; ++i) s_nav_locked[i] = io.NavInputs[i] > 0.0f;
}

void launcher_pad_nav_filter() {
    if (s_lock_pending) {
        launcher_pad_nav_lock_held_keys();
        s_lock_pending = false;
    }
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < ImGuiNavInput_COUNT; ++i) {
        if (!s_nav_locked[i]) continue;
        if (io.NavInputs[i] > 0.0f) {
            io.NavInputs[i] = 0.0f;
        } else {
            s_nav_locked[i] = false;
        }
    }
}

void launcher_input_reset() {
    s_pad_count = 0;
    s_nav_armed = s_nav_on = s_lock_pending = false;
    for (bool& locked : s_nav_locked) locked = false;
}
