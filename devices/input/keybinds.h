// Keyboard bindings: keys and mouse buttons for the pads of five players and the GunCon, and
// the file keybinds.ini that stores them.
#pragma once

#include <cstdint>
#include <cstdio>

// Binding codes: 0 unbound, 1..511 SDL scancodes, 513..517 mouse buttons 1..5.
constexpr int kKeybindPlayers = 5;
constexpr int kKeybindButtons = 24;
constexpr int kKeybindGunconInputs = 5;
constexpr int kKeybindMouseBase = 512;

extern "C" {

// Chooses the file from `location` (a folder ending in "/" or "\", an existing folder, or a file
// whose folder is meant; absent or empty: the working folder), then reads it, or writes the
// current tables there when it cannot be read.
void psx_keybinds_init(const char* location);
// Writes the tables to the chosen file ("keybinds.ini" in the working folder before init).
// The file is replaced through a temporary file in the same folder, so a failed write keeps it.
// 1 when the file was written; 0 when the write failed or the file is one that is never rewritten.
int psx_keybinds_save(void);
// The primary bindings, 5 players x 24 codes, player-major.
const int32_t* psx_keybinds_get(void);
int psx_keybinds_button_count(void);
// Name and label of button `index`; "?" above 23.
const char* psx_keybinds_button_name(int index);
const char* psx_keybinds_button_label(int index);
int psx_keybinds_get_button(int player, int index);
// Binds `code` as the primary; a non-zero code is first taken off every other binding of the player.
void psx_keybinds_set_button(int player, int index, int code);
int psx_keybinds_get_button_alt(int player, int index);
void psx_keybinds_set_button_alt(int player, int index, int code);
void psx_keybinds_reset_player(int player);
// The active-low PS1 button word of `player` from a 512-byte keyboard state.
uint16_t psx_keybinds_pad_word(const uint8_t* keys, int player);
// Drives the stick bytes (left X, left Y, right X, right Y) from the stick-direction bindings.
void psx_keybinds_sticks(const uint8_t* keys, int player, uint8_t* lx, uint8_t* ly, uint8_t* rx, uint8_t* ry);
int psx_keybinds_dpad_active(const uint8_t* keys, int player);
// Copies the keyboard state without player 1's suppressed keys (512 bytes).
void psx_keybinds_host_keys(const uint8_t* keys, uint8_t* out);
void psx_keybinds_suppress_control(int player, int code);
void psx_keybinds_release_control(int player, int code);
int psx_keybinds_control_suppressed(int player, int code);
int psx_keybinds_guncon_held(const uint8_t* keys, int input);
int psx_keybinds_guncon_get(int input, int which);
const char* psx_keybinds_guncon_name(int input);
// Installs a row of 24 primary codes for `player` until cleared; 1 when installed.
int psx_keybinds_set_session_player(int player, const int32_t* row);
void psx_keybinds_clear_session_players(void);

}  // extern "C"

// Reads a file in keybinds.ini's format: each "name = primary[, alternate]" line of a [playerN]
// section (N 1..5) sets that player's row of the button it names, each line of [guncon] (when
// `guncon` is given) that input's pair; `code_of` turns a name into a code. Every binding the file
// does not name keeps its value. `sections` (may be null) gets bit N-1 for each [playerN] present.
// Gives the number of lines that named a button in a player section.
int keybinds_read_file(FILE* file, int (*code_of)(const char* name), int32_t primary[][kKeybindButtons],
                       int32_t alternate[][kKeybindButtons], int32_t guncon[][2], unsigned* sections);
// The binding code of a key or mouse-button name (0 when unknown) and the name of a code.
int keybinds_name_to_scancode(const char* name);
const char* keybinds_scancode_to_name(int code);
// Every table back to its built-in value and no file chosen (tests).
void keybinds_reset(void);
