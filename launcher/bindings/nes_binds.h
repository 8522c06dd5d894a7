// NES binding store: four players' keys, the Zapper options and the 3D view's camera keys in the
// NES runner's keybinds.ini, changed key by key so the runner's own lines stay.
#pragma once

extern "C" {

// Players 0..3; buttons up, down, left, right, a, b, start, select (0..7); camera keys 0..11. Codes
// are SDL scancodes with 0 unbound. Operations open the store from `path` first when it is not open
// yet (the Zapper setter excepted); changes answer 1 when every key was written, 0 when the arguments
// are refused or a key could not be written (the change stays in memory).

void vui_nes_binds_init(const char* path);
int vui_nes_binds_get(const char* path, int player, int button);
int vui_nes_binds_set(const char* path, int player, int button, int code);
int vui_nes_binds_reset(const char* path, int player);
void vui_nes_zapper_get(const char* path, int* mouse, int* crosshair);
int vui_nes_zapper_set(const char* path, int mouse, int crosshair);
int vui_nes_camera_bind_get(const char* path, int index);
int vui_nes_camera_bind_set(const char* path, int index, int code);
int vui_nes_camera_bind_reset(const char* path);
int nes_kb_name_to_scancode(const char* name);

}  // extern "C"
