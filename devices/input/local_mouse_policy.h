// Local mouse policy: a mod may capture the host mouse into player 1's right stick while the
// player is on a gamepad or keyboard; the rules of when it may, the events it sends the mod, and
// the host side that feeds it from SDL.
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

extern "C" {

// An event sent to the mod: kind 0 release, 1 capture began, 2 motion, 3 hold began, 4 hold
// ended, 5 wheel; time in SDL nanoseconds (0 for kinds 0 and 4).
struct DEZEvuMouseEvent {
    uint32_t struct_size;  // 32
    uint32_t kind;
    uint64_t time;
    double x;
    double y;
};
static_assert(sizeof(DEZEvuMouseEvent) == 32, "the mouse event record is 32 bytes");

// The sample a mod fills once per frame: apply 1 sets the right-stick bytes.
struct DEZEvuMouseSample {
    uint32_t struct_size;  // 16
    uint32_t apply;
    uint32_t right_x;
    uint32_t right_y;
};
static_assert(sizeof(DEZEvuMouseSample) == 16, "the mouse sample record is 16 bytes");

struct DEZEvuMousePolicy {
    uint32_t struct_size;  // 32
    uint32_t hold_mode;    // 0 none, 1 right mouse button, 2 left Alt
    int (*active)(uint32_t buttons);
    void (*event_sink)(const DEZEvuMouseEvent* event);
    void (*sample)(uint64_t now_ns, DEZEvuMouseSample* sample);
};
static_assert(sizeof(DEZEvuMousePolicy) == 32, "DEZEvuMousePolicy is 32 bytes");

int psx_mod_set_local_mouse_policy(const DEZEvuMousePolicy* policy);
int psx_mod_set_local_mouse_persistent_capture(uint32_t on);
int psx_mod_set_local_mouse_capture_across_transitions(uint32_t on);

int psx_local_mouse_installed(void);
void psx_local_mouse_clear(void);
void psx_local_mouse_reset(void);
void psx_local_mouse_begin(SDL_Window* window, int live);
int psx_local_mouse_event(const SDL_Event* event);
void psx_local_mouse_pad(int present, int analog, uint32_t buttons, uint8_t* right_x, uint8_t* right_y);

}  // extern "C"

namespace psx {

// 1..5 the mouse buttons, 6 Escape, 7 left Alt.
enum MouseControl : int { MOUSE_NONE = 0, MOUSE_LEFT = 1, MOUSE_MIDDLE = 2, MOUSE_RIGHT = 3, MOUSE_X1 = 4,
                          MOUSE_X2 = 5, MOUSE_ESCAPE = 6, MOUSE_LEFT_ALT = 7 };

// The keybind code of a control: 512 + n for buttons, scancodes 41 and 226 for Escape and left Alt.
int mouse_control_code(MouseControl control);

struct LocalMouseHost {
    uint32_t pad_buttons = 0xFFFF;
    uint8_t input_live = 0;
    uint8_t window_focused = 0;
    uint8_t pad_present = 0;
    uint8_t pad_analog = 0;
    uint8_t right_stick_off_centre = 0;
    uint8_t start_pressed = 0;
    uint8_t hold_bound = 0;
};

class LocalMousePolicy {
public:
    using CaptureFn = bool (*)(void* user, bool on);
    using SuppressFn = void (*)(void* user, MouseControl control);
    using NoticeFn = void (*)(void* user, const char* text);

    LocalMousePolicy(void* user, CaptureFn capture, SuppressFn suppress, NoticeFn notice);

    int install(const DEZEvuMousePolicy* policy);
    bool installed() const { return policy_.event_sink != nullptr; }
    bool captured() const { return captured_; }
    bool suspended() const { return suspended_; }
    const LocalMouseHost& host() const { return host_; }
    void reset() { release(); }
    void clear();
    int persistent_capture(uint32_t on);
    int capture_across_transitions(uint32_t on);
    void dispatch(uint32_t kind, uint64_t time, double x = 0.0, double y = 0.0);
    MouseControl hold_control() const;
    bool allowed() const;
    bool capture_allowed() const;
    void suspend();
    void update(uint64_t now, const LocalMouseHost& host);
    bool valid_time(uint64_t t, uint64_t now);
    bool control(uint64_t t, uint64_t now, MouseControl control, bool down, bool repeat);
    void sync_left(uint64_t now, bool sdl_left_down);
    void motion(uint64_t t, uint64_t now, double dx, double dy);
    bool wheel(uint64_t t, uint64_t now, double dx, double dy);
    void sample(uint64_t now, uint8_t* right_x, uint8_t* right_y);

private:
    void release();
    // True while the capture is allowed; otherwise suspends a persistent capture that spans
    // transitions, or releases it, and gives false.
    bool keep_capture();
    bool acceptable(uint64_t t, uint64_t now) const;

    void* user_;
    CaptureFn capture_;
    SuppressFn suppress_;
    NoticeFn notice_;
    DEZEvuMousePolicy policy_ = {};
    LocalMouseHost host_;
    uint64_t last_update_ = 0;
    uint64_t last_accepted_ = 0;
    uint64_t valid_from_ = 0;
    bool update_known_ = false;
    bool last_accepted_known_ = false;
    bool captured_ = false;
    bool hold_key_down_ = false;
    bool hold_latched_ = false;
    bool left_down_ = false;
    bool capture_just_begun_ = false;
    bool hold_active_ = false;
    bool hold_notice_shown_ = false;
    bool capture_failed_notice_shown_ = false;
    bool persistent_ = false;
    bool across_ = false;
    bool suspended_ = false;
};

}  // namespace psx
