// One player's keyboard keys in a binding file of keybinds.ini's format: the file of a keyboard
// profile, or any keybinds.ini, read and written through the installed keyboard store.
#pragma once

// Players count from 1. Every operation gives 0 without a store that reads key names or for a
// player the store does not keep.

// Writes the player's 24 keys as a one-player profile (section [player1] whatever the player);
// 1 when written. The file is replaced whole, so a failed write keeps the old one.
int kb_profile_keys_save(int player, const char* path);
// Replaces the player's keys from the file's [playerN] section of that player, else its [player1];
// keys the section does not name come out as their defaults. 1 when replaced and written, -1 when
// keybinds.ini could not be written; 0 leaves the keys unchanged (no file, no such section, no line
// naming a key).
int kb_profile_keys_load(int player, const char* path);
// 1 when loading the file would give exactly the player's keys now.
int kb_profile_keys_match(int player, const char* path);
// 1 when the player's primaries are the defaults and no alternate is bound.
int kb_profile_keys_are_default(int player);
