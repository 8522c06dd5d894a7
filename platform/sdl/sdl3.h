// SDL3-shaped calls on top of SDL2: the window, renderer and texture, GL context, events,
// keyboard, gamepads and message boxes that the runtime uses, under their SDL3 names.
#pragma once

#include <SDL2/SDL.h>

// Initialisation flags and window flags.
#define SDL_INIT_GAMEPAD SDL_INIT_GAMECONTROLLER

// Event types.
#define SDL_EVENT_QUIT SDL_QUIT
#define SDL_EVENT_KEY_DOWN SDL_KEYDOWN
#define SDL_EVENT_KEY_UP SDL_KEYUP
#define SDL_EVENT_GAMEPAD_ADDED SDL_CONTROLLERDEVICEADDED
#define SDL_EVENT_GAMEPAD_REMOVED SDL_CONTROLLERDEVICEREMOVED
#define SDL_EVENT_GAMEPAD_BUTTON_DOWN SDL_CONTROLLERBUTTONDOWN
#define SDL_EVENT_GAMEPAD_BUTTON_UP SDL_CONTROLLERBUTTONUP

// Modifier masks.
#define SDL_KMOD_SHIFT KMOD_SHIFT
#define SDL_KMOD_CTRL KMOD_CTRL
#define SDL_KMOD_ALT KMOD_ALT
#define SDL_KMOD_CAPS KMOD_CAPS
#define SDL_KMOD_NUM KMOD_NUM

// Gamepads: SDL2's game controller under the SDL3 names; the button numbers agree.
typedef SDL_GameController SDL_Gamepad;
typedef SDL_GameControllerButton SDL_GamepadButton;
#define SDL_GAMEPAD_BUTTON_SOUTH SDL_CONTROLLER_BUTTON_A
#define SDL_GAMEPAD_BUTTON_EAST SDL_CONTROLLER_BUTTON_B
#define SDL_GAMEPAD_BUTTON_WEST SDL_CONTROLLER_BUTTON_X
#define SDL_GAMEPAD_BUTTON_NORTH SDL_CONTROLLER_BUTTON_Y
#define SDL_GAMEPAD_BUTTON_BACK SDL_CONTROLLER_BUTTON_BACK
#define SDL_GAMEPAD_BUTTON_GUIDE SDL_CONTROLLER_BUTTON_GUIDE
#define SDL_GAMEPAD_BUTTON_START SDL_CONTROLLER_BUTTON_START
#define SDL_GAMEPAD_BUTTON_LEFT_STICK SDL_CONTROLLER_BUTTON_LEFTSTICK
#define SDL_GAMEPAD_BUTTON_RIGHT_STICK SDL_CONTROLLER_BUTTON_RIGHTSTICK
#define SDL_GAMEPAD_BUTTON_LEFT_SHOULDER SDL_CONTROLLER_BUTTON_LEFTSHOULDER
#define SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER SDL_CONTROLLER_BUTTON_RIGHTSHOULDER
#define SDL_GAMEPAD_BUTTON_DPAD_UP SDL_CONTROLLER_BUTTON_DPAD_UP
#define SDL_GAMEPAD_BUTTON_DPAD_DOWN SDL_CONTROLLER_BUTTON_DPAD_DOWN
#define SDL_GAMEPAD_BUTTON_DPAD_LEFT SDL_CONTROLLER_BUTTON_DPAD_LEFT
#define SDL_GAMEPAD_BUTTON_DPAD_RIGHT SDL_CONTROLLER_BUTTON_DPAD_RIGHT
#define SDL_GAMEPAD_BUTTON_MISC1 SDL_CONTROLLER_BUTTON_MISC1
#define SDL_GAMEPAD_BUTTON_COUNT SDL_CONTROLLER_BUTTON_MAX

// Texture scale modes and logical presentation.
#define SDL_SCALEMODE_NEAREST SDL_ScaleModeNearest
#define SDL_SCALEMODE_LINEAR SDL_ScaleModeLinear
typedef enum SDL_RendererLogicalPresentation {
    SDL_LOGICAL_PRESENTATION_DISABLED = 0,
    SDL_LOGICAL_PRESENTATION_LETTERBOX = 2,
} SDL_RendererLogicalPresentation;

// Display ids: SDL2's display index plus one, so 0 means none.
typedef Uint32 SDL_DisplayID;

// Windows.
SDL_Window* SDL_CreateWindow(const char* title, int w, int h, Uint32 flags);
SDL_DisplayID SDL_GetDisplayForWindow(SDL_Window* window);
SDL_DisplayID SDL_GetPrimaryDisplay(void);
// The current mode of a display (its refresh rate 0 when unknown), or null.
const SDL_DisplayMode* SDL_GetCurrentDisplayMode(SDL_DisplayID display);
// The display's fullscreen modes, held until the next call; null when there are none.
const SDL_DisplayMode* const* SDL_GetFullscreenDisplayModes(SDL_DisplayID display, int* count);
bool SDL_SetWindowRelativeMouseMode(SDL_Window* window, bool enabled);
bool SDL_WindowHasInputFocus(SDL_Window* window);

// GL contexts.
bool SDL_GL_DestroyContext(SDL_GLContext context);

// Renderers and textures.
SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, const char* name);
bool SDL_SetRenderVSync(SDL_Renderer* renderer, int vsync);
bool SDL_GetRenderOutputSize(SDL_Renderer* renderer, int* w, int* h);
bool SDL_SetRenderLogicalPresentation(SDL_Renderer* renderer, int w, int h, SDL_RendererLogicalPresentation mode);
bool SDL_GetRenderLogicalPresentation(SDL_Renderer* renderer, int* w, int* h, SDL_RendererLogicalPresentation* mode);
bool SDL_RenderTexture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* source, const SDL_FRect* target);
// The whole output (rect null) or a part of it in the renderer's own format; the caller frees it.
SDL_Surface* SDL_RenderReadPixels(SDL_Renderer* renderer, const SDL_Rect* rect);
SDL_Surface* SDL_ConvertSurface(SDL_Surface* surface, SDL_PixelFormatEnum format);
void SDL_DestroySurface(SDL_Surface* surface);

// Gamepads, by joystick instance id.
SDL_Gamepad* SDL_OpenGamepad(SDL_JoystickID instance);
void SDL_CloseGamepad(SDL_Gamepad* gamepad);
bool SDL_GamepadConnected(SDL_Gamepad* gamepad);
bool SDL_GetGamepadButton(SDL_Gamepad* gamepad, SDL_GamepadButton button);
SDL_JoystickID SDL_GetGamepadID(SDL_Gamepad* gamepad);
bool SDL_RumbleGamepad(SDL_Gamepad* gamepad, Uint16 low, Uint16 high, Uint32 duration_ms);
void SDL_UpdateGamepads(void);
typedef SDL_GameControllerAxis SDL_GamepadAxis;
#define SDL_GAMEPAD_BUTTON_INVALID SDL_CONTROLLER_BUTTON_INVALID
#define SDL_GAMEPAD_AXIS_INVALID SDL_CONTROLLER_AXIS_INVALID
inline SDL_GamepadButton SDL_GetGamepadButtonFromString(const char* name) {
    return SDL_GameControllerGetButtonFromString(name);
}
inline SDL_GamepadAxis SDL_GetGamepadAxisFromString(const char* name) { return SDL_GameControllerGetAxisFromString(name); }
Sint16 SDL_GetGamepadAxis(SDL_Gamepad* gamepad, SDL_GamepadAxis axis);
bool SDL_GamepadHasAxis(SDL_Gamepad* gamepad, SDL_GamepadAxis axis);
const char* SDL_GetGamepadName(SDL_Gamepad* gamepad);
SDL_Joystick* SDL_GetGamepadJoystick(SDL_Gamepad* gamepad);
// Instance ids of every connected joystick, held until the next call.
const SDL_JoystickID* SDL_GetJoysticks(int* count);
bool SDL_IsGamepad(SDL_JoystickID instance);
SDL_GUID SDL_GetJoystickGUIDForID(SDL_JoystickID instance);
SDL_GUID SDL_GetJoystickGUID(SDL_Joystick* joystick);
// The open gamepad of a joystick instance, or null.
SDL_Gamepad* SDL_GetGamepadFromID(SDL_JoystickID instance);

// Haptic devices and effects.
SDL_Haptic* SDL_OpenHapticFromJoystick(SDL_Joystick* joystick);
void SDL_CloseHaptic(SDL_Haptic* haptic);
Uint32 SDL_GetHapticFeatures(SDL_Haptic* haptic);
// The new effect's id, or -1.
int SDL_CreateHapticEffect(SDL_Haptic* haptic, const SDL_HapticEffect* effect);
bool SDL_UpdateHapticEffect(SDL_Haptic* haptic, int effect, const SDL_HapticEffect* data);
bool SDL_RunHapticEffect(SDL_Haptic* haptic, int effect, Uint32 iterations);
bool SDL_StopHapticEffect(SDL_Haptic* haptic, int effect);
bool SDL_StopHapticEffects(SDL_Haptic* haptic);

// Audio streams bound to a device: the stream converts from the caller's format to the device's
// and the device plays what is queued (SDL2's audio stream under SDL3's calls). With a data
// callback the device thread asks it for the bytes it misses (additional and total amounts alike)
// while it holds the stream's lock.
#define SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK 0u
typedef void(SDLCALL* SDL_AudioStreamCallback)(void* userdata, SDL_AudioStream* stream, int additional_amount,
                                               int total_amount);
SDL_AudioStream* SDL_OpenAudioDeviceStream(SDL_AudioDeviceID device, const SDL_AudioSpec* spec,
                                           SDL_AudioStreamCallback callback, void* userdata);
// The playback device the stream plays on; 0 for an unknown stream.
SDL_AudioDeviceID SDL_GetAudioStreamDevice(SDL_AudioStream* stream);
bool SDL_PutAudioStreamData(SDL_AudioStream* stream, const void* data, int length);
// Bytes queued and not yet played, in the caller's format.
int SDL_GetAudioStreamQueued(SDL_AudioStream* stream);
bool SDL_ClearAudioStream(SDL_AudioStream* stream);
bool SDL_PauseAudioStreamDevice(SDL_AudioStream* stream);
bool SDL_ResumeAudioStreamDevice(SDL_AudioStream* stream);
bool SDL_LockAudioStream(SDL_AudioStream* stream);
bool SDL_UnlockAudioStream(SDL_AudioStream* stream);
void SDL_DestroyAudioStream(SDL_AudioStream* stream);

// Event fields under their SDL3 meaning.
inline SDL_Keycode sdl_event_key(const SDL_Event& e) { return e.key.keysym.sym; }
inline SDL_Scancode sdl_event_scancode(const SDL_Event& e) { return e.key.keysym.scancode; }
inline Uint16 sdl_event_mod(const SDL_Event& e) { return e.key.keysym.mod; }
inline bool sdl_event_repeat(const SDL_Event& e) { return e.key.repeat != 0; }
// The joystick instance of a gamepad event (an added gamepad reports its instance, as in SDL3).
SDL_JoystickID sdl_event_gamepad_id(const SDL_Event& e);
inline Uint8 sdl_event_gamepad_button(const SDL_Event& e) { return e.cbutton.button; }
