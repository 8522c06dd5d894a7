// Gamepad binding store: console slots mapped to SDL gamepad sources in input.ini, one main mapping,
// up to 16 per-device mappings keyed by GUID and the gamepads seen before with their names.
#pragma once

#include <cstdint>

extern "C" {

struct PadBindsSpec {
    const char* const* slot_keys;        // key of each slot in [mapping] sections
    const char* const* default_sources;  // null or "" for unbound
    int32_t count;
    int32_t cardinal_count;
    int32_t default_deadzone;
    int32_t key_width;  // 0 or less: the longest slot key, at least 11
    const char* header;
    const char* const* legacy_probe;  // null-terminated line prefixes; null for none
    int32_t first_cardinal;
};

extern const PadBindsSpec kPsxPadSpec;

// A null path means "input.ini" in the working folder (and reloads the store every time). Every
// change rewrites the whole file before returning and answers 1 when it was written; a file that
// cannot be written keeps the change in memory until the next successful rewrite. A file that exists
// but cannot be read is never written.
void vui_pad_binds_init(const PadBindsSpec* spec, const char* path);
// The entry's slot text (the main mapping's for a pad without one), or "(unbound)".
void vui_pad_binds_label(const PadBindsSpec* spec, const char* path, const char* guid, int slot, char* out, int size);
// kind 1 an SDL gamepad button, kind 2 an SDL gamepad axis in the direction of sign, else unbound.
int vui_pad_binds_set(const PadBindsSpec* spec, const char* path, const char* guid, int slot, int kind, int index,
                       int sign);
int vui_pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* guid);
// Keeps a custom non-empty name; never stores "" or "Gamepad"; a negative dead zone keeps the old one.
int vui_pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                            int deadzone);
int vui_pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                                int custom, int deadzone);
int vui_pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* guid, const char* name);
// 1 when the pad has no entry afterwards in the written file (also when it had none).
int vui_pad_binds_delete(const PadBindsSpec* spec, const char* path, const char* guid);
int vui_pad_binds_known_count(const PadBindsSpec* spec, const char* path);
// The index-th known pad; its name, or "Controller …" with the GUID's last 8 characters when unnamed.
int vui_pad_binds_known_at(const PadBindsSpec* spec, const char* path, int index, char* guid, int guid_size, char* name,
                           int name_size);
void vui_pad_binds_name(const PadBindsSpec* spec, const char* path, const char* guid, char* out, int size);
int vui_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* guid);
int vui_pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* guid);
// `path` up to its last "/" followed by `file`; `file` alone when path has no "/"; "" when that does
// not fit in `size`.
void vui_pad_binds_sibling_path(const char* path, const char* file, char* out, int size);

void vui_psx_pad_binds_init(const char* path);
void vui_psx_pad_binds_label(const char* path, const char* guid, int slot, char* out, int size);
int vui_psx_pad_binds_set(const char* path, const char* guid, int slot, int kind, int index, int sign);
int vui_psx_pad_binds_reset(const char* path, const char* guid);
int vui_psx_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
int vui_psx_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone);
int vui_psx_pad_binds_rename(const char* path, const char* guid, const char* name);
int vui_psx_pad_binds_delete(const char* path, const char* guid);
int vui_psx_pad_binds_known_count(const char* path);
int vui_psx_pad_binds_known_at(const char* path, int index, char* guid, int guid_size, char* name, int name_size);
void vui_psx_pad_binds_name(const char* path, const char* guid, char* out, int size);
int vui_psx_pad_binds_name_is_custom(const char* path, const char* guid);
int vui_psx_pad_binds_deadzone(const char* path, const char* guid);

}  // extern "C"
