// Local mouse policy, host side: the global policy, the snapshot it reads, and SDL's events and
// mouse state fed to it by the frame loop, the event drain and the pad chain.
#include <cstdio>
#include <mutex>

#include "devices/input/input_host_hooks.h"
#include "devices/input/host_input_state.h"
#include "devices/input/keybinds.h"
#include "devices/input/local_mouse_policy.h"

namespace {

SDL_Window* s_window = nullptr;
psx::LocalMouseHost s_front;  // live, present, analog, stick, Start and buttons as last given

bool capture(void*, bool on) {
    if (s_window == nullptr) return !on;
    return SDL_SetWindowRelativeMouseMode(s_window, on);
}

void suppress(void*, psx::MouseControl control) { psx_keybinds_suppress_control(1, psx::mouse_control_code(control)); }

void notice(void*, const char* text) {
    const InputHostHooks& h = input_host_hooks();
    if (h.osd_notice) h.osd_notice(text, 2000);
}

psx::LocalMousePolicy& policy() {
    static std::once_flag once;
    static psx::LocalMousePolicy* instance = nullptr;
    std::call_once(once, [] { instance = new psx::LocalMousePolicy(nullptr, capture, suppress, notice); });
    return *instance;
}

uint64_t now_ns() { return SDL_GetTicks64() * 1'000'000ull; }

bool hold_bound(psx::MouseControl hold) {
    const int code = psx::mouse_control_code(hold);
    if (code == 0) return false;
    for (int i = 0; i < 24; ++i) {
        if (psx_keybinds_get_button(1, i) == code || psx_keybinds_get_button_alt(1, i) == code) return true;
    }
    return false;
}

// The snapshot of the host as the policy sees it, then the policy's update.
void update(uint64_t now) {
    psx::LocalMouseHost host = s_front;
    host.window_focused = 0;
    if (s_window != nullptr) {
        const Uint32 flags = SDL_GetWindowFlags(s_window);
        host.window_focused =
            SDL_GetKeyboardFocus() == s_window && !(flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) ? 1 : 0;
    }
    host.hold_bound = hold_bound(policy().hold_control()) ? 1 : 0;
    policy().update(now, host);
}

bool in_window(Uint32 window_id) { return s_window != nullptr && SDL_GetWindowID(s_window) == window_id; }

// A control's event: a suppressed code is consumed, and its mark lifted on release.
bool control_step(uint64_t t, uint64_t now, psx::MouseControl control, bool down, bool repeat) {
    const int code = psx::mouse_control_code(control);
    const bool suppressed = psx_keybinds_control_suppressed(1, code) != 0;
    if (!down) psx_keybinds_release_control(1, code);
    const bool consumed = policy().control(t, now, control, down, repeat);
    return suppressed || consumed;
}

}  // namespace

extern "C" int psx_mod_set_local_mouse_policy(const DEZEvuMousePolicy* p) {
    if (policy().install(p)) return 1;
    std::fprintf(stderr,
                 "psxzorv: local mouse policy rejected (null/invalid, struct_size %u expected %u, or one is already "
                 "registered)\n",
                 p ? p->struct_size : 0u, unsigned(sizeof(DEZEvuMousePolicy)));
    return 0;
}

extern "C" int psx_mod_set_local_mouse_persistent_capture(uint32_t on) { return policy().persistent_capture(on); }

extern "C" int psx_mod_set_local_mouse_capture_across_transitions(uint32_t on) {
    return policy().capture_across_transitions(on);
}

extern "C" int psx_local_mouse_installed(void) { return policy().installed() ? 1 : 0; }

extern "C" void psx_local_mouse_clear(void) {
    policy().clear();
    s_front = psx::LocalMouseHost{};
    s_window = nullptr;
}

extern "C" void psx_local_mouse_reset(void) {
    policy().reset();
    s_front.pad_present = 0;
    s_front.pad_analog = 0;
}

extern "C" void psx_local_mouse_begin(SDL_Window* window, int live) {
    if (!policy().installed()) return;
    if (window != s_window) policy().reset();
    s_window = window;
    s_front.input_live = live ? 1 : 0;
    const uint64_t now = now_ns();
    update(now);
    if (policy().host().window_focused) {
        policy().sync_left(now, (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0);
    }
    const psx::MouseControl hold = policy().hold_control();
    bool held = false;
    if (hold == psx::MOUSE_RIGHT) held = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
    if (hold == psx::MOUSE_LEFT_ALT) held = host_keyboard_state()[SDL_SCANCODE_LALT] != 0;
    if (hold != psx::MOUSE_NONE && !held) policy().control(0, now, hold, false, false);
}

extern "C" void psx_local_mouse_pad(int present, int analog, uint32_t buttons, uint8_t* right_x, uint8_t* right_y) {
    if (!policy().installed()) return;
    s_front.pad_present = present ? 1 : 0;
    s_front.pad_analog = analog ? 1 : 0;
    s_front.right_stick_off_centre = (right_x && *right_x != 0x80) || (right_y && *right_y != 0x80) ? 1 : 0;
    s_front.start_pressed = (buttons & 0x0008) == 0 ? 1 : 0;
    s_front.pad_buttons = buttons;
    const uint64_t now = now_ns();
    update(now);
    policy().sample(now, right_x, right_y);
}

extern "C" int psx_local_mouse_event(const SDL_Event* e) {
    if (e == nullptr) return 0;
    if (!policy().installed()) {
        int code = 0;
        bool up = false;
        if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
            code = int(e->key.keysym.scancode);
            up = e->type == SDL_KEYUP;
        } else if ((e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) && e->button.button >= 1 &&
                   e->button.button <= 5) {
            code = 512 + e->button.button;
            up = e->type == SDL_MOUSEBUTTONUP;
        }
        if (code == 0) return 0;
        const bool suppressed = psx_keybinds_control_suppressed(1, code) != 0;
        if (up) psx_keybinds_release_control(1, code);
        return suppressed ? 1 : 0;
    }
    const uint64_t now = now_ns();
    update(now);
    const uint64_t t = uint64_t(e->common.timestamp) * 1'000'000ull;
    switch (e->type) {
    case SDL_WINDOWEVENT:
        if (in_window(e->window.windowID) &&
            (e->window.event == SDL_WINDOWEVENT_HIDDEN || e->window.event == SDL_WINDOWEVENT_MINIMIZED ||
             e->window.event == SDL_WINDOWEVENT_FOCUS_LOST)) {
            policy().reset();
        }
        return 0;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (!in_window(e->key.windowID)) return 0;
        const SDL_Scancode sc = e->key.keysym.scancode;
        if (sc != SDL_SCANCODE_ESCAPE && sc != SDL_SCANCODE_LALT) return 0;
        const psx::MouseControl control = sc == SDL_SCANCODE_ESCAPE ? psx::MOUSE_ESCAPE : psx::MOUSE_LEFT_ALT;
        return control_step(t, now, control, e->type == SDL_KEYDOWN, e->key.repeat != 0) ? 1 : 0;
    }
    case SDL_MOUSEMOTION:
        if (in_window(e->motion.windowID) && e->motion.which != SDL_TOUCH_MOUSEID) {
            policy().motion(t, now, e->motion.xrel, e->motion.yrel);
        }
        return 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e->type == SDL_MOUSEBUTTONDOWN;
        if (e->button.which == SDL_TOUCH_MOUSEID || e->button.button < 1 || e->button.button > 5) return 0;
        if (down && !in_window(e->button.windowID)) return 0;
        return control_step(t, now, psx::MouseControl(e->button.button), down, false) ? 1 : 0;
    }
    case SDL_MOUSEWHEEL: {
        if (!in_window(e->wheel.windowID)) return 0;
        const double sign = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
        return policy().wheel(t, now, sign * e->wheel.preciseX, sign * e->wheel.preciseY) ? 1 : 0;
    }
    default:
        return 0;
    }
}
