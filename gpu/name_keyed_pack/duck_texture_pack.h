// Name-keyed replacement packs (replacements/ with config.yaml): opening, index, options and counters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/name_keyed_pack/duck_texture_key.h"
#include "gpu/textures/draw_query.h"
#include "gpu/textures/texture_preload.h"

struct DuckTexturePack;

extern "C" {

struct DuckTexturePackConfig {
    uint16_t MaxVRAMWriteSplits;
    uint16_t MaxVRAMWriteCoalesceWidth;
    uint16_t MaxVRAMWriteCoalesceHeight;
    uint16_t DumpTextureWidthThreshold;
    uint16_t DumpTextureHeightThreshold;
    uint16_t DumpVRAMWriteWidthThreshold;
    uint16_t DumpVRAMWriteHeightThreshold;
    bool DumpTexturePages;
    bool DumpFullTexturePages;
    bool DumpTextureForceAlphaChannel;
    bool DumpVRAMWriteForceAlphaChannel;
    bool DumpC16Textures;
    bool ReducePaletteRange;
    bool ConvertCopiesToWrites;
    bool ReplacementScaleLinearFilter;
};

// The two texts stay valid until the next get_info on the pack or its destruction.
struct DuckTexturePackInfo {
    const char* root;
    const char* message;
    uint64_t replacement_count;
    uint64_t ambiguous_count;
    uint64_t ignored_count;
    uint64_t dumped_textures;
    uint64_t pending_dump_sources;
    uint64_t pending_palette_records;
    uint64_t snapshot_bytes;
    uint64_t decoded_images;
    uint64_t decode_evictions;
    uint64_t decoded_bytes;
};

// One replacement image standing for a rectangle of a draw's texels (relative to its texture page).
struct DuckTextureMatch {
    DuckTextureKey key;
    uint64_t entry;  // entry index + 1
    const char* path;
    int32_t image_x, image_y;
    uint16_t image_w, image_h;
    int32_t part_x, part_y;
    uint16_t part_w, part_h;
};

// 1 with the parts, 0 none, 2 a matched file is ambiguous, -1 over budget, more than 64 parts or
// too small a capacity.
int duck_texture_pack_match_parts(DuckTexturePack* pack, const HdTextureDrawQuery* query, int32_t semi,
                                  DuckTextureMatch* parts, uint64_t capacity, uint64_t* count);
// The one part that spans the whole draw: 1 found, 0 none, 2 more than one or ambiguous, -1 as above.
int duck_texture_pack_match(DuckTexturePack* pack, const HdTextureDrawQuery* query, DuckTextureMatch* out);
// 0 when no draw from the texture page (bits 0-4 and depth of a GP0 texpage) can have a part: the
// page's texels touch no tracked upload, cached answer or page entry that could give one; else 1.
int duck_texture_pack_page_may_match(DuckTexturePack* pack, uint16_t texpage);
int duck_texture_pack_match_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query, int32_t semi,
                                 DuckTextureMatch* out);

// A ready image lent to the caller; valid until released, even after the pack evicts it.
struct DuckTexturePixels {
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    void* handle;
};

// 1 ready, 0 pending (ask again later), -1 refused or failed. Decoding runs on the pack's worker.
int duck_texture_pack_request_decode(DuckTexturePack* pack, uint64_t entry);
// 1 with the image lent out, 0 not decoded yet, -1 failed.
int duck_texture_pack_acquire_decoded(DuckTexturePack* pack, uint64_t entry, DuckTexturePixels* out);
void duck_texture_pixels_release(DuckTexturePixels* pixels);
// Unpinned images above the new budget are evicted, least recently used first; 0 turns decoding off.
void duck_texture_pack_set_decode_budget(DuckTexturePack* pack, uint64_t bytes);
// Decodes and pins every entry that fits the budget on up to `threads` threads; 1 all resident,
// 0 some not, -1 error or a budget below what is pinned already.
int duck_texture_pack_preload(DuckTexturePack* pack, uint64_t budget, int32_t threads, TexturePreloadStats* out);

// Dumping while it is on: records the draw's use of the tracked sources; 1 new or grown, 0 nothing
// new, -1 failed with the reason (latched until duck_texture_pack_reset_dump).
int duck_texture_pack_dump_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query, int32_t semi, char* message,
                                size_t message_size);
// Queues every pending use as a dump, keeping the uses; 1 or -1 with the reason.
int duck_texture_pack_checkpoint_dumps(DuckTexturePack* pack, char* message, size_t message_size);
// Queues every use as a dump and waits until the worker has written them; 1 or -1 with the reason.
int duck_texture_pack_flush_dumps(DuckTexturePack* pack, char* message, size_t message_size);
// Flushes, then starts a new dump history and clears the latched errors.
void duck_texture_pack_reset_dump(DuckTexturePack* pack);

// 1 with *out set; 0 with one line in the message buffer and *out null. A root that does not exist
// opens as an empty pack; problems that do not stop the opening become notes in the message.
int duck_texture_pack_create(const char* root, DuckTexturePack** out, char* message, size_t message_size);
void duck_texture_pack_destroy(DuckTexturePack* pack);
void duck_texture_pack_get_info(DuckTexturePack* pack, DuckTexturePackInfo* info);
// A null pack reports all zeros, not the defaults.
void duck_texture_pack_get_config(const DuckTexturePack* pack, DuckTexturePackConfig* config);
int duck_texture_pack_linear_filter(const DuckTexturePack* pack);
uint64_t duck_texture_pack_revision(const DuckTexturePack* pack);

// VRAM tracking. `vram` is the whole 1024 x 512 VRAM; fewer than 524,288 words or null answers 0.
// 1 when the upload became a tracked source; its area is invalidated first in every case.
int duck_texture_pack_track_upload(DuckTexturePack* pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                   const uint16_t* vram, uint64_t vram_words);
// Cuts or drops the tracked sources that the rectangle (wrapping at the VRAM edges) overwrites.
void duck_texture_pack_invalidate(DuckTexturePack* pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
void duck_texture_pack_reset_tracking(DuckTexturePack* pack);
// Carries the old pack's tracking into a reopened one; 0 leaves the new pack unchanged.
int duck_texture_pack_copy_tracking(DuckTexturePack* new_pack, const DuckTexturePack* old_pack);
// A VRAM-to-VRAM copy: begin before the words move, end after.
int duck_texture_pack_begin_copy(DuckTexturePack* pack, uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t w,
                                 uint32_t h, const uint16_t* vram, uint64_t vram_words);
int duck_texture_pack_end_copy(DuckTexturePack* pack, const uint16_t* vram, uint64_t vram_words);
}
