// Backdrop hooks: backdrop x positions stretched across the wide picture, and range bounds of the
// backdrop the title loads extended by the extra width, with a ring of decisions for the debug server.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Set by the interpreter right before it calls psx_ws_backdrop_value; the hook clears it.
extern int g_ws_bd_from_interp;
// Margin mode of the backdrop bounds: -2 adaptive, other negatives whole-row, 0 off, positive widen.
extern int32_t g_ws_bd_margin;
// Backdrop stretch of the renderers' wide copies: the edge-stretch percentage (below 1: automatic),
// the phase mode (the backdrop test picks the stretched primitives) and the phase threshold (native
// pixels a backdrop primitive may reach past the 4:3 band).
extern int g_ws_tex_edge_pct;
extern int g_ws_bd_phase_mode;
extern int g_ws_bd_phase_thresh;

int psx_ws_is_backdrop_site(uint32_t pc);
// The adjusted 16-bit backdrop x.
int32_t psx_ws_backdrop_x(int32_t x);
// 1 when automatic backdrop preloading applies to the current frame.
int psx_ws_backdrop_preload(void);
// The adjusted range bound; upper is non-zero for an upper bound.
int32_t psx_ws_backdrop_value(int32_t value, int32_t upper, int32_t width_constant);
void gpu_ws_set_adaptive_backdrop_preload(int on);
void psx_ws_backdrop_ring_note(uint32_t pc, int32_t kind, int32_t width_constant, int32_t value, int32_t result,
                               int32_t ext, int32_t cam, int32_t cnt, uint64_t base_dl);
int psx_ws_backdrop_ring_json(char* buffer, size_t size);

}  // extern "C"
