// Controller keybinds store: one keyboard key per button of a SNES-style pad for eight players, kept
// in a keybinds.ini of its own layout that the family's runners of such consoles read.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

// Players count from 1; 2..8 name themselves and any other value is player 1. Buttons are the
// indices of zorvui_keybinds_button_name (0..15), codes SDL scancodes with 0 unbound.

// Picks keybinds.ini beside `path` (the working folder's when null, empty or without a folder) and
// reads it, or writes the current table there when it cannot be opened.
void zorvui_keybinds_init(const char* path);
// The table: player 1's 16 codes followed by players 2..8.
const int32_t* zorvui_keybinds_get(void);
int zorvui_keybinds_button_count(void);
// "?" for an index out of range.
const char* zorvui_keybinds_button_name(int index);
int zorvui_keybinds_get_button(int player, int index);
// In memory only; zorvui_keybinds_save writes the file.
void zorvui_keybinds_set_button(int player, int index, int scancode);
void zorvui_keybinds_reset_player(int player);
// Writes the whole file through the atomic write; 1 when written, 0 with the old file kept.
int zorvui_keybinds_save(void);
// The SNES pad word (bit 11 B down to bit 0 R) of the keys held in `keys`, indexed by scancode.
uint32_t zorvui_keybinds_read_player(const uint8_t* keys, int player);

}  // extern "C"
