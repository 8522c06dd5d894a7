// The records that cross the memory-card service table: a request, a card's view and its saves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/model/launcher_records.h"

extern "C" {

enum ZorvCardOp : uint32_t {
    ZORV_CARD_OPEN = 0,
    ZORV_CARD_DISCARD = 1,
    ZORV_CARD_COPY = 2,
    ZORV_CARD_DELETE = 3,
    ZORV_CARD_IMPORT = 4,
    ZORV_CARD_EXPORT = 5,
    ZORV_CARD_SAVE = 6,
    ZORV_CARD_SAVE_AS = 7,
    ZORV_CARD_BACKUP_PRIMARY = 8,
    ZORV_CARD_BACKUP_SECONDARY = 9,
};

struct ZorvLauncherCCardRequest {
    uint32_t op;
    int32_t card;
    int32_t target;
    int32_t confirmed;
    uint64_t save_index;
    uint64_t revision;
    const char* path;
};
static_assert(sizeof(ZorvLauncherCCardRequest) == 40);
static_assert(offsetof(ZorvLauncherCCardRequest, save_index) == 16);
static_assert(offsetof(ZorvLauncherCCardRequest, path) == 32);

struct ZorvLauncherCCardSave {
    const char* file_name;
    const char* title;
    const char* region;
    const char* game_id;
    const char* raw_title;
    uint64_t size;
    uint32_t block_count;
    uint32_t icon_frame_count;
    uint8_t icon_frames[3][1024];  // 16 x 16 RGBA
};
static_assert(sizeof(ZorvLauncherCCardSave) == 3128);
static_assert(offsetof(ZorvLauncherCCardSave, size) == 40);
static_assert(offsetof(ZorvLauncherCCardSave, icon_frames) == 56);

struct ZorvLauncherCCardView {
    const char* path;
    const char* unavailable;
    const char* message;
    uint32_t loaded;
    uint32_t valid;
    uint32_t structure_ok;
    uint32_t writable;
    uint32_t dirty;
    int32_t free_blocks;
    uint16_t block_mask;
    uint64_t revision;
    uint64_t save_count;
    const ZorvLauncherCCardSave* saves;
};
static_assert(sizeof(ZorvLauncherCCardView) == 80);
static_assert(offsetof(ZorvLauncherCCardView, block_mask) == 48);
static_assert(offsetof(ZorvLauncherCCardView, revision) == 56);
static_assert(offsetof(ZorvLauncherCCardView, saves) == 72);

}  // extern "C"
