// Hash-named replacement packs (Hashes.ini format): index, upload tracking, matching and decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/textures/draw_query.h"
#include "gpu/textures/texture_preload.h"

struct HdTexturePack;

extern "C" {

struct HdTexturePackInfo {
    const char* root;
    const char* replacement_dir;
    uint64_t png_count;
    uint64_t replacement_count;
    uint64_t ambiguous_count;
    uint64_t alias_count;
};

struct HdTextureEntryInfo {
    uint32_t texture_hash;
    uint32_t palette_hash;
    const char* path;
    const char* alias;
};

struct HdTextureMatch {
    uint32_t texture_hash;
    uint32_t palette_hash;
    const char* path;
    const char* alias;
    uint64_t serial;
    uint16_t upload_width, upload_height;
    uint16_t origin_x, origin_y;
};

// Decoded RGBA8 pixels lent out of the decode cache; valid until released, even after eviction.
struct HdTexturePixels {
    const uint8_t* pixels;
    uint32_t width, height, stride;
    void* holder;
};

// Index. Opens the pack at `root` (PSXZORV_HD_TEXTURE_ROOT when null or empty): 1 with *out set, or
// 0 with *out null and a one-line message.
int hd_texture_pack_create(const char* root, HdTexturePack** out, char* message, size_t message_size);
void hd_texture_pack_destroy(HdTexturePack* pack);
void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* out);
// -1 null pack, 0 absent, 2 ambiguous, 1 found.
int hd_texture_pack_lookup(const HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash,
                           HdTextureEntryInfo* out);
uint32_t hd_texture_pack_identity(const HdTexturePack* pack);
int hd_texture_pack_has_texture(const HdTexturePack* pack, uint32_t texture_hash);
// Standard CRC-32 of the words, low byte first.
uint32_t hd_texture_crc32_words_le(const uint16_t* words, size_t count);
// CRC-32 of the 16 or 256 palette words (depth 0 or 1), wrapping at column 1023; 0 otherwise.
uint32_t hd_texture_hash_clut(const uint16_t* vram, size_t vram_words, int clut_x, int clut_y, int depth);

// Upload tracking.
int hd_texture_pack_track_upload(HdTexturePack* pack, int x, int y, uint32_t w, uint32_t h, const uint16_t* words,
                                 size_t count, uint32_t* out_hash);
void hd_texture_pack_invalidate(HdTexturePack* pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
void hd_texture_pack_reset_tracking(HdTexturePack* pack);
size_t hd_texture_pack_tracking_upload_count(const HdTexturePack* pack);
int hd_texture_pack_debug_uploads_at(const HdTexturePack* pack, int x, int y, char* buffer, size_t size);
// The "HDT1" tracking blob; the saved blob is released with free().
int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, uint8_t** out, size_t* out_size);
int hd_texture_pack_tracking_state_check(const uint8_t* blob, size_t size);
int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const uint8_t* blob, size_t size);

// 0 when no tracked upload in the texture page `texpage` names carries a texture the pack has a key
// for, so that no draw from it can match; 1 otherwise, also for a page that wraps at the VRAM edge
// or a reserved depth.
int hd_texture_pack_page_replaceable(const HdTexturePack* pack, uint16_t texpage);
// Matching: -1 invalid, 0 none, 1 match, 2 ambiguous.
int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query, HdTextureMatch* out);
int hd_texture_pack_match_draw(const HdTexturePack* pack, uint16_t texpage, int clut_x, int clut_y, uint8_t u_min,
                               uint8_t u_max, uint8_t v_min, uint8_t v_max, const uint16_t* vram, size_t vram_words,
                               HdTextureMatch* out);

// Decode cache: 1 ready, 0 pending, -1 refused.
int hd_texture_pack_request_decode(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash);
int hd_texture_pack_acquire_decoded(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash,
                                    HdTexturePixels* out);
void hd_texture_pixels_release(HdTexturePixels* pixels);
void hd_texture_pack_set_decode_budget(HdTexturePack* pack, uint64_t budget);
int hd_texture_pack_preload(HdTexturePack* pack, uint64_t budget, int threads, TexturePreloadStats* out);

}  // extern "C"
