// Configuration cards of the Controller view, drawn for one player by the controller-configuration
// panel; each card decides itself whether it draws.
#pragma once

struct LauncherGamepadInfo;
struct LauncherModel;
struct LauncherTheme;

void cfg_card_source(LauncherModel* model, const LauncherTheme* theme, int player);
void cfg_card_mouse(LauncherModel* model, const LauncherTheme* theme, int player);
// Player 1's tab of a game with motion controls: gyro sensitivity and the live meter.
void cfg_card_motion(LauncherModel* model, const LauncherTheme* theme, int player);
void cfg_card_zapper(LauncherModel* model, const LauncherTheme* theme);
// True when the card was drawn (the game gives host shortcut labels).
bool cfg_card_assist(LauncherModel* model, const LauncherTheme* theme, int player);
// The host shortcut section of the assist card.
void draw_controller_assist_shortcuts(LauncherModel* model, const LauncherTheme* theme);

// The polled pad the motion card reads: player 1's gamepad by device id, by identity, or either
// when both are set; -1 when player 1 has no gamepad source or none matches.
int cfg_motion_pad(const LauncherModel* model, const LauncherGamepadInfo* pads, int count);
// The meter's output for a gyro rate (rad/s): -128 x rate x sensitivity, within +-1536.
float cfg_motion_output(float rate, float sensitivity);
