// The dashboard's controller panel: one player's pad picture, pad type, input source, mouse pairing,
// status and the way into the full configuration.
#pragma once

struct LauncherModel;
struct LauncherTheme;

enum PadPicture { kPadDefault, kPadAnalog, kPadDigital };
PadPicture pad_picture_for(bool analog_picture, int source, bool mode_table, int pad_mode);
// The width of each player button in the untabbed row of nb players.
float controller_player_button_width(float available_width, int players);
// The untabbed selection kept in range of nb players.
int controller_clamp_selection(int selected, int players);

void panel_controller_draw(LauncherModel* model, const LauncherTheme* theme);
