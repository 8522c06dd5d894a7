// Renderer back-end table and the gr_* layer through which every drawing reaches the active renderer.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Slot 0 is the name, then 46 operations in fixed order. Slots marked optional may be null.
struct GpuBackend {
    const char* name;                                                          // 0
    void (*init)(uint16_t* vram);                                              // 1
    void (*set_scale)(int factor);                                             // 2
    int (*scale)(void);                                                        // 3
    void (*set_texture_filter)(int filter);                                    // 4
    int (*texture_filter)(void);                                               // 5
    void (*set_semi_transparency)(int enabled, int mode);                      // 6
    void (*set_mask_bits)(int set_mask, int check_mask);                       // 7
    void (*set_texture_window)(uint32_t window);                               // 8
    void (*set_color_modulation)(int r, int g, int b, int raw);                // 9
    void (*set_precise_triangle)(int enabled, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                 int32_t x2, int32_t y2);                      // 10 optional
    void (*set_perspective_triangle)(int enabled, float w0, float w1, float w2);  // 11 optional
    void (*set_dither)(int dither);                                            // 12 optional
    void (*set_skip_field)(int parity);                                        // 13 optional
    void (*fill_rect)(int x, int y, int w, int h, uint16_t color);             // 14
    void (*copy_rect)(int sx, int sy, int dx, int dy, int w, int h);           // 15
    void (*draw_flat_triangle)(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t color);  // 16
    // 24-bit colours: the renderer interpolates 8-bit channels.
    void (*draw_gouraud_triangle)(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2,
                                  int y2, uint32_t c2);                        // 17
    void (*draw_textured_triangle)(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                                   int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                                   uint16_t texpage);                          // 18
    void (*draw_shaded_textured_triangle)(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                          int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                          uint32_t c2, uint16_t clut_x, uint16_t clut_y,
                                          uint16_t texpage, int raw);          // 19
    void (*draw_flat_rect)(int x, int y, int w, int h, uint16_t color);        // 20
    void (*draw_textured_rect)(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y,
                               uint16_t texpage);                              // 21
    void (*draw_textured_rect_scaled)(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                      uint16_t clut_x, uint16_t clut_y, uint16_t texpage);  // 22
    void (*draw_line)(int x0, int y0, int x1, int y1, uint16_t color);         // 23
    void (*draw_shaded_line)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);  // 24
    int (*render_display)(uint32_t* dst, int stride_bytes, int x, int y, int w, int h);  // 25
    int (*render_display_hires)(uint32_t* dst, int stride_bytes, int x, int y, int w, int h);  // 26
    void (*vram_write)(int x, int y, uint16_t pixel);                          // 27
    uint16_t (*vram_read)(int x, int y);                                       // 28
    void (*vram_transfer_in)(int x, int y, int w, int h, const uint16_t* src); // 29
    void (*vram_transfer_out)(int x, int y, int w, int h, uint16_t* dst);      // 30
    void (*set_draw_area)(int left, int top, int right, int bottom);           // 31
    void (*get_draw_area)(int* left, int* top, int* right, int* bottom);       // 32
    void (*set_draw_offset)(int x, int y);                                     // 33
    void (*wide_configure)(int wide_width, int margin);                        // 34 optional
    void (*wide_set_view)(int enabled, int a, int b, int c);                   // 35 optional
    void (*wide_set_target)(int x);                                            // 36 optional
    void (*wide_disable_target)(void);                                         // 37 optional
    void (*wide_clear)(int x, int first_row, int rows, uint16_t color);        // 38 optional
    void (*wide_clear_margins)(int x, int first_row, int rows, uint16_t color, int flags);  // 39 optional
    int (*render_wide_display)(uint32_t* dst, int stride_bytes, int a, int b, int c);  // 40 optional
    int (*wide_dump_full)(void* dst, int capacity, int* width, int* height, int selector);  // 41 optional
    void (*set_depth_triangle)(int enabled, float z0, float z1, float z2);     // 42 optional
    void (*hd_texture_note)(int kind, int a, int b, int c, int d, int e, int f);  // 43 optional
    void (*vram_upload_open)(int open);                                        // 44 optional
    void (*wide_feedback_rect)(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j,
                               int k, int l);                                  // 45 optional
    void (*display_mode_changed)(void);                                        // 46 optional
};

// Active back-end numbers.
enum { GR_BACKEND_SOFTWARE = 0, GR_BACKEND_OPENGL = 1, GR_BACKEND_VULKAN = 2 };

// Selection.
void gr_set_backend(int n);
int gr_backend(void);
void gr_refresh_backend(void);
void gr_init(uint16_t* vram);
// The active table itself (for the layer's owners and tests; callers use the gr_* functions).
const GpuBackend* gr_active_table(void);

// Plain forwarders.
void gr_set_scale(int factor);
int gr_scale(void);
void gr_set_texture_filter(int filter);
int gr_texture_filter(void);
void gr_set_mask_bits(int set_mask, int check_mask);
void gr_set_color_modulation(int r, int g, int b, int raw);
int gr_render_display(uint32_t* dst, int stride_bytes, int x, int y, int w, int h);
int gr_render_display_hires(uint32_t* dst, int stride_bytes, int x, int y, int w, int h);
uint16_t gr_vram_read(int x, int y);
void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst);
void gr_set_draw_area(int left, int top, int right, int bottom);
void gr_get_draw_area(int* left, int* top, int* right, int* bottom);

// Forwarders that keep a value.
void gr_set_semi_transparency(int enabled, int mode);
void gr_set_texture_window(uint32_t window);
void gr_set_draw_offset(int x, int y);
void gr_set_perspective_triangle(int enabled, float w0, float w1, float w2);

// Optional forwarders: nothing (or 0) when the slot is empty.
void gr_set_precise_triangle(int enabled, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2);
void gr_set_dither(int dither);
void gr_set_depth_triangle(int enabled, float z0, float z1, float z2);
void gr_wide_configure(int wide_width, int margin);
void gr_wide_set_view(int enabled, int a, int b, int c);
void gr_wide_set_target(int x);
void gr_wide_disable_target(void);
void gr_wide_clear(int x, int first_row, int rows, uint16_t color);
void gr_wide_clear_margins(int x, int first_row, int rows, uint16_t color, int flags);
void gr_wide_feedback_rect(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k,
                           int l);
void gr_display_mode_changed(void);
void gr_vram_upload_set_open(int open);
int gr_render_wide_display(uint32_t* dst, int stride_bytes, int a, int b, int c);
int gr_wide_dump_full(void* dst, int capacity, int* width, int* height, int selector);
int gr_wide_supported(void);

// Draws.
void gr_fill_rect(int x, int y, int w, int h, uint16_t color);
void gr_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t color);
void gr_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2, int y2,
                              uint32_t c2);
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                               int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                      int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                      uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int raw);
void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t color);
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y,
                           uint16_t texpage);
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t color);
void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);

// VRAM transfers.
void gr_vram_upload_begin(int x, int y, int w, int h);
void gr_vram_upload_commit(int x, int y, int w, int h, const uint16_t* pixels);
void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels);
void gr_vram_write(int x, int y, uint16_t pixel);

// Reference-model drawing: only the software renderer at scale 1 draws them.
int gr_draw_source_triangle(const void* triangle, const void* vertices, const void* colors, int shaded,
                            int dither, int model_flag, uint32_t model_value, const void* texture,
                            uint32_t* result);
int gr_draw_source_block(const void* block, uint32_t* result);
void gr_source_texture_control(int operation, uint32_t value);

}  // extern "C"

static_assert(sizeof(GpuBackend) == 47 * sizeof(void*));
static_assert(offsetof(GpuBackend, init) == 1 * sizeof(void*));
static_assert(offsetof(GpuBackend, set_precise_triangle) == 10 * sizeof(void*));
static_assert(offsetof(GpuBackend, fill_rect) == 14 * sizeof(void*));
static_assert(offsetof(GpuBackend, draw_shaded_line) == 24 * sizeof(void*));
static_assert(offsetof(GpuBackend, vram_read) == 28 * sizeof(void*));
static_assert(offsetof(GpuBackend, set_draw_offset) == 33 * sizeof(void*));
static_assert(offsetof(GpuBackend, render_wide_display) == 40 * sizeof(void*));
static_assert(offsetof(GpuBackend, hd_texture_note) == 43 * sizeof(void*));
static_assert(offsetof(GpuBackend, display_mode_changed) == 46 * sizeof(void*));

extern "C" {
// Makes a caller's own table active under the given number, as gr_set_backend would; for harnesses
// that bring their own renderer (tests, benchmarks).
void gr_install_table(const GpuBackend* table, int number);
}
