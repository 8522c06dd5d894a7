// Game Boy binding store: two keys for each of the handheld's eight buttons, kept as
// "keyboard.<action>.<slot>" lines of the runner's runtime_prefs.ini among its other preferences.
#pragma once

#include <cstdint>

extern "C" {

// Actions 0..7: up, down, left, right, a, b, start, select; slots 0 and 1; codes SDL scancodes below
// 512 with 0 unbound. A key is bound to one slot at most: binding it takes it from every other slot.
// Every operation opens the store from `path` first when it is not open yet; a null path keeps the
// store in memory only. Changes answer 1 when the file was written (or there is none), 0 when the
// arguments are refused or the old file stays.

void vui_gb_binds_init(const char* path);
int vui_gb_binds_get_slot(const char* path, int action, int slot);
int vui_gb_binds_get(const char* path, int action);
int vui_gb_binds_set_slot(const char* path, int action, int slot, int code);
int vui_gb_binds_set(const char* path, int action, int code);
int vui_gb_binds_reset(const char* path);
// Clears a non-zero code from every slot but the given one.
void gb_take_key(int code, int action, int slot);

}  // extern "C"
