// JogCon force feedback: the wheel's haptic device with a constant-force and a spring effect, the
// backend that plays and stops them, and the rule from the game's motor command to effect levels.
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

// One command: constant-force level and spring level (0..32767).
struct PsxJogconFfb {
    int16_t constant;
    int16_t spring;
};

// The haptic device of player 1's wheel; closed: no device and both effect ids -1.
struct JogconHaptic {
    SDL_Haptic* device = nullptr;
    int constant_effect = -1;
    int spring_effect = -1;
};

struct JogconHapticBackend {
    void* user;
    void (*play)(void* user, const PsxJogconFfb* command, uint32_t length_ms);
    void (*stop)(void* user);
};

// The player's feedback: the device and the per-vblank bookkeeping of the motor step.
struct JogconFfbState {
    JogconHaptic haptic;
    bool open_tried = false;   // opening was tried for the current gamepad
    bool active = false;       // an effect is playing
    PsxJogconFfb last = {0, 0};
};

constexpr uint32_t kJogconEffectMs = 120;

extern "C" {
// Opens the joystick's haptic device with the effects it supports; 1 when at least one exists.
int psx_jogcon_haptic_open(JogconHaptic* state, SDL_Joystick* joystick);
// Stops every effect, closes the device and returns the state to closed.
void psx_jogcon_haptic_close(JogconHaptic* state);
JogconHapticBackend psx_jogcon_haptic_backend(JogconHaptic* state);
}

// The effect levels of a motor command nibble and force nibble (low 4 bits of each).
PsxJogconFfb jogcon_ffb_command(uint8_t command, uint8_t force, bool invert);
// One vblank of the motor: plays a non-zero command through `backend` for 120 ms, stops an active
// effect when the command is zero or feedback does not apply (`applies` false).
void jogcon_ffb_frame(JogconFfbState* state, const JogconHapticBackend& backend, bool applies, uint8_t command,
                      uint8_t force, bool invert);
