// Per-vblank pad sampling: who owns console port 1 this frame, the local pad into the serial port,
// the neGcon, mouse and GunCon port devices, player 2's pad, the port-2 override and the
// PSX_HOLD_PADS hold.
#pragma once

#include <cstdint>

extern "C" {
// The full sampling with this frame's override word (negative: none); player 2's own device drives
// port 2 when no override, replay or self-check owns the pads.
void sample_pad_into_sio(int override_word);
// The same ownership decisions without host devices.
void sample_headless_pad_into_sio(int override_word);
// 1 when this input setup keeps controller 1 in console port 1: a multitap, the self-check's input
// lock or a mod controller source for player 1 or 2 (netplay is the caller's own refusal).
int pad_port_swap_refused(void);
// Drives port 1 from an override word (bits 0..15 the active-low button word).
void apply_input_override_to_sio(int word);
// Drives port 2 from the port-2 override word; a negative word releases port 2 once.
void apply_input_override_port(int word);
// Presses the PSX_HOLD_PADS words on the ports they name, every frame.
void env_pad_hold_apply(void);
// 1 when gamepad shortcut `index` (0 rewind, 1 savestate menu, 2 fast forward, 3 fast-forward lock)
// is held on player 1's gamepad through `binding`: 1..99 a button with Back, 100..111 an axis
// direction with Back, above 1000 a chord of buttons.
int hotkey_shortcut_down(int index, int binding);
// Pointer fractions (u, v in 0..1) to GunCon coordinates in the GPU's display ranges.
void guncon_map_pointer(double u, double v, uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2, int pal,
                        uint16_t* x, uint16_t* y);
}

// Carries, cursor flag, port-2 mark and hold back to their start values (tests).
void pad_sampling_reset(void);
