// The gamepad binding store bound to the SNES and N64 gamepad descriptions, for the family's runners
// of those consoles; each operation is the vui_pad_binds_* one of the same name with its description.
#pragma once

#include "launcher/bindings/pad_binds_store.h"

extern "C" {

extern const PadBindsSpec kSnesPadSpec;
extern const PadBindsSpec kN64PadSpec;
// gba: ten buttons, slot 10 + i the second source of button i.
extern const PadBindsSpec kVuiGbaPadSpec;

void vui_snes_pad_binds_init(const char* path);
void vui_snes_pad_binds_label(const char* path, const char* guid, int slot, char* out, int size);
int vui_snes_pad_binds_set(const char* path, const char* guid, int slot, int kind, int index, int sign);
int vui_snes_pad_binds_reset(const char* path, const char* guid);
int vui_snes_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
int vui_snes_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone);
int vui_snes_pad_binds_rename(const char* path, const char* guid, const char* name);
int vui_snes_pad_binds_delete(const char* path, const char* guid);
int vui_snes_pad_binds_known_count(const char* path);
int vui_snes_pad_binds_known_at(const char* path, int index, char* guid, int guid_size, char* name, int name_size);
void vui_snes_pad_binds_name(const char* path, const char* guid, char* out, int size);
int vui_snes_pad_binds_name_is_custom(const char* path, const char* guid);
int vui_snes_pad_binds_deadzone(const char* path, const char* guid);

// input.ini in the folder of `path` (the runner's input.cfg).
void vui_n64_pad_binds_path(const char* path, char* out, int size);
void vui_n64_pad_binds_init(const char* path);
void vui_n64_pad_binds_source(const char* path, const char* guid, int slot, char* out, int size);
int vui_n64_pad_binds_set(const char* path, const char* guid, int slot, int kind, int index, int sign);
int vui_n64_pad_binds_reset(const char* path, const char* guid);
int vui_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
int vui_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone);
int vui_n64_pad_binds_rename(const char* path, const char* guid, const char* name);
int vui_n64_pad_binds_delete(const char* path, const char* guid);
int vui_n64_pad_binds_known_count(const char* path);
int vui_n64_pad_binds_known_at(const char* path, int index, char* guid, int guid_size, char* name, int name_size);
void vui_n64_pad_binds_name(const char* path, const char* guid, char* out, int size);
int vui_n64_pad_binds_name_is_custom(const char* path, const char* guid);
int vui_n64_pad_binds_deadzone(const char* path, const char* guid);

}  // extern "C"
