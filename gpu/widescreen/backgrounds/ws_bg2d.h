// Background column streaming: the hooks translated code calls at the title's tile-map streaming code,
// the layer views and the once-per-frame refill of the columns the wider view shows.
#pragma once

#include <cstdint>

#include "gpu/widescreen/views/ws_view.h"

extern "C" {

void gpu_ws_bg2d_set_host_arena(uint32_t address, uint32_t size);
void gpu_ws_bg2d_set_parent_links(int on);
// Layer bracketing: returns whether a view window applies.
int gpu_ws_bg2d_begin_view_layer(int layer, uint32_t packet_address, uint32_t layer_mask);
void gpu_ws_bg2d_end_view_layer(int layer, uint32_t packet_address);
// Writes left reveal, right reveal, shift, left pad and right pad; returns the display width or 0.
int32_t gpu_ws_bg2d_get_view(int layer, int32_t* out);

int32_t psx_ws_bg2d_cols(int32_t n);
int32_t psx_ws_bg2d_startcol(int32_t column, int32_t mask);
int32_t psx_ws_bg2d_startx(int32_t x);
int32_t psx_ws_bg2d_stream_left(int32_t x);
int32_t psx_ws_bg2d_stream_right(int32_t x);
int32_t psx_ws_bg2d_undercap(int32_t count, int32_t cap);
int32_t psx_ws_qvr6_bg_cols(int32_t n);
int32_t psx_ws_qvr6_bg_startcol(int32_t column);
int32_t psx_ws_qvr6_bg_startx(int32_t x);
int32_t psx_ws_qvr6_bg_stream_left(int32_t x);
int32_t psx_ws_qvr6_bg_stream_right(int32_t x);
int32_t psx_ws_qvr6_bg_undercap(int32_t count);
uint32_t psx_ws_qvr6_bg_bufbase(uint32_t address);
void psx_ws_qvr6_bg_stage_init(void);
// The fresh-column refill run by both forms (psx_ws_bg2d_cols, psx_ws_bg2d_startcol).
void psx_ws_qvr6_bg_refill_all(void);

void gpu_ws_qvr6_set_freshfix(int on);
int gpu_ws_qvr6_freshfix_get(void);
int32_t gpu_ws_qvr6_refill_cols(void);
// Compares the ring with the map for every streamed column; returns the entries compared.
int32_t gpu_ws_qvr6_validate(int32_t* mismatches);

}  // extern "C"

// The view a layer's packets are drawn with.
WsViewWindow ws_bg2d_layer_view(int layer);
// Columns added on the left while widening applies.
int32_t ws_bg2d_left_cols(void);
