// Background column streaming: layer layout, layer views, streaming hooks and the fresh-column refill.
#include "gpu/widescreen/backgrounds/ws_bg2d.h"

#include <algorithm>

#include "gpu/backend.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gpu/widescreen/views/ws_viewport.h"

namespace {

struct Bg2dLayout {
    uint32_t layer_base, ring_base, map_size_addr, layer_stride_addr;
    uint32_t ring_cols, layer_count, layer_struct_stride, packet_cap;
};

// Until the title configures its layout the ring keeps 64 columns of 3 layers 84 bytes apart.
constexpr Bg2dLayout kLayoutAtLoad = {0, 0, 0, 0, 64, 3, 84, 1000};

// The title keeps its chunk table and tile-index data addresses in scratchpad words 1 and 2.
constexpr uint32_t kChunkTableWord = 0x1F800004u, kTileDataWord = 0x1F800008u;

struct LayerRecord {
    uint32_t first_packet = 0, last_packet = 0, frame = 0;
    WsViewWindow view = {};
};

struct Bg2d {
    Bg2dLayout layout = kLayoutAtLoad;
    uint32_t arena_addr = 0, arena_size = 0;
    bool parent_links = true;
    int32_t cols = 21;
    int current = -1;
    uint32_t layer_mask = 0;
    LayerRecord layers[8];
    uint32_t arena_generation = 0;
    bool freshfix = true;
    int32_t refill_count = 0;
    int64_t refresh_frame = -1;
    int64_t stage_frame = -1;  // the frame of the last margin clearing
};

Bg2d bg;

bool host_arena() { return bg.arena_size != 0; }
bool wide_frame() { return ws_config().mode == 2 && !gpu_ws_present_native_43(); }
// Mode 2 on a wide frame with a display (or viewport) of at most 384 pixels.
bool wide_small_display() { return wide_frame() && ws_disp_w() <= 384; }
bool widening() { return wide_small_display() && !host_arena(); }

uint32_t layer_record(int layer) { return bg.layout.layer_base + uint32_t(layer) * bg.layout.layer_struct_stride; }
int32_t scroll_x(int layer) { return ws_read_s16(layer_record(layer) + 10); }
int32_t scroll_y(int layer) { return ws_read_s16(layer_record(layer) + 14); }
int32_t first_chunk(int layer) { return int32_t(ws_read_u8(layer_record(layer) + 77)); }
int32_t last_chunk(int layer) { return int32_t(ws_read_u8(layer_record(layer) + 78)); }
int32_t parent_index(int layer) { return int8_t(ws_read_u8(layer_record(layer) + 82)); }

int32_t columns_of(int32_t reveal) { return (reveal + 15) / 16; }

WsViewWindow current_view() { return ws_bg2d_layer_view(bg.current); }

int32_t right_cols() { return widening() ? columns_of(current_view().right_reveal) : 0; }

uint32_t ring_entry(int layer, int32_t row, int32_t column) {
    const uint32_t n = bg.layout.ring_cols;
    return bg.layout.ring_base + uint32_t(layer) * n * 64 + (uint32_t(column) + n * uint32_t(row)) * 2;
}

// Fills (or, with write off, compares) one ring column from the map; y is the scroll y - 16.
int bg2d_fill_column(int layer, int32_t x, int32_t y, int32_t layer_x, bool write, int32_t* count,
                     int32_t* mismatches) {
    if (x < 0) return 0;
    const int32_t f = first_chunk(layer), l = last_chunk(layer);
    if (x < 256 * f) return 2;
    int32_t chunk_column = x / 256;
    if (chunk_column > l) {
        if (layer_x >= 256 * l + 256) return 2;
        chunk_column = x / 256 - l - 1 + f;
    }
    const uint32_t map_width = ws_read_u8(bg.layout.map_size_addr);
    const uint32_t chunk_table = ws_read_u32(kChunkTableWord), tile_data = ws_read_u32(kTileDataWord);
    if (map_width == 0 || chunk_table == 0 || tile_data == 0) return 0;
    const uint32_t position =
        chunk_table + uint32_t(chunk_column) + uint32_t(layer) * ws_read_u16(bg.layout.layer_stride_addr);
    const int32_t top = std::max(y, 0);
    const int32_t n = int32_t(bg.layout.ring_cols);
    int32_t chunk_row = top / 256, tile_row = (top / 16) & 15, ring_row = (top / 16) & 31;
    const int32_t ring_column = ((x % (16 * n)) / 16) & (n - 1), tile_column = (x / 16) & 15;
    const int rows = y < 0 ? 17 : 18;
    for (int i = 0; i < rows; ++i) {
        const uint32_t id = ws_read_u8(position + uint32_t(chunk_row) * map_width);
        const uint32_t entry = ws_read_u16(tile_data + id * 512 + uint32_t(tile_row) * 32 + uint32_t(tile_column) * 2);
        const uint32_t at = ring_entry(layer, ring_row, ring_column);
        if (write) {
            ws_write_u16(at, entry);
        } else {
            ++*count;
            if (ws_read_u16(at) != entry) ++*mismatches;
        }
        if (++tile_row == 16) {
            tile_row = 0;
            ++chunk_row;
        }
        ring_row = (ring_row + 1) & 31;
    }
    return 1;
}

// Every streamed column of every layer: refilled (write on) or compared.
void walk_columns(bool write, int32_t* count, int32_t* mismatches) {
    const int32_t layers = int32_t(bg.layout.layer_count);
    for (int i = 0; i < layers; ++i) {
        int32_t x = scroll_x(i), y = scroll_y(i);
        const int32_t parent = parent_index(i);
        if (bg.parent_links && parent >= 0 && parent < layers) {
            x += scroll_x(parent);
            y += scroll_y(parent);
        }
        const WsViewWindow view = ws_bg2d_layer_view(i);
        const int32_t j0 = -columns_of(view.left_reveal), j1 = columns_of(view.right_reveal) + bg.cols;
        for (int32_t j = j0; j < j1; ++j) {
            if (x + 16 * j >= 0) {
                if (bg2d_fill_column(i, x + 16 * j, y - 16, x, write, count, mismatches) && write)
                    ++bg.refill_count;
                continue;
            }
            if (!write) continue;
            const int32_t column = (j + x / 16) & int32_t(bg.layout.ring_cols - 1);
            int32_t row = ((y < 17 ? 0 : y - 16) >> 4) & 31;
            const int rows = y < 16 ? 17 : 18;
            for (int r = 0; r < rows; ++r, row = (row + 1) & 31) ws_write_u16(ring_entry(i, row, column), 0);
        }
    }
}

void refresh_once_per_frame() {
    const int64_t frame = ws_frame();
    if (bg.refresh_frame == frame) return;
    bg.refresh_frame = frame;
    ws_view_sample();
    psx_ws_qvr6_bg_refill_all();
}

}  // namespace

void ws_bg2d_reset(void) { bg = Bg2d{}; }

WsViewWindow ws_bg2d_layer_view(int layer) {
    WsViewWindow v = ws_view_window();
    const int32_t e = wide_frame() ? ws_nw_configured_offset() : 0;
    if (layer < 0 || layer >= 8 || !ws_view_enabled() || !(bg.layer_mask >> layer & 1) ||
        !(ws_read_u8(layer_record(layer) + 82) & 0x80))
        return v;
    const int32_t x = scroll_x(layer);
    const int32_t lb = 256 * first_chunk(layer), r = 256 * last_chunk(layer) + 256;
    const int32_t w = ws_disp_w(), b = w + 2 * e;
    if (r - lb >= b && x >= lb && x + w <= r) {
        const int32_t left = std::max(x + b - r, std::min(v.shift + e, x - lb));
        v.shift = left - e;
        v.left_reveal = left;
        v.right_reveal = 2 * e - left;
    } else if (host_arena() && b > r - lb && r > lb) {
        const int32_t d = b - (r - lb);
        v.left_pad = d / 2;
        v.right_pad = d - d / 2;
        v.shift = x - lb - e + v.left_pad;
        v.left_reveal = std::max(x - lb, 0);
        v.right_reveal = std::max(r - (x + w), 0);
    }
    return v;
}

int32_t ws_bg2d_left_cols(void) {
    if (!widening()) return 0;
    const int32_t left = current_view().left_reveal;
    return left > 0 ? columns_of(left) : 0;
}

extern "C" {

void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr,
                           uint32_t layer_stride_addr, uint32_t ring_cols, uint32_t layer_count,
                           uint32_t layer_struct_stride, uint32_t packet_cap) {
    bg.layout = Bg2dLayout{layer_base,  ring_base,   map_size_addr,       layer_stride_addr,
                           ring_cols,   layer_count, layer_struct_stride, packet_cap};
}

void gpu_ws_bg2d_set_host_arena(uint32_t address, uint32_t size) {
    bg.arena_addr = address & 0x1FFFFFFFu;
    bg.arena_size = (bg.arena_addr & 31) == 0 && size >= 32 ? size : 0;
}

int gpu_ws_bg2d_host_arena(uint32_t* base, uint32_t* size) {
    *base = host_arena() ? bg.arena_addr : 0;
    *size = bg.arena_size;
    return host_arena() ? 1 : 0;
}

uint32_t gpu_ws_bg_layer_generation(void) { return bg.arena_generation; }

void gpu_ws_bg2d_set_parent_links(int on) { bg.parent_links = on != 0; }

int gpu_ws_bg2d_begin_view_layer(int layer, uint32_t packet_address, uint32_t layer_mask) {
    if (host_arena()) {
        ws_view_sample();
        if (layer == 0) ++bg.arena_generation;
    }
    const int applies = ws_view_enabled();
    if (applies && layer >= 0 && layer < 8) {
        bg.layer_mask = layer_mask;
        bg.current = layer;
        const uint32_t address = packet_address & 0x1FFFFFFFu;
        bg.layers[layer] = LayerRecord{address, address, ws_frame(), bg.layers[layer].view};
    }
    return applies;
}

void gpu_ws_bg2d_end_view_layer(int layer, uint32_t packet_address) {
    if (!ws_view_enabled() || layer < 0 || layer >= 8) return;
    bg.layers[layer].last_packet = packet_address & 0x1FFFFFFFu;
    bg.layers[layer].view = ws_bg2d_layer_view(layer);
    bg.current = -1;
}

int32_t gpu_ws_bg2d_get_view(int layer, int32_t* out) {
    if (!wide_small_display()) return 0;
    const WsViewWindow v = layer >= 0 && layer < 8 ? bg.layers[layer].view : ws_bg2d_layer_view(layer);
    out[0] = v.left_reveal;
    out[1] = v.right_reveal;
    out[2] = v.shift;
    out[3] = v.left_pad;
    out[4] = v.right_pad;
    return ws_disp_w();
}

int32_t psx_ws_bg2d_cols(int32_t n) {
    bg.cols = n;
    refresh_once_per_frame();
    return n + ws_bg2d_left_cols() + right_cols();
}

int32_t psx_ws_bg2d_startcol(int32_t column, int32_t mask) {
    refresh_once_per_frame();
    return (column - ws_bg2d_left_cols()) & mask;
}

int32_t psx_ws_bg2d_startx(int32_t x) { return x - 16 * ws_bg2d_left_cols(); }
int32_t psx_ws_bg2d_stream_left(int32_t x) { return x - 16 * ws_bg2d_left_cols(); }
int32_t psx_ws_bg2d_stream_right(int32_t x) { return x + 16 * right_cols(); }

int32_t psx_ws_bg2d_undercap(int32_t count, int32_t cap) {
    const int32_t left = ws_bg2d_left_cols();
    const bool extra = widening() ? left + right_cols() > 0 : left > 0;
    return count < (extra ? int32_t(bg.layout.packet_cap) : cap) ? 1 : 0;
}

int32_t psx_ws_qvr6_bg_cols(int32_t n) { return psx_ws_bg2d_cols(n); }
int32_t psx_ws_qvr6_bg_startcol(int32_t column) { return psx_ws_bg2d_startcol(column, 63); }
int32_t psx_ws_qvr6_bg_startx(int32_t x) { return psx_ws_bg2d_startx(x); }
int32_t psx_ws_qvr6_bg_stream_left(int32_t x) { return psx_ws_bg2d_stream_left(x); }
int32_t psx_ws_qvr6_bg_stream_right(int32_t x) { return psx_ws_bg2d_stream_right(x); }
int32_t psx_ws_qvr6_bg_undercap(int32_t count) { return psx_ws_bg2d_undercap(count, 1000); }
uint32_t psx_ws_qvr6_bg_bufbase(uint32_t address) { return address; }

void psx_ws_qvr6_bg_stage_init(void) {
    const int64_t frame = ws_frame();
    if (bg.stage_frame == frame || !ws_config().clear_reveal || ws_config().mode != 2) return;
    bg.stage_frame = frame;
    if (host_arena()) return;
    const int32_t* xs = nullptr;
    const int buffers = gpu_ws_nw_target_buffers(&xs);
    for (int i = 0; i < buffers; ++i) gr_wide_clear_margins(xs[i], 0, 512, 0, 3);
}

void psx_ws_qvr6_bg_refill_all(void) {
    if (host_arena() || !bg.freshfix || !wide_small_display() || ws_nw_configured_offset() <= 0) return;
    bg.refill_count = 0;
    walk_columns(true, nullptr, nullptr);
}

void gpu_ws_qvr6_set_freshfix(int on) { bg.freshfix = on != 0; }
int gpu_ws_qvr6_freshfix_get(void) { return bg.freshfix ? 1 : 0; }
int32_t gpu_ws_qvr6_refill_cols(void) { return bg.refill_count; }

int32_t gpu_ws_qvr6_validate(int32_t* mismatches) {
    int32_t count = 0, differing = 0;
    walk_columns(false, &count, &differing);
    if (mismatches) *mismatches = differing;
    return count;
}

}  // extern "C"
