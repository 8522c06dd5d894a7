// Software rasteriser VRAM block operations: fills, copies, pixel access, transfers and scan-out.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gpu/software/sw_internal.h"

namespace {

std::vector<uint16_t> copy_row;     // one source row segment of a copy
std::vector<uint16_t> copy_scaled;  // its s rows in the scaled copy
std::vector<uint16_t> expand_row;   // one VRAM row expanded to the scaled width

inline int wrap(int64_t v, int m) {
    const int64_t r = v % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// Fills the s x s block of the scaled copy at (s x col, s x row) with one value.
void scaled_block(int col, int row, uint16_t value) {
    const SwState& s = sw_state;
    const int k = s.scale;
    for (int r = 0; r < k; r++) {
        uint16_t* dst = s.scaled + static_cast<int64_t>(wrap(static_cast<int64_t>(row) * k + r, s.scaled_height)) *
                                       s.scaled_width;
        for (int q = 0; q < k; q++) dst[wrap(static_cast<int64_t>(col) * k + q, s.scaled_width)] = value;
    }
}

// Rebuilds the whole scaled copy from VRAM, each VRAM pixel filling its block.
void scaled_rebuild(void) {
    const SwState& s = sw_state;
    const int k = s.scale;
    expand_row.resize(static_cast<size_t>(s.scaled_width));
    for (int y = 0; y < 512; y++) {
        const uint16_t* src = s.vram + y * 1024;
        for (int x = 0; x < 1024; x++)
            for (int q = 0; q < k; q++) expand_row[static_cast<size_t>(x * k + q)] = src[x];
        for (int r = 0; r < k; r++)
            std::memcpy(s.scaled + static_cast<int64_t>(y * k + r) * s.scaled_width, expand_row.data(),
                        static_cast<size_t>(s.scaled_width) * sizeof(uint16_t));
    }
}

// Converts w x h pixels of a pixel array from (x, y), rows and columns wrapped at its size.
void scan_out(const uint16_t* src, int width, int height, uint32_t* dst, int pitch, int x, int y, int w, int h) {
    const int x0 = wrap(x, width);
    for (int j = 0; j < h; j++) {
        const uint16_t* row = src + static_cast<int64_t>(wrap(static_cast<int64_t>(y) + j, height)) * width;
        uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<int64_t>(j) * pitch);
        if (x0 + w <= width) {
            const uint16_t* in = row + x0;
            for (int i = 0; i < w; i++) out[i] = sw_to_argb(in[i]);
        } else {
            for (int i = 0; i < w; i++) out[i] = sw_to_argb(row[wrap(static_cast<int64_t>(x0) + i, width)]);
        }
    }
}

}  // namespace

extern "C" void sw_fill_rect(int x, int y, int w, int h, uint16_t color) {
    SwState& s = sw_state;
    s.change_counter++;
    const int x0 = x & 1023, y0 = y & 511;
    if (w > 0 && h > 0) {
        for (int i = 0; i < h; i++) {
            uint16_t* row = s.vram + ((y0 + i) & 511) * 1024;
            if (x0 + w <= 1024) {
                std::fill(row + x0, row + x0 + w, color);
            } else {
                for (int j = 0; j < w; j++) row[(x0 + j) & 1023] = color;
            }
        }
    }
    gpu_vram_dirty_mark_rect(x0, y0, w, h);
    if (s.scaled) {
        s.change_counter++;
        const int k = s.scale;
        for (int64_t i = 0; i < static_cast<int64_t>(k) * h; i++) {
            uint16_t* row = s.scaled + static_cast<int64_t>(wrap(static_cast<int64_t>(y0) * k + i, s.scaled_height)) *
                                           s.scaled_width;
            for (int64_t j = 0; j < static_cast<int64_t>(k) * w; j++)
                row[wrap(static_cast<int64_t>(x0) * k + j, s.scaled_width)] = color;
        }
    }
}

extern "C" void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    SwState& s = sw_state;
    s.change_counter++;
    if (h <= 0) return;
    if (w <= 0) {
        if (g_psx_vram_dirty_tracking)
            for (int i = 0; i < h; i++) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>((dy + i) & 511));
        return;
    }
    const int k = s.scale;
    const uint16_t bit15 = s.set_mask ? 0x8000 : 0;
    copy_row.resize(static_cast<size_t>(w));
    if (s.scaled) copy_scaled.resize(static_cast<size_t>(k) * k * w);
    const int64_t scaled_pitch = static_cast<int64_t>(k) * w;
    for (int i = 0; i < h; i++) {
        // The whole source row is read before the destination row is written, so overlaps within one
        // row never smear; a destination further down does read rows already written.
        const int src_row = (sy + i) & 511;
        const int dst_row = (dy + i) & 511;
        for (int j = 0; j < w; j++) copy_row[static_cast<size_t>(j)] = s.vram[src_row * 1024 + ((sx + j) & 1023)];
        if (s.scaled) {
            for (int r = 0; r < k; r++) {
                const uint16_t* srow =
                    s.scaled +
                    static_cast<int64_t>(wrap(static_cast<int64_t>(src_row) * k + r, s.scaled_height)) * s.scaled_width;
                for (int64_t q = 0; q < scaled_pitch; q++)
                    copy_scaled[static_cast<size_t>(r * scaled_pitch + q)] =
                        srow[wrap(static_cast<int64_t>(sx & 1023) * k + q, s.scaled_width)];
            }
        }
        uint16_t* drow = s.vram + dst_row * 1024;
        for (int j = 0; j < w; j++) {
            const int col = (dx + j) & 1023;
            if (s.check_mask && (drow[col] & 0x8000)) continue;
            drow[col] = static_cast<uint16_t>(copy_row[static_cast<size_t>(j)] | bit15);
            if (!s.scaled) continue;
            for (int r = 0; r < k; r++) {
                uint16_t* out =
                    s.scaled +
                    static_cast<int64_t>(wrap(static_cast<int64_t>(dst_row) * k + r, s.scaled_height)) * s.scaled_width;
                for (int q = 0; q < k; q++)
                    out[wrap(static_cast<int64_t>(col) * k + q, s.scaled_width)] = static_cast<uint16_t>(
                        copy_scaled[static_cast<size_t>(r * scaled_pitch + static_cast<int64_t>(j) * k + q)] | bit15);
            }
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(dst_row));
    }
}

extern "C" void sw_vram_write(int x, int y, uint16_t value) {
    SwState& s = sw_state;
    s.change_counter++;
    s.vram[(y & 511) * 1024 + (x & 1023)] = value;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(y & 511));
    if (s.scaled) scaled_block(x & 1023, y & 511, value);
}

extern "C" uint16_t sw_vram_read(int x, int y) { return sw_state.vram[(y & 511) * 1024 + (x & 1023)]; }

extern "C" void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
    SwState& s = sw_state;
    if (w <= 0 || h <= 0 || !src || !s.vram) return;
    s.change_counter++;
    if (x == 0 && y == 0 && w == 1024 && h == 512) {
        std::memcpy(s.vram, src, GPU_VRAM_BYTES);
        gpu_vram_dirty_mark_all();
        if (s.scaled) {
            s.change_counter++;
            scaled_rebuild();
        }
        return;
    }
    const int x0 = x & 1023, y0 = y & 511;
    if (!s.scaled && x0 + w <= 1024 && y0 + h <= 512) {
        for (int i = 0; i < h; i++)
            std::memcpy(s.vram + (y0 + i) * 1024 + x0, src + static_cast<int64_t>(i) * w,
                        static_cast<size_t>(w) * sizeof(uint16_t));
        gpu_vram_dirty_mark_rect(x0, y0, w, h);
        return;
    }
    for (int i = 0; i < h; i++) {
        const int row = (y + i) & 511;
        for (int j = 0; j < w; j++) {
            const int col = (x + j) & 1023;
            const uint16_t value = src[static_cast<int64_t>(i) * w + j];
            s.vram[row * 1024 + col] = value;
            if (s.scaled) scaled_block(col, row, value);
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(row));
    }
}

extern "C" void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
    const SwState& s = sw_state;
    if (w <= 0 || h <= 0 || !dst || !s.vram) return;
    if (x == 0 && y == 0 && w == 1024 && h == 512) {
        std::memcpy(dst, s.vram, GPU_VRAM_BYTES);
        return;
    }
    const int x0 = x & 1023, y0 = y & 511;
    if (x0 + w <= 1024 && y0 + h <= 512) {
        for (int i = 0; i < h; i++)
            std::memcpy(dst + static_cast<int64_t>(i) * w, s.vram + (y0 + i) * 1024 + x0,
                        static_cast<size_t>(w) * sizeof(uint16_t));
        return;
    }
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++)
            dst[static_cast<int64_t>(i) * w + j] = s.vram[((y + i) & 511) * 1024 + ((x + j) & 1023)];
}

extern "C" int sw_render_display(uint32_t* dst, int pitch, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || !dst) return 0;
    scan_out(sw_state.vram, 1024, 512, dst, pitch, x, y, w, h);
    return w * h;
}

extern "C" int sw_render_display_hires(uint32_t* dst, int pitch, int x, int y, int w, int h) {
    const SwState& s = sw_state;
    if (!s.scaled || s.scale <= 1) return sw_render_display(dst, pitch, x, y, w, h);
    if (w <= 0 || h <= 0 || !dst) return 0;
    const int k = s.scale;
    scan_out(s.scaled, s.scaled_width, s.scaled_height, dst, pitch, k * x, k * y, k * w, k * h);
    return w * h * k * k;
}
