// The source card's gamepad profile buttons and their rename dialogs, by the profile's platform:
// save, rename and delete on the SNES and the N64, rename and delete on the PlayStation.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Draws the platform's buttons on the line of the source combo and the rename dialog while it is
// open; nothing on any other platform.
void cfg_gamepad_profile_buttons(LauncherModel* model, const LauncherTheme* theme, int player);
// The width the buttons take right of the source combo: 150 on the PlayStation and any other
// platform, the three buttons of a row on the SNES and the N64.
float cfg_gamepad_profile_buttons_width(const LauncherModel* model);
// Closes every rename dialog and hides the N64 notice (tests).
void cfg_gamepad_profile_buttons_reset(void);
