// Gamepad codes of the hotkeys at start: the title's direct shortcut and the player's bindings.
#pragma once

#include <cstdint>
#include <string>

#include "config/settings/user_settings.h"
#include "frontend/frame_loop/frame_loop.h"

// Hotkey numbers of the direct shortcut and the pad codes.
enum HotkeyAction { kHotkeyRewind = 0, kHotkeySaveStateMenu = 1, kHotkeyFastForward = 2, kHotkeyFastForwardToggle = 3 };

// Lets a gamepad button drive one hotkey alone; an unknown action or button only prints a line.
void apply_title_direct_shortcut(const std::string& action, const std::string& button);
// The Select-button chords on or off as the defaults; turning them off unbinds a hotkey bound to its
// chord and keeps other bindings.
void set_select_shortcuts(bool on);
// 0, 1..26, 100..111, or 1001 and above.
bool hotkey_pad_code_valid(int32_t code);
// The player's hotkey bindings, fast-forward speed and mode over the title's values; an invalid
// code falls back to the hotkey's default without a message.
void apply_hotkey_settings(const PSXZorvV4::UserSettings& settings);
// Gives the frame loop the run's gamepad bindings, fast-forward speed and fast-forward key mode.
void hand_hotkeys_to_frame_loop(FrameLoopConfig* config);
