// Debug input pushed into SDL's event queue; the frame loop's event drain takes it like real input.
#include "devices/input/debug_input_push.h"

#include "devices/input/input_host_hooks.h"
#include "devices/input/pads/player_devices.h"
#include "platform/sdl/sdl3.h"

namespace {

Uint32 game_window_id() {
    const InputHostHooks& hooks = input_host_hooks();
    SDL_Window* window = hooks.game_window != nullptr ? hooks.game_window() : nullptr;
    return window != nullptr ? SDL_GetWindowID(window) : 0;
}

// SDL queues the event (1); a filter that drops it (0) or a queue that is not running (< 0) fails.
int push(SDL_Event* event) { return SDL_PushEvent(event) == 1 ? 1 : 0; }

int push_mouse_button(Uint32 window, Uint8 state, int x, int y) {
    SDL_Event e{};
    e.type = state == SDL_PRESSED ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = SDL_GetTicks();
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = state;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return push(&e);
}

}  // namespace

extern "C" int psx_debug_push_host_key(const char* name, int down, uint16_t modifiers) {
    const SDL_Scancode scancode = SDL_GetScancodeFromName(name != nullptr ? name : "");
    if (scancode == SDL_SCANCODE_UNKNOWN) return 0;
    SDL_Event e{};
    e.type = down != 0 ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.windowID = game_window_id();
    e.key.state = down != 0 ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    e.key.keysym.mod = modifiers;
    return push(&e);
}

extern "C" int psx_debug_push_host_button(const char* name, int down) {
    const SDL_GamepadButton button = SDL_GetGamepadButtonFromString(name != nullptr ? name : "");
    if (button == SDL_GAMEPAD_BUTTON_INVALID || input_players()[0].instance < 0) return 0;
    SDL_Event e{};
    e.type = down != 0 ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
    e.cbutton.timestamp = SDL_GetTicks();
    e.cbutton.which = input_players()[0].instance;
    e.cbutton.button = Uint8(button);
    e.cbutton.state = down != 0 ? SDL_PRESSED : SDL_RELEASED;
    return push(&e);
}

extern "C" int psx_debug_push_host_mouse(int wheel, float x, float y) {
    const Uint32 window = game_window_id();
    // SDL2 carries whole window coordinates.
    const int ix = int(x), iy = int(y);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.timestamp = SDL_GetTicks();
    motion.motion.windowID = window;
    motion.motion.x = ix;
    motion.motion.y = iy;
    if (push(&motion) == 0) return 0;
    if (wheel != 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.timestamp = SDL_GetTicks();
        e.wheel.windowID = window;
        e.wheel.y = wheel;
        e.wheel.preciseY = float(wheel);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = ix;
        e.wheel.mouseY = iy;
        return push(&e);
    }
    if (push_mouse_button(window, SDL_PRESSED, ix, iy) == 0) return 0;
    return push_mouse_button(window, SDL_RELEASED, ix, iy);
}
