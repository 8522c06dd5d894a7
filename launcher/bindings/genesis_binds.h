// Genesis binding store: each of four players' keyboard key and gamepad source of the twelve
// six-button pad buttons, kept in the [input.p1]..[input.p4] sections of the runner's settings.ini.
#pragma once

#include <cstdint>

extern "C" {

// Players 0..3; buttons Up, Down, Left, Right, A, B, C, Start, X, Y, Z, Mode (0..11). Keys are SDL
// scancodes with 0 unbound; a source is kind 0 none, 1 an SDL gamepad button, 2 an SDL gamepad axis
// with direction +1 or -1. Every operation opens the store from `path` when it is not open yet;
// changes rewrite the player's section at once and answer 1 when it was written, 0 when the
// arguments are refused or the old file stays (the change stays in memory).

void vui_genesis_binds_init(const char* path);
int vui_genesis_binds_get_key(const char* path, int player, int button);
void vui_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* index, int* direction);
int vui_genesis_binds_set_key(const char* path, int player, int button, int code);
int vui_genesis_binds_set_pad(const char* path, int player, int button, int kind, int index, int direction);
int vui_genesis_binds_reset(const char* path, int player);
// The button index of a name (letter case counts), -1 for any other text.
int gen_button_by_name(const char* name);
// Rewrites the player's key and pad lines, keeping every other line of the file.
int gen_write_player(const char* path, int player);

}  // extern "C"
