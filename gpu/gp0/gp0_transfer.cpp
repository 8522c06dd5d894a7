// Fill (02h), VRAM copy (80h-9Fh) and the set-up of CPU-to-VRAM (A0h-BFh) and VRAM-to-CPU (C0h-DFh) transfers.
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/diagnostics/gpu_history.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/diagnostics/gpu_timeline.h"

// x, y, width (0 = 1024) and height (0 = 512) of a transfer rectangle.
static void transfer_rect(uint32_t pos, uint32_t size, uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h) {
    *x = pos & 0x3FF;
    *y = (pos >> 16) & 0x1FF;
    *w = size & 0x3FF;
    *h = (size >> 16) & 0x1FF;
    if (*w == 0) *w = 1024;
    if (*h == 0) *h = 512;
}

// Whether a fill at column x must also clear the widescreen target of its buffer.
static bool fill_reaches_wide_target(int32_t x) {
    const int32_t* buffers = nullptr;
    int count = gpu_ws()->nw_target_buffers(&buffers);
    for (int i = 0; i < count; i++)
        if (buffers[i] == x) return true;
    int32_t vx = 0, vw = 0;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return gpu_ws()->local_viewport_layout(&vx, &vw, nullptr, nullptr) && vw > 0 && info.height > 0 &&
           g_gpu.draw_area_right >= vx && g_gpu.draw_area_left < vx + vw &&
           g_gpu.draw_area_bottom >= g_gpu.draw_area_top && x == vx;
}

void gp0_fill(void) {
    const uint32_t* w = g_gpu.gp0_cmd_buf;
    uint16_t color = gpu_color15(w[0]);
    int32_t x = static_cast<int32_t>(w[1] & 0x3F0);
    int32_t y = static_cast<int32_t>((w[1] >> 16) & 0x1FF);
    int32_t width = static_cast<int32_t>(((w[2] & 0x3FF) + 15) & 0x7F0);
    int32_t height = static_cast<int32_t>((w[2] >> 16) & 0x1FF);
    gr_fill_rect(x, y, width, height, color);
    gpu_timeline_note(9, static_cast<uint32_t>(x | y << 16), static_cast<uint32_t>(width | height << 16));
    if (gpu_ws_native_wide_active() && fill_reaches_wide_target(x)) gr_wide_clear(x, y, height, color);
}

void gp0_vram_copy(void) {
    const uint32_t* w = g_gpu.gp0_cmd_buf;
    uint32_t sx = w[1] & 0x3FF, sy = (w[1] >> 16) & 0x1FF;
    uint32_t dx, dy, width, height;
    transfer_rect(w[2], w[3], &dx, &dy, &width, &height);
    gr_copy_rect(static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(dx), static_cast<int>(dy),
                 static_cast<int>(width), static_cast<int>(height));
    if (!g_gpu.display_depth || !gpu_movie_latch_update()) return;
    // Source rows are read before any destination row is marked, so overlapping copies follow the source.
    uint8_t marked[512];
    for (uint32_t i = 0; i < height; i++) marked[i] = g_gpu.movie_rows[(sy + i) & 511];
    for (uint32_t i = 0; i < height; i++)
        if (marked[i]) g_gpu.movie_rows[(dy + i) & 511] = 1;
}

void gp0_cpu_to_vram(void) {
    uint32_t x, y, w, h;
    transfer_rect(g_gpu.gp0_cmd_buf[1], g_gpu.gp0_cmd_buf[2], &x, &y, &w, &h);
    g_gpu.vram_write_x = static_cast<uint16_t>(x);
    g_gpu.vram_write_y = static_cast<uint16_t>(y);
    g_gpu.vram_write_w = static_cast<uint16_t>(w);
    g_gpu.vram_write_h = static_cast<uint16_t>(h);
    gr_vram_upload_begin(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
    gpu_history_upload_begin(x, y, w, h);
    g_gpu.vram_write_col = 0;
    g_gpu.vram_write_row = 0;
    g_gpu.vram_write_remaining = (w * h + 1) / 2;
    if (w * h != 0) g_gpu.gp0_state = 2;
}

void gp0_vram_to_cpu(void) {
    uint32_t x, y, w, h;
    transfer_rect(g_gpu.gp0_cmd_buf[1], g_gpu.gp0_cmd_buf[2], &x, &y, &w, &h);
    g_gpu.vram_read_x = static_cast<uint16_t>(x);
    g_gpu.vram_read_y = static_cast<uint16_t>(y);
    g_gpu.vram_read_w = static_cast<uint16_t>(w);
    g_gpu.vram_read_h = static_cast<uint16_t>(h);
    gpu_history_read_begin(x, y, w, h);
    g_gpu.vram_read_col = 0;
    g_gpu.vram_read_row = 0;
    g_gpu.vram_read_active = 1;
}
