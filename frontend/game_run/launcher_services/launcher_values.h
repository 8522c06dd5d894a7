// Conversions between the run's values and the launcher settings record.
#pragma once

#include <cstdint>
#include <string>

// Window width in pixels to the launcher's scale: width / 320, at least 1; 4 from 1280 on.
int32_t launcher_window_scale(int32_t width);
// Dead zone 0..32767 to percent (rounded) and back (truncated).
int32_t launcher_deadzone_percent(int32_t deadzone);
int32_t launcher_deadzone_from_percent(int32_t percent);
// Run vsync (-1 adaptive, 0 off, 1 on, 2 variable refresh) to the launcher's code 3, 2, 1, 4 and back;
// unknown values give "on".
int32_t launcher_vsync_code(int32_t vsync);
int32_t launcher_vsync_from_code(int32_t code);
// Aspect ratio to 2 (21:9), 1 (16:9) or 0 (4:3), and back.
int32_t launcher_aspect_code(int32_t width, int32_t height);
void launcher_aspect_from_code(int32_t code, int32_t* width, int32_t* height);
// The renderer shown: 1 stays, 2 only on a title that offers Vulkan, 0 only when the player chose it;
// otherwise OpenGL.
int32_t launcher_renderer(int32_t renderer, bool offers_vulkan, bool player_chose);
// Fast-forward speed to tenths (nearest) and back: limited to 1..5, one decimal, 4.0 when not finite.
int32_t launcher_fast_forward_tenths(double speed);
double launcher_fast_forward_speed(double speed);
// A hotkey pad code as kept: 0, 1..26, 100..111 or 1001 and up, else `fallback`.
int32_t launcher_hotkey_code(int32_t code, int32_t fallback);

namespace PSXZorvV4 {
// The text without leading and trailing white space.
std::string trim_launcher_device(const std::string& text);
// The launcher's input source for a device text (trimmed, any letter case): 0 none, 1 keyboard,
// 2 gamepad, 3 mouse, 4 GunCon. Without the allowance, "mouse" and "guncon" give none.
int launcher_source_from_device(const std::string& device, bool mouse_allowed, bool guncon_allowed);
}  // namespace PSXZorvV4
