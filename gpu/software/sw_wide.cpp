// Software rasteriser wide target: one widened picture per display buffer, its view, clears,
// feedback copies and scan-out.
#include <algorithm>
#include <cstdlib>

#include "gpu/gpu_registers.h"
#include "gpu/software/sw_internal.h"
#include "gpu/widescreen/ws_services.h"

namespace {

size_t wide_pixels(void) {
    const SwState& s = sw_state;
    return static_cast<size_t>(s.wide_width) * static_cast<size_t>(s.scale) * 512u * static_cast<size_t>(s.scale);
}

// The buffer of a display-buffer key, or null.
uint16_t* find_buffer(int32_t key) {
    const SwState& s = sw_state;
    for (int i = 0; i < 4; i++)
        if (s.wide_buffers[i] && s.wide_keys[i] == key) return s.wide_buffers[i];
    return nullptr;
}

// The buffer of a key, made zero-filled in the first free slot when there is none yet; null when
// all four slots hold other keys or the allocation fails.
uint16_t* find_or_make_buffer(int32_t key) {
    SwState& s = sw_state;
    if (uint16_t* found = find_buffer(key)) return found;
    for (int i = 0; i < 4; i++) {
        if (s.wide_buffers[i]) continue;
        s.wide_buffers[i] = static_cast<uint16_t*>(std::calloc(wide_pixels(), sizeof(uint16_t)));
        if (!s.wide_buffers[i]) return nullptr;
        s.wide_keys[i] = key;
        return s.wide_buffers[i];
    }
    return nullptr;
}

// Fills columns [x0, x1) of the buffer's rows s*y .. s*(y + height) - 1 that lie inside it.
void fill_band(uint16_t* buffer, int32_t y, int32_t height, int x0, int x1, uint16_t color) {
    const SwState& s = sw_state;
    const int64_t k = s.scale;
    const int64_t first = std::max<int64_t>(k * y, 0);
    const int64_t end = std::min<int64_t>(k * (static_cast<int64_t>(y) + height), 512 * k);
    const int64_t width = k * s.wide_width;
    for (int64_t r = first; r < end; r++) std::fill(buffer + r * width + x0, buffer + r * width + x1, color);
}

void convert_row(const uint16_t* src, int count, uint32_t* dst) {
    for (int i = 0; i < count; i++) dst[i] = sw_to_argb(src[i]);
}

}  // namespace

RasterTarget sw_target_wide(void) {
    const SwState& s = sw_state;
    const int k = s.scale;
    return RasterTarget{s.wide_selected,
                        k * s.wide_width,
                        512 * k,
                        k,
                        gpu_raster_skipped_row(),
                        k * s.view_left,
                        k * s.area_y1,
                        k * (s.wide_width - s.view_right) - 1,
                        k + k * s.area_y2 - 1};
}

bool sw_wide_stretches(void) {
    const SwState& s = sw_state;
    return g_ws_bd_stretch_on != 0 && s.wide_width > 0 && s.wide_selected && s.wide_width - 2 * s.wide_margin > 0 &&
           gpu_ws()->prim_in_backdrop() != 0;
}

int32_t sw_wide_stretch_x(int32_t x) {
    const SwState& s = sw_state;
    const int32_t l = s.wide_width - 2 * s.wide_margin;
    const float m = static_cast<float>(l) * 0.5f + static_cast<float>(s.wide_key);
    const float factor = g_ws_bd_stretch_pct <= 0 ? static_cast<float>(s.wide_width) / static_cast<float>(l)
                                                  : static_cast<float>(g_ws_bd_stretch_pct) / 100.0f;
    const float stretched = m + factor * (static_cast<float>(x) - m);
    return static_cast<int32_t>(stretched + (stretched < 0.0f ? -0.5f : 0.5f));
}

void sw_wide_free_buffers(void) {
    SwState& s = sw_state;
    for (int i = 0; i < 4; i++) {
        std::free(s.wide_buffers[i]);
        s.wide_buffers[i] = nullptr;
        s.wide_keys[i] = -1;
    }
    s.wide_selected = nullptr;
}

extern "C" void sw_wide_configure(int width, int margin) {
    SwState& s = sw_state;
    if (width == s.wide_width && width > 0) {
        s.wide_margin = margin;
        return;
    }
    sw_wide_free_buffers();
    s.wide_width = width > 0 ? width : 0;
    s.wide_margin = width > 0 ? margin : 0;
}

extern "C" int sw_wide_width(void) { return sw_state.wide_width; }

extern "C" void sw_wide_set_view(int enabled, int offset, int left, int right) {
    SwState& s = sw_state;
    if (!enabled) offset = left = right = 0;
    s.view_enabled = enabled;
    s.view_offset = offset;
    s.view_left = left;
    s.view_right = right;
}

extern "C" void sw_wide_set_target(int key) {
    SwState& s = sw_state;
    s.wide_key = key;
    s.wide_selected = s.wide_width >= 1 ? find_or_make_buffer(key) : nullptr;
}

extern "C" void sw_wide_disable_target(void) { sw_state.wide_selected = nullptr; }

extern "C" void sw_wide_clear(int key, int y, int height, uint16_t color) {
    const SwState& s = sw_state;
    if (s.wide_width <= 0) return;
    uint16_t* buffer = find_or_make_buffer(key);
    if (buffer) fill_band(buffer, y, height, 0, s.scale * s.wide_width, color);
}

extern "C" void sw_wide_clear_margins(int key, int y, int height, uint16_t color, int flags) {
    const SwState& s = sw_state;
    if (s.wide_width <= 0) return;
    uint16_t* buffer = find_or_make_buffer(key);
    const int h = s.scale * s.wide_margin, e = s.scale * s.wide_width;
    if (!buffer || h <= 0 || 2 * h >= e) return;
    if (flags & 1) fill_band(buffer, y, height, 0, h, color);
    if (flags & 2) fill_band(buffer, y, height, e - h, e, color);
}

// semi_mode below 0 draws opaque; otherwise semi-transparent with that mode.
extern "C" void sw_wide_feedback_rect(int source_key, int source_x, int source_y, int x, int y, int width,
                                      int height, int red, int green, int blue, int raw, int semi_mode) {
    SwState& s = sw_state;
    const uint16_t* source = s.wide_width > 0 ? find_buffer(source_key) : nullptr;
    if (!source || !s.wide_selected || s.wide_selected == source || width <= 0 || height <= 0) return;
    s.change_counter++;
    const int saved_semi = s.semi, saved_mode = s.semi_mode;
    s.semi = semi_mode >= 0;
    s.semi_mode = semi_mode & 3;
    const RasterTarget t = sw_target_wide();
    const int64_t k = s.scale, source_width = k * s.wide_width;
    const int64_t source_column = k * (static_cast<int64_t>(source_x) + s.wide_margin + s.view_offset - source_key);
    const int64_t column = k * (static_cast<int64_t>(s.wide_margin) + s.view_offset + x - s.wide_key);
    for (int64_t i = 0; i < k * height; i++) {
        const int64_t row = k * source_y + i;
        if (row < 0 || row >= 512 * k) continue;
        for (int64_t j = 0; j < k * width; j++) {
            const int64_t col = source_column + j;
            if (col < 0 || col >= source_width) continue;
            const uint16_t p = source[row * source_width + col];
            if (p == 0) continue;
            put_textured(t, static_cast<int>(column + j), static_cast<int>(k * y + i), static_cast<uint16_t>(p | 0x8000),
                         red, green, blue, raw);
        }
    }
    s.semi = saved_semi;
    s.semi_mode = saved_mode;
}

extern "C" int sw_render_wide_display(uint32_t* dst, int pitch, int key, int y, int height) {
    const SwState& s = sw_state;
    const uint16_t* buffer = s.wide_width > 0 ? find_buffer(key) : nullptr;
    const int k = s.scale, rows = k * height, width = k * s.wide_width;
    if (!buffer || rows <= 0 || !dst) return 0;
    for (int i = 0; i < rows; i++) {
        const int row = std::clamp(k * y + i, 0, 512 * k - 1);
        convert_row(buffer + static_cast<int64_t>(row) * width, width,
                    reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<int64_t>(i) * pitch));
    }
    return width * rows;
}

extern "C" int sw_wide_dump_full(void* dst, int capacity, int* width, int* height, int key) {
    const SwState& s = sw_state;
    const uint16_t* buffer = s.wide_width > 0 ? find_buffer(key) : nullptr;
    if (!buffer || !dst || capacity < 0 || static_cast<size_t>(capacity) < wide_pixels()) return 0;
    const int k = s.scale, w = k * s.wide_width, h = 512 * k;
    auto* out = static_cast<uint32_t*>(dst);
    for (int r = 0; r < h; r++)
        convert_row(buffer + static_cast<int64_t>(r) * w, w, out + static_cast<int64_t>(r) * w);
    if (width) *width = w;
    if (height) *height = h;
    return w * h;
}
