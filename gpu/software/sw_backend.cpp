// The software back-end table: every slot in the order of GpuBackend.
#include "gpu/software/sw_backend.h"

extern "C" const GpuBackend SW_BACKEND = {
    "software",
    sw_renderer_init,                  // 1
    sw_renderer_set_scale,             // 2
    sw_renderer_scale,                 // 3
    sw_set_texture_filter,             // 4
    sw_texture_filter,                 // 5
    sw_set_semi_transparency,          // 6
    sw_set_mask_bits,                  // 7
    sw_set_texture_window,             // 8
    sw_set_color_modulation,           // 9
    sw_set_precise_triangle,           // 10
    sw_set_perspective_triangle,       // 11
    nullptr,                           // 12 dithering: this back end never dithers
    nullptr,                           // 13 skipped field: asked of the GPU core per primitive
    sw_fill_rect,                      // 14
    sw_copy_rect,                      // 15
    sw_draw_flat_triangle,             // 16
    sw_draw_gouraud_triangle,          // 17
    sw_draw_textured_triangle,         // 18
    sw_draw_shaded_textured_triangle,  // 19
    sw_draw_flat_rect,                 // 20
    sw_draw_textured_rect,             // 21
    sw_draw_textured_rect_scaled,      // 22
    sw_draw_line,                      // 23
    sw_draw_shaded_line,               // 24
    sw_render_display,                 // 25
    sw_render_display_hires,           // 26
    sw_vram_write,                     // 27
    sw_vram_read,                      // 28
    sw_vram_transfer_in,               // 29
    sw_vram_transfer_out,              // 30
    sw_set_draw_area,                  // 31
    sw_get_draw_area,                  // 32
    sw_set_draw_offset,                // 33
    sw_wide_configure,                 // 34
    sw_wide_set_view,                  // 35
    sw_wide_set_target,                // 36
    sw_wide_disable_target,            // 37
    sw_wide_clear,                     // 38
    sw_wide_clear_margins,             // 39
    sw_render_wide_display,            // 40
    sw_wide_dump_full,                 // 41
    nullptr,  // 42 depth triangle
    nullptr,  // 43 replacement-texture note
    nullptr,  // 44 open upload
    sw_wide_feedback_rect,  // 45
    nullptr,  // 46 display mode changed
};
