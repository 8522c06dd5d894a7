// PS1 keyboard bindings: the launcher's store of keybinds.ini, one primary and one alternate key for
// each of the 24 DualShock inputs of five keyboard players.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

// Players count from 0 (0..4), inputs follow the file's line order (up, down, left, right,
// triangle, circle, cross, square, l1, l2, r1, r2, l3, r3, start, select, then the sticks). Codes:
// 0 unbound, 1..511 SDL scancodes, 513..517 mouse buttons 1..5. The tables are read from the file
// once (by the first operation, or by vui_psx_binds_init again); every edit rewrites the file at once
// through the atomic write and answers 1 when it was written, 0 when the old file stays (the change
// stays in memory) or the arguments are out of range.

void vui_psx_binds_init(const char* keybinds_path);
int vui_psx_binds_get(const char* keybinds_path, int player, int input);
// A code equal to the input's other slot moves there: that slot is cleared.
int vui_psx_binds_set(const char* keybinds_path, int player, int input, int code);
int vui_psx_binds_get_slot(const char* keybinds_path, int player, int input, int slot);
int vui_psx_binds_set_slot(const char* keybinds_path, int player, int input, int slot, int code);
int vui_psx_binds_save(const char* keybinds_path);
int vui_psx_binds_reset(const char* keybinds_path, int player);
int vui_psx_binds_is_default(const char* keybinds_path, int player);

// One player's keys in a binding file of this format (a keyboard profile or any keybinds.ini): the
// file's [playerN] section of that player, else its [player1]; inputs the section does not name come
// out as their defaults. Load answers 1 when the keys were replaced (keybinds.ini is rewritten; see
// vui_psx_binds_written), 0 when nothing changed (no file, no such section, no line naming an input).
int vui_psx_binds_load_profile(const char* keybinds_path, int player, const char* file_path);
// Writes the player's keys as a one-player profile, always as [player1]; 1 when written (the file is
// replaced whole, so a failed write keeps the old one).
int vui_psx_binds_save_profile(const char* keybinds_path, int player, const char* file_path);
// 1 when loading the file would give exactly the player's keys now.
int vui_psx_binds_matches_profile(const char* keybinds_path, int player, const char* file_path);
// 1 when the last rewrite of keybinds.ini was written (also before any).
int vui_psx_binds_written(void);
// Why the last rewrite did not reach the file ("" when it did): the write's reason, or that the
// file exists but cannot be read.
const char* vui_psx_binds_unwritten_reason(void);

// Reads a binding file into the tables: each key line of [player1]..[player5] sets both slots of its
// input; the number of such lines (0 when the file cannot be opened).
int psx_kb_load_ini(const char* path);
// Rewrites keybinds.ini: the header, the five player sections, then every other section of the old
// file and the comments its owner put before the first section. 1 when written.
int psx_kb_write_ini(const char* keybinds_path);
// The 24 key lines of a player.
void psx_kb_write_player_keys(FILE* out, int player);
int psx_kb_name_to_scancode(const char* name);
// "None" for 0 and for a code SDL cannot name.
const char* psx_kb_scancode_to_name(int code);

}  // extern "C"
