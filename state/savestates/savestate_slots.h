// Savestate slot files: configuration, folder layout and names, the search for a slot saved on
// another disc, thumbnails, residency files and whole-slot reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

enum { SAVESTATE_QUICK_SLOT = 12, SAVESTATE_PATH_BYTES = 600, SAVESTATE_THUMB_W = 128, SAVESTATE_THUMB_H = 96 };
enum : uint32_t { SAVESTATE_THUMB_MAGIC = 0x48545350u };  // "PSTH"

struct SavestateSlotInfo {
    size_t size;
};

void savestate_configure(const char* root, uint32_t integrity, uint32_t entry, const char* bios_token,
                         uint32_t openbios_wordsum);
int savestate_is_configured(void);
const char* savestate_dir(void);
const char* savestate_root_dir(void);
const char* savestate_bios_token(void);
uint32_t savestate_openbios_wordsum(void);
void savestate_get_integrity(uint32_t* integrity, uint32_t* entry);

void savestate_set_disc_scope(int disc);
int savestate_disc_scope(void);
void savestate_set_disc_roster(const int* numbers, int count);
void savestate_set_cross_disc(int on);
// 1 when text was accepted (empty, or 64 lowercase hexadecimal digits); a refused text makes
// every slot path fail until a valid one is set. A change cancels pending requests.
int savestate_set_content_scope(const char* text);
int savestate_content_scope_valid(void);
void savestate_note_disc_mounted(int disc);

// 1 with the name in buffer, or 0 with an empty buffer.
int slot_file_path(int slot, int disc, const char* extension, char* buffer, size_t size);
int savestate_slot_path(int slot, char* buffer, size_t size);
int savestate_slot_disc(int slot);
int savestate_slot_exists(int slot);
int savestate_slot_mtime(int slot, int64_t* seconds);

void savestate_render_thumb(uint32_t* pixels);
int savestate_capture_thumb(int slot);
int savestate_read_thumb(int slot, uint32_t* pixels, int width, int height);
int savestate_write_hd_residency(int slot);
int savestate_read_hd_residency(int slot);

// The header check of a .pst's first 256 bytes with the configured integrity and entry; 1 when it
// passes.
int state_file_header_ok(const char* path);
// Why the last state_file_header_ok refused its file ("unreadable" when it could not be opened);
// empty after a pass.
const char* state_file_header_reason(void);
int savestate_slot_compatible(int slot, char* reason, size_t size);
// The whole .pst of the current disc (1 byte..16 MiB) in a new buffer the caller frees.
int savestate_read_slot(int slot, uint8_t** bytes, SavestateSlotInfo* info);
// Writes a finished container as the slot's .pst through a temporary file and a rename.
int savestate_write_slot(int slot, const uint8_t* bytes, size_t size);
// Makes the slot folder when it is missing: 0 once it is there, else the errno of the first folder
// on its path that cannot be made (a read-only data folder says EROFS, not that a file's folder is
// missing), with a line on standard error.
int savestate_slot_folder_ready(void);

// Tests only: unconfigured, no scopes, cross-disc search on.
void savestate_slots_reset_for_test(void);

}  // extern "C"

// The one-time move of older slot files into per-BIOS folders (run by savestate_configure).
void savestate_isolate_legacy(const char* root, uint32_t openbios_wordsum);
