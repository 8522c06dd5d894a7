// Hotkeys and controller-configuration panels, with the launcher's hotkey chord store behind them
// (config.ini's [KeyMap] section, the section the game's host key map reads).
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

extern "C" {

// Splits the hotkey's binding text into chords (at most 4 texts of 64 bytes; "None" and "(unbound)"
// are none); 0 for a null model or a hotkey outside 0..27.
int launcher_binds_hotkey_slots(LauncherModel* m, int hotkey, char chords[4][64]);
// True when both chord texts name the same key with the same modifiers (names without case).
bool launcher_binds_hotkeys_equal(const char* a, const char* b);
// Replaces chord `slot` (0..3, at most the current count) with (key, modifiers: Ctrl, Alt and Shift
// of SDL's mask) or removes it for key 0 or a key SDL cannot name, and writes the hotkey's line of
// [KeyMap] as the chords joined by ","; other slots are ignored.
void launcher_binds_set_hotkey_slot(LauncherModel* m, int hotkey, int slot, int key, int modifiers);
// Cancels a hotkey capture and writes the default chords of every hotkey in the mask.
void launcher_binds_reset_hotkeys(LauncherModel* m, uint32_t mask);
// 1 while the last hotkey line could not be written to config.ini.
int launcher_binds_hotkeys_unsaved(void);
// Why it was not written ("" when unknown or written), as the file write gave it.
const char* launcher_binds_hotkeys_unsaved_reason(void);

void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* theme);
// The controller view's body: the player tabs over the chosen player's configuration cards.
void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* theme);

}  // extern "C"

// The hotkey binding text the panels show ("(unbound)" when empty).
const char* launcher_hotkey_text(LauncherModel* m, int hotkey);
// Hotkeys the panel lists: the profile's mask (0..10 without one), the solar keys and Open launcher
// when the game offers them.
uint32_t launcher_hotkey_enabled_mask(const LauncherModel* m);
// The chord slot the running hotkey capture replaces.
int launcher_hotkey_capture_slot();
void launcher_hotkey_set_capture_slot(int slot);
// Columns of the PlayStation hotkey table for an available width: floor(width / 300) in 1..3.
int launcher_hotkey_columns(float width);
// Player tabs of the controller view: the seats the game can offer (its player count, or the
// seats shown when more); seats it can offer but does not show now are drawn disabled.
int launcher_cfg_tab_count(const LauncherModel* m);
// Width of a controller tab for the available width; two rows of four below 88 pixels a tab.
float launcher_cfg_tab_width(float available, bool* two_rows);
// The cards go into two columns when the screen is not windowed and at least 760 pixels are free.
bool launcher_cfg_two_columns(int fullscreen, float available);
// Chip width for a hotkey with n chords.
float launcher_hotkey_chip_width(int n);
