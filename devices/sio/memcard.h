// Memory-card images: two slots of 128 KiB raw images bound to files, published crash-safely.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

enum { MEMCARD_IMAGE_BYTES = 131072, MEMCARD_SECTOR_BYTES = 128, MEMCARD_SECTORS = 1024, MEMCARD_TAIL_MAX = 131072 };

// Extension codec hook: (slot, image, tail bytes, tail length or capacity).
typedef int (*MemcardExtensionCodec)(int slot, uint8_t* image, uint8_t* tail, int32_t tail_length);

struct MemcardSlotPaths {
    const char* path1;
    int32_t enabled1;
    const char* path2;
    int32_t enabled2;
};

struct MemcardSummary {
    int32_t opened;
    int32_t valid;
    int32_t used_frames;
    int32_t frame_count;
    uint8_t in_use[15];
    int64_t mtime;
    int64_t size;
};

// Binds and loads (or creates formatted) both slots; nothing while replay cards are installed.
void memcard_init_slots(const char* folder, const MemcardSlotPaths* paths);
void memcard_init(const char* folder);
// Why a slot bound by the last init holds no card: a short reason for the screen and a line with
// the file and the system's error; both "" when the card is in or the slot is not bound.
const char* memcard_absence_reason(int slot);
const char* memcard_absence_detail(int slot);
// Creates the folder and its parents (mode 0755); non-zero when the full path already existed
// or could not be made.
int ensure_dir(const char* path);
// Reads the image and any tail of an open card file into the slot; -1 for a short file.
int load_card_image(int slot, FILE* file);
void memcard_format(uint8_t* image);
int memcard_format_file(const char* path);
int memcard_read_sector(int slot, int sector, uint8_t* out);
int memcard_write_sector(int slot, int sector, const uint8_t* in);
void memcard_flush(int slot);
void memcard_flush_all(void);
// 0 written, -1 write failed, -2 refused (tail unreadable or refused by the codec).
int memcard_last_flush_result(int slot);
int memcard_is_present(int slot);
int memcard_export_raw(int slot, uint8_t* out);
int memcard_import_raw(int slot, const uint8_t* in);
void memcard_set_extension_codec(MemcardExtensionCodec load_hook, MemcardExtensionCodec encode_hook);
int memcard_extension_codec_active(void);
int memcard_summary_path(const char* path, MemcardSummary* out);
int memcard_replay_supported(void);
int memcard_replay_begin(const uint8_t* images, uint32_t presence);
void memcard_replay_end(void);
int memcard_rebind_dir(const char* folder);
int memcard_rebind_paths(const char* path1, const char* path2);
int memcard_rebind_path(int slot, const char* path);
int memcard_reload_bound(void);
int memcard_debug_info(int slot, char* out_path, uint8_t* out_magic, int32_t* out_present, int32_t* out_dirty);
int memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t size, uint8_t* out);

}  // extern "C"

// Writes image and tail under a fresh temporary name beside the card file (the end of a symbolic
// link), syncs and renames it into place keeping the file's mode, then syncs the folder; 0 on
// success, -1 with the old file untouched otherwise and *reason (when given) saying why. A
// write-protected card file is refused.
int publish_card(const char* path, const uint8_t* image, const uint8_t* tail, int32_t tail_length,
                 const char** reason = nullptr);
// Both slots back to unbound and empty, codec and replay cards removed (tests).
void memcard_reset_all(void);
