// SDL3-shaped calls on top of SDL2.
#include "platform/sdl/sdl3.h"

#include <vector>

#include "platform/sdl/sdl_library.h"

// Centred in the first display's usable area, so that a panel along an edge covers no part of it.
SDL_Window* SDL_CreateWindow(const char* title, int w, int h, Uint32 flags) {
    int x = int(SDL_WINDOWPOS_CENTERED);
    int y = int(SDL_WINDOWPOS_CENTERED);
    SDL_Rect area{};
    if (sdl_library_loaded() && SDL_GetNumVideoDisplays() > 0 && SDL_GetDisplayUsableBounds(0, &area) == 0 &&
        area.w >= 1 && area.h >= 1) {
        x = area.x + (area.w > w ? (area.w - w) / 2 : 0);
        y = area.y + (area.h > h ? (area.h - h) / 2 : 0);
    }
    return SDL_CreateWindow(title, x, y, w, h, flags);
}

SDL_DisplayID SDL_GetDisplayForWindow(SDL_Window* window) {
    const int index = window ? SDL_GetWindowDisplayIndex(window) : -1;
    return index >= 0 ? SDL_DisplayID(index + 1) : 0;
}

// Before SDL is loaded there is no video subsystem, so no display, and nothing to load.
SDL_DisplayID SDL_GetPrimaryDisplay(void) { return sdl_library_loaded() && SDL_GetNumVideoDisplays() > 0 ? 1 : 0; }

const SDL_DisplayMode* SDL_GetCurrentDisplayMode(SDL_DisplayID display) {
    static SDL_DisplayMode mode;
    if (display == 0 || SDL_GetCurrentDisplayMode(int(display) - 1, &mode) != 0) return nullptr;
    return &mode;
}

const SDL_DisplayMode* const* SDL_GetFullscreenDisplayModes(SDL_DisplayID display, int* count) {
    static std::vector<SDL_DisplayMode> modes;
    static std::vector<const SDL_DisplayMode*> pointers;
    modes.clear();
    pointers.clear();
    const int n = display != 0 ? SDL_GetNumDisplayModes(int(display) - 1) : 0;
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(int(display) - 1, i, &mode) == 0) modes.push_back(mode);
    }
    for (const SDL_DisplayMode& mode : modes) pointers.push_back(&mode);
    if (count) *count = int(modes.size());
    if (pointers.empty()) return nullptr;
    pointers.push_back(nullptr);
    return pointers.data();
}

bool SDL_SetWindowRelativeMouseMode(SDL_Window*, bool enabled) {
    return SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE) == 0;
}

bool SDL_WindowHasInputFocus(SDL_Window* window) {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool SDL_GL_DestroyContext(SDL_GLContext context) {
    SDL_GL_DeleteContext(context);
    return true;
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, const char* name) {
    int index = -1;
    if (name) {
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcmp(info.name, name) == 0) index = i;
        }
    }
    return SDL_CreateRenderer(window, index, 0);
}

bool SDL_SetRenderVSync(SDL_Renderer* renderer, int vsync) { return SDL_RenderSetVSync(renderer, vsync != 0) == 0; }

bool SDL_GetRenderOutputSize(SDL_Renderer* renderer, int* w, int* h) {
    return SDL_GetRendererOutputSize(renderer, w, h) == 0;
}

bool SDL_SetRenderLogicalPresentation(SDL_Renderer* renderer, int w, int h, SDL_RendererLogicalPresentation mode) {
    // SDL2's logical size letterboxes; "disabled" is a size of 0.
    if (mode == SDL_LOGICAL_PRESENTATION_DISABLED) return SDL_RenderSetLogicalSize(renderer, 0, 0) == 0;
    return SDL_RenderSetLogicalSize(renderer, w, h) == 0;
}

bool SDL_GetRenderLogicalPresentation(SDL_Renderer* renderer, int* w, int* h, SDL_RendererLogicalPresentation* mode) {
    if (!renderer) return false;
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer, &lw, &lh);
    if (w) *w = lw;
    if (h) *h = lh;
    if (mode) *mode = lw > 0 ? SDL_LOGICAL_PRESENTATION_LETTERBOX : SDL_LOGICAL_PRESENTATION_DISABLED;
    return true;
}

bool SDL_RenderTexture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* source, const SDL_FRect* target) {
    SDL_Rect src;
    if (source) src = {int(source->x), int(source->y), int(source->w), int(source->h)};
    return SDL_RenderCopyF(renderer, texture, source ? &src : nullptr, target) == 0;
}


SDL_Surface* SDL_RenderReadPixels(SDL_Renderer* renderer, const SDL_Rect* rect) {
    int w = 0, h = 0;
    if (rect) {
        w = rect->w;
        h = rect->h;
    } else if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) {
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    if (SDL_RenderReadPixels(renderer, rect, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) != 0) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

SDL_Surface* SDL_ConvertSurface(SDL_Surface* surface, SDL_PixelFormatEnum format) {
    return surface ? SDL_ConvertSurfaceFormat(surface, format, 0) : nullptr;
}

void SDL_DestroySurface(SDL_Surface* surface) { SDL_FreeSurface(surface); }

SDL_Gamepad* SDL_OpenGamepad(SDL_JoystickID instance) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance && SDL_IsGameController(i)) return SDL_GameControllerOpen(i);
    }
    return nullptr;
}

void SDL_CloseGamepad(SDL_Gamepad* gamepad) {
    if (gamepad) SDL_GameControllerClose(gamepad);
}

bool SDL_GamepadConnected(SDL_Gamepad* gamepad) { return gamepad && SDL_GameControllerGetAttached(gamepad); }

bool SDL_GetGamepadButton(SDL_Gamepad* gamepad, SDL_GamepadButton button) {
    return gamepad && SDL_GameControllerGetButton(gamepad, button) != 0;
}

SDL_JoystickID SDL_GetGamepadID(SDL_Gamepad* gamepad) {
    return gamepad ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad)) : 0;
}


bool SDL_RumbleGamepad(SDL_Gamepad* gamepad, Uint16 low, Uint16 high, Uint32 duration_ms) {
    return gamepad && SDL_GameControllerRumble(gamepad, low, high, duration_ms) == 0;
}

void SDL_UpdateGamepads(void) { SDL_GameControllerUpdate(); }

SDL_JoystickID sdl_event_gamepad_id(const SDL_Event& e) {
    // SDL2 reports a device index for an added controller and an instance id otherwise.
    if (e.type == SDL_CONTROLLERDEVICEADDED) return SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
    if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) return e.cbutton.which;
    return e.cdevice.which;
}

Sint16 SDL_GetGamepadAxis(SDL_Gamepad* gamepad, SDL_GamepadAxis axis) {
    return gamepad ? SDL_GameControllerGetAxis(gamepad, axis) : 0;
}

bool SDL_GamepadHasAxis(SDL_Gamepad* gamepad, SDL_GamepadAxis axis) {
    return gamepad && SDL_GameControllerHasAxis(gamepad, axis);
}

const char* SDL_GetGamepadName(SDL_Gamepad* gamepad) { return gamepad ? SDL_GameControllerName(gamepad) : nullptr; }

SDL_Joystick* SDL_GetGamepadJoystick(SDL_Gamepad* gamepad) {
    return gamepad ? SDL_GameControllerGetJoystick(gamepad) : nullptr;
}

const SDL_JoystickID* SDL_GetJoysticks(int* count) {
    static std::vector<SDL_JoystickID> ids;
    ids.clear();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) ids.push_back(SDL_JoystickGetDeviceInstanceID(i));
    if (count) *count = int(ids.size());
    ids.push_back(0);
    return ids.data();
}

namespace {
// SDL2 addresses joysticks that are not open by device index.
int device_index_of(SDL_JoystickID instance) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
    }
    return -1;
}
}  // namespace

bool SDL_IsGamepad(SDL_JoystickID instance) {
    const int index = device_index_of(instance);
    return index >= 0 && SDL_IsGameController(index);
}

SDL_GUID SDL_GetJoystickGUIDForID(SDL_JoystickID instance) {
    const int index = device_index_of(instance);
    if (index < 0) return SDL_GUID{};
    return SDL_JoystickGetDeviceGUID(index);
}

SDL_GUID SDL_GetJoystickGUID(SDL_Joystick* joystick) {
    if (!joystick) return SDL_GUID{};
    return SDL_JoystickGetGUID(joystick);
}

SDL_Gamepad* SDL_GetGamepadFromID(SDL_JoystickID instance) { return SDL_GameControllerFromInstanceID(instance); }

SDL_Haptic* SDL_OpenHapticFromJoystick(SDL_Joystick* joystick) {
    return joystick ? SDL_HapticOpenFromJoystick(joystick) : nullptr;
}

void SDL_CloseHaptic(SDL_Haptic* haptic) {
    if (haptic) SDL_HapticClose(haptic);
}

Uint32 SDL_GetHapticFeatures(SDL_Haptic* haptic) { return haptic ? SDL_HapticQuery(haptic) : 0; }

int SDL_CreateHapticEffect(SDL_Haptic* haptic, const SDL_HapticEffect* effect) {
    return haptic ? SDL_HapticNewEffect(haptic, const_cast<SDL_HapticEffect*>(effect)) : -1;
}

bool SDL_UpdateHapticEffect(SDL_Haptic* haptic, int effect, const SDL_HapticEffect* data) {
    return haptic && SDL_HapticUpdateEffect(haptic, effect, const_cast<SDL_HapticEffect*>(data)) == 0;
}

bool SDL_RunHapticEffect(SDL_Haptic* haptic, int effect, Uint32 iterations) {
    return haptic && SDL_HapticRunEffect(haptic, effect, iterations) == 0;
}

bool SDL_StopHapticEffect(SDL_Haptic* haptic, int effect) { return haptic && SDL_HapticStopEffect(haptic, effect) == 0; }

bool SDL_StopHapticEffects(SDL_Haptic* haptic) { return haptic && SDL_HapticStopAll(haptic) == 0; }
