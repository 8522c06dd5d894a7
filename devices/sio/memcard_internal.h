// Memory-card images: the slot records shared by the image, binding and replay code.
#pragma once

#include <cstdint>

#include "devices/sio/memcard.h"

// The tail-read error of a file longer than a card and its extension part.
enum { MEMCARD_TAIL_TOO_LONG = 2 };

struct MemcardSlot {
    uint8_t image[MEMCARD_IMAGE_BYTES];
    char path[512];  // empty: no file bound
    int32_t present;
    int32_t dirty;
    uint8_t* tail;
    int32_t tail_length;
    int32_t tail_error;  // 0, 1 (read failed) or MEMCARD_TAIL_TOO_LONG
    int32_t codec_error;
    int32_t last_flush;
};

extern MemcardSlot g_memcard_slots[2];
extern MemcardExtensionCodec g_memcard_load_hook;
extern MemcardExtensionCodec g_memcard_encode_hook;
extern int32_t g_memcard_replay_installed;

// Frees the slot's tail.
void memcard_drop_tail(MemcardSlot* slot);
// Clears a slot record (its tail must have been dropped or handed on).
void memcard_clear_slot(MemcardSlot* slot);
// Sets the slot's path, truncated to 511 characters.
// Binds the slot to the file at path; false, with the slot left as it was, for a path longer than
// a slot holds (a cut path would name another file).
bool memcard_set_path(MemcardSlot* slot, const char* path);
