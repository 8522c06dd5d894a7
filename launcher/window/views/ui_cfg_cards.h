// Configuration cards of the Controller view, drawn for one player by the controller-configuration
// panel; each card decides itself whether it draws.
#pragma once

struct LauncherGamepadInfo;
struct LauncherModel;
struct LauncherTheme;

// The title, input source, gamepad profile buttons, dead zone and, on the PlayStation, the
// controller options of the runtime settings.
void cfg_card_source(LauncherModel* model, const LauncherTheme* theme, int player);
// Whether the source card shows a runtime option: ids beginning "controller.", the mouse ones only
// for the PS1 Mouse source (3), the JogCon force-feedback inversion only for a gamepad (2) whose name
// holds "jogcon" in any letter case.
bool cfg_controller_option_shown(const char* option_id, int source, const char* gamepad_name);
// The controller pak of a player with an accessory port (none on the PlayStation).
void cfg_card_pak(LauncherModel* model, const LauncherTheme* theme, int player);
// Player 1's 3D camera keys while an enabled mod feature takes camera input (no PS1 feature does).
void cfg_card_camera(LauncherModel* model, const LauncherTheme* theme, int player);
// The binding card: on the PlayStation keyboard keys, or the gamepad sources of a gamepad player
// with a pad identity; the family table on the other consoles; nothing when the game hides it.
void cfg_card_binds(LauncherModel* model, const LauncherTheme* theme, int player);
// The binding table of the family's other consoles (any profile but the PlayStation's).
void cfg_card_binds_family(LauncherModel* model, const LauncherTheme* theme, int player);
// Stops the family table's Auto Map (tests).
void cfg_binds_family_reset(void);
// Columns of a binding table: as many cells as fit the width (cells 6 apart), 1 to 3.
int cfg_binds_columns(float available, float cell);
// How many other key slots of `player` show the same key text as `button`'s `slot`; the names of
// the other buttons holding it go to `others` (", " between, each once, cut before a name that does
// not fit). 0 when the slot's text occurs once.
int cfg_binds_key_twins(const LauncherModel* model, int player, int button, int slot, char* others, int size);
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
