// Co-simulation dump of the GPU register state.
#include "gpu/diagnostics/gpu_cosim_dump.h"

#include <cstdint>
#include <cstdio>

#include "gpu/gpu_state.h"

namespace {

struct CosimField {
    const char* name;
    uint32_t value;  // signed fields as their two's-complement bits
};

// Appends formatted pieces into the room left, like a bounded print; stops once fewer than 2 bytes
// remain.
struct CosimText {
    char* buffer;
    size_t size;
    size_t used;
    int last;
    bool failed;

    template <typename... Args>
    void put(const char* format, Args... args) {
        if (failed || size - used < 2) return;
        last = std::snprintf(buffer + used, size - used, format, args...);
        if (last < 0) {
            failed = true;
            return;
        }
        size_t room = size - used - 1;
        used += static_cast<size_t>(last) < room ? static_cast<size_t>(last) : room;
    }
};

uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

extern "C" int gpu_cosim_dump(char* buffer, size_t size) {
    if (buffer == nullptr || size < 1) return 0;
    const GpuState& g = g_gpu;
    const CosimField head[] = {
        {"texpage_x", g.texpage_x},
        {"texpage_y", g.texpage_y},
        {"semi_transparency", g.semi_transparency},
        {"texpage_colors", g.texpage_colors},
        {"dither_enabled", g.dither_enabled},
        {"draw_to_display", g.draw_to_display},
        {"texture_disable", g.texture_disable},
        {"texture_window_value", g.texture_window_value},
        {"set_mask_bit", g.set_mask_bit},
        {"check_mask_bit", g.check_mask_bit},
        {"interlace_field", g.interlace_field},
        {"reverse_flag", g.reverse_flag},
        {"draw_area_left", u(g.draw_area_left)},
        {"draw_area_top", u(g.draw_area_top)},
        {"draw_area_right", u(g.draw_area_right)},
        {"draw_area_bottom", u(g.draw_area_bottom)},
        {"draw_offset_x", u(g.draw_offset_x)},
        {"draw_offset_y", u(g.draw_offset_y)},
        {"hres1", g.hres1},
        {"hres2", g.hres2},
        {"vres", g.vres},
        {"video_mode", g.video_mode},
        {"display_depth", g.display_depth},
        {"vertical_interlace", g.vertical_interlace},
        {"display_disabled", g.display_disabled},
        {"irq1_flag", g.irq1_flag},
        {"dma_direction", g.dma_direction},
        {"lcf", g.lcf},
        {"display_area_x", g.display_area_x},
        {"display_area_y", g.display_area_y},
        {"h_display_x1", g.h_display_x1},
        {"h_display_x2", g.h_display_x2},
        {"v_display_y1", g.v_display_y1},
        {"v_display_y2", g.v_display_y2},
        {"gpuread_latch", g.gpuread_latch},
        {"gpuread_data_last", g.gpuread_data_last},
        {"gp0_state", g.gp0_state},
    };
    const CosimField tail[] = {
        {"gp0_words_collected", g.gp0_words_collected},
        {"gp0_words_needed", g.gp0_words_needed},
        {"gp0_next_source_addr", g.gp0_next_source_addr},
        {"gp0_cmd_source_addr", g.gp0_cmd_source_addr},
        {"polyline_color", g.polyline_color},
        {"polyline_prev_x", u(g.polyline_prev_x)},
        {"polyline_prev_y", u(g.polyline_prev_y)},
        {"polyline_prev_c", g.polyline_prev_c},
        {"polyline_semi_trans", g.polyline_semi_trans},
        {"polyline_has_prev", g.polyline_has_prev},
        {"vram_write_x", g.vram_write_x},
        {"vram_write_y", g.vram_write_y},
        {"vram_write_w", g.vram_write_w},
        {"vram_write_h", g.vram_write_h},
        {"vram_write_col", g.vram_write_col},
        {"vram_write_row", g.vram_write_row},
        {"vram_write_remaining", g.vram_write_remaining},
        {"vram_read_active", g.vram_read_active},
        {"vram_read_x", g.vram_read_x},
        {"vram_read_y", g.vram_read_y},
        {"vram_read_w", g.vram_read_w},
        {"vram_read_h", g.vram_read_h},
        {"vram_read_col", g.vram_read_col},
        {"vram_read_row", g.vram_read_row},
    };
    buffer[0] = '\0';
    CosimText text{buffer, size, 0, 0, false};
    for (const CosimField& f : head) text.put(" %s %llx", f.name, static_cast<unsigned long long>(f.value));
    for (int i = 0; i < 16; i++) text.put(" gp0_cmd_buf%d %08x", i, g.gp0_cmd_buf[i]);
    for (const CosimField& f : tail) text.put(" %s %llx", f.name, static_cast<unsigned long long>(f.value));
    text.put("%s", "\n");
    if (text.failed) buffer[0] = '\0';
    return text.last;
}
