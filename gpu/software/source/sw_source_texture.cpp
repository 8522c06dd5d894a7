// Source-GPU texture cache (256 lines of four pixels), CLUT cache (256 entries), the pixel writer
// with modulation, dither, mask and blending, and the 4,624-byte savestate record.
#include <cstring>

#include "gpu/software/source/sw_source.h"
#include "gpu/software/sw_internal.h"
#include "runtime/pst_writer.h"

namespace {

struct CacheLine {
    uint32_t key;
    uint16_t pixels[4];
    uint32_t valid;
};

struct SourceTextureState {
    CacheLine lines[256];
    uint16_t clut[256];
    uint32_t clut_id;
    uint32_t clut_count;
    uint32_t clut_valid;
    uint32_t page;  // draw-mode bits AND 0x19F
};

SourceTextureState s_tex = {};

const int kDither[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};

void invalidate_lines(void) {
    for (CacheLine& l : s_tex.lines) l.valid = 0;
}

int32_t clamp8(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The texel at (u, v) through the cache: a miss fills the line and costs 4 cycles.
uint16_t cached_texel(SwSourcePixel* ctx, int32_t u, int32_t v) {
    const uint32_t t = ctx->window;
    const uint32_t mask_x = (t & 31u) << 3, mask_y = ((t >> 5) & 31u) << 3;
    u = static_cast<int32_t>((static_cast<uint32_t>(u) & ~mask_x) | ((t >> 7) & mask_x));
    v = static_cast<int32_t>((static_cast<uint32_t>(v) & ~mask_y) | ((t >> 12) & mask_y));
    const uint32_t page = ctx->page;
    const uint32_t h = static_cast<uint32_t>(u) >> (2 - ctx->depth);
    const uint32_t key = (((static_cast<uint32_t>(v) + 256u * ((page >> 4) & 1u)) & 511u) << 10) |
                         ((h + 64u * (page & 15u)) & 0x3FCu);
    uint32_t index;
    if (ctx->depth == 0) {
        index = ((static_cast<uint32_t>(v) & 63u) << 2) | ((static_cast<uint32_t>(u) >> 4) & 3u);
    } else if (ctx->depth == 1) {
        index = ((static_cast<uint32_t>(v) & 31u) << 3) | ((static_cast<uint32_t>(u) >> 3) & 7u);
    } else {
        index = ((static_cast<uint32_t>(v) & 31u) << 3) | ((static_cast<uint32_t>(u) >> 2) & 7u);
    }
    CacheLine& line = s_tex.lines[index];
    if (!line.valid || line.key != key) {
        line.valid = 1;
        line.key = key;
        for (uint32_t k = 0; k < 4; ++k) line.pixels[k] = sw_state.vram[key + k];
        ctx->cycles += 4;
    }
    const uint16_t word = line.pixels[h & 3u];
    if (ctx->depth == 2) return word;
    const uint32_t entry = ctx->depth == 1 ? (word >> ((u & 1) * 8)) & 255u : (word >> ((u & 3) * 4)) & 15u;
    return s_tex.clut[entry];
}

}  // namespace

extern "C" void sw_source_texture_control(int op, uint32_t value) {
    const uint32_t d = value & 0x19Fu;
    const uint32_t p = s_tex.page;
    switch (op) {
    case 5:
        if (((value ^ p) & 0x1Fu) == 0) {
            if (d == p) return;
            if ((d & 0x180u) != 0 && (p & 0x180u) != 0) {
                s_tex.page = d;
                return;
            }
        }
        [[fallthrough]];
    case 3:
        if (d == p) return;
        invalidate_lines();
        s_tex.page = d;
        return;
    case 0:
        invalidate_lines();
        s_tex.clut_valid = 0;
        std::memset(s_tex.clut, 0, sizeof s_tex.clut);
        s_tex.page = 0;
        return;
    case 1:
    case 4:
        invalidate_lines();
        s_tex.clut_valid = 0;
        if (op == 4) s_tex.page = d;
        return;
    case 2: invalidate_lines(); return;
    default: return;
    }
}

extern "C" void sw_source_load_clut(SwSourcePixel* ctx, uint16_t clut) {
    if (ctx->depth > 1) return;
    const uint32_t count = ctx->depth == 0 ? 16u : 256u;
    const uint32_t id = clut & 0x7FFFu;
    if (s_tex.clut_valid && s_tex.clut_id == id && s_tex.clut_count == count) return;
    const uint16_t* row = sw_state.vram + ((id >> 6) & 511u) * 1024u;
    for (uint32_t k = 0; k < count; ++k) s_tex.clut[k] = row[((id & 63u) * 16u + k) & 1023u];
    s_tex.clut_valid = 1;
    s_tex.clut_id = id;
    s_tex.clut_count = count;
    ctx->cycles += count;
}

extern "C" int source_put_pixel(SwSourcePixel* ctx, int32_t x, int32_t y, int32_t dither_row, int32_t r, int32_t g,
                                int32_t b, int32_t u, int32_t v) {
    const bool textured = ctx->textured != 0;
    uint16_t texel = 0;
    if (textured) {
        // The lookup fills the cache before the address and mask tests.
        texel = cached_texel(ctx, u, v);
        if (texel == 0) return 0;
    }
    const int32_t a = ((y & 511) << 10) + x;
    if (a < 0 || a > 0x7FFFF) return 0;
    const int dither = ctx->dither ? kDither[dither_row & 3][x & 3] : 0;
    uint16_t pixel;
    if (textured && ctx->raw) {
        pixel = texel;
    } else if (textured) {
        const int32_t cr = clamp8((((texel & 31) * r) >> 4) + dither);
        const int32_t cg = clamp8(((((texel >> 5) & 31) * g) >> 4) + dither);
        const int32_t cb = clamp8(((((texel >> 10) & 31) * b) >> 4) + dither);
        pixel = static_cast<uint16_t>((cr >> 3) | ((cg >> 3) << 5) | ((cb >> 3) << 10) | (texel & 0x8000u));
    } else {
        const int32_t cr = clamp8(r + dither), cg = clamp8(g + dither), cb = clamp8(b + dither);
        pixel = static_cast<uint16_t>((cr >> 3) | ((cg >> 3) << 5) | ((cb >> 3) << 10));
    }
    uint16_t& dst = sw_state.vram[a];
    if (sw_state.check_mask && (dst & 0x8000u) != 0) return 0;
    if (sw_state.semi && (!textured || (texel & 0x8000u) != 0)) {
        pixel = static_cast<uint16_t>(blend_pixels(dst, pixel, sw_state.semi_mode) | (textured ? 0x8000u : 0u));
    }
    if (sw_state.set_mask) pixel |= 0x8000u;
    dst = pixel;
    return 1;
}

// ---- The savestate record. ----

extern "C" uint32_t sw_source_texture_snapshot_bytes(void) { return SW_SOURCE_TEXTURE_RECORD_BYTES; }

extern "C" int sw_source_texture_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return 0;
    uint8_t* p = buffer;
    for (const CacheLine& l : s_tex.lines) {
        pst_store_u32(p, l.key);
        for (uint32_t k = 0; k < 4; ++k) {
            p[4 + 2 * k] = static_cast<uint8_t>(l.pixels[k]);
            p[5 + 2 * k] = static_cast<uint8_t>(l.pixels[k] >> 8);
        }
        pst_store_u32(p + 12, l.valid);
        p += 16;
    }
    for (uint16_t e : s_tex.clut) {
        p[0] = static_cast<uint8_t>(e);
        p[1] = static_cast<uint8_t>(e >> 8);
        p += 2;
    }
    pst_store_u32(buffer + 4608, s_tex.clut_id);
    pst_store_u32(buffer + 4612, s_tex.clut_count);
    pst_store_u32(buffer + 4616, s_tex.clut_valid);
    pst_store_u32(buffer + 4620, s_tex.page);
    return 1;
}

// Validates the whole record before anything is applied.
static int source_texture_wire(const uint8_t* record, uint32_t size, int apply) {
    if (record == nullptr || size != SW_SOURCE_TEXTURE_RECORD_BYTES) return 0;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t* l = record + 16 * i;
        if (pst_load_u32(l + 12) > 1 || pst_load_u32(l) >= 0x80000u) return 0;
    }
    const uint32_t id = pst_load_u32(record + 4608), count = pst_load_u32(record + 4612);
    const uint32_t valid = pst_load_u32(record + 4616), page = pst_load_u32(record + 4620);
    if (id >= 0x10000u || (count != 0 && count != 16 && count != 256) || valid > 1 || (page & ~0x19Fu) != 0) return 0;
    if (!apply) return 1;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t* l = record + 16 * i;
        CacheLine& line = s_tex.lines[i];
        line.key = pst_load_u32(l);
        for (uint32_t k = 0; k < 4; ++k) line.pixels[k] = static_cast<uint16_t>(l[4 + 2 * k] | (l[5 + 2 * k] << 8));
        line.valid = pst_load_u32(l + 12);
    }
    for (uint32_t k = 0; k < 256; ++k) s_tex.clut[k] = static_cast<uint16_t>(record[4096 + 2 * k] | (record[4097 + 2 * k] << 8));
    s_tex.clut_id = id;
    s_tex.clut_count = count;
    s_tex.clut_valid = valid;
    s_tex.page = page;
    return 1;
}

extern "C" int sw_source_texture_snapshot_read(const uint8_t* record, uint32_t size, int apply) {
    return source_texture_wire(record, size, apply);
}
