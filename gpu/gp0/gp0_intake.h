// GP0 intake: collecting command words, polylines and CPU-to-VRAM uploads, the timed command queue,
// draw timing and the command cost model.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

extern "C" {

// The entry for every GP0 word (port, DMA, mod image loader).
void gpu_write_gp0(uint32_t word);
// Source key of the next word; set before every gpu_write_gp0.
void gpu_set_gp0_source(uint32_t address);
void gpu_write_gp0_body(uint32_t word);
// Words gpu_write_gp0_block may take now without another gpu_queue_has_space check.
uint32_t gpu_gp0_block_space(void);
// gpu_set_gp0_source(sources[i]) and gpu_write_gp0(words[i]) for each of count words.
void gpu_write_gp0_block(const uint32_t* words, const uint32_t* sources, uint32_t count);

void gpu_set_draw_timing(int on);
int gpu_draw_timing(void);

// Words of a command by its top byte: -1 polyline, 0 unknown.
int gp0_command_word_count(uint32_t op);
int gpu_gp0_command_word_count(uint32_t op);

void gpu_queue_service(void);
uint32_t gpu_queue_cycles_to_event(void);
int gpu_queue_has_space(void);
uint32_t gpu_dma_vram_upload_words(void);
int gpu_dma_source_ll_ready(void);
// The reference model's dispatch sink: draws a dispatched record; returns the extra drawing time.
struct SourceGpuDispatch;
int32_t gpu_source_dispatch(const SourceGpuDispatch* record);
int gpu_dma_walk_ready(void);

// Drawing cycles of the command in gp0_cmd_buf; sets the queue's second-triangle cost.
int32_t gpu_queue_command_cost(void);
// The scan-model cost of one triangle (vertex 0 or 1 first) of the polygon command in words.
int32_t source_gpu_command_polygon_cost(const uint32_t* words, int second);

// The drawing state a triangle's scan cost depends on.
struct TriangleCostEnv {
    int32_t offset_x, offset_y;
    int32_t left, top, right, bottom;  // the draw area
    int skip_field;                    // 480-line interlace without drawing to the displayed field
    uint32_t field_parity;             // rows of this parity are skipped
    int mask_check;
};
// The triangle scan cost of a polygon command's first (vertices 0-2) or second (1-3) triangle: its
// fixed part, plus its rows; -1 when a row does not meet exactly two edges.
int32_t gpu_triangle_cost(const uint32_t* words, int second, const TriangleCostEnv* env);

}  // extern "C"

// The pixels an open CPU-to-VRAM upload has written so far (its pixels go into VRAM as its words
// arrive), as VRAM index and value in `vram`: a renderer's read-back into VRAM puts them back.
std::vector<std::pair<uint32_t, uint16_t>> gpu_vram_upload_written(const uint16_t* vram);

// Resets the queue and draw-timing state to "idle at the current cycle".
void gpu_timing_reset(void);
// Sets the queue clock to now (reference model inactive).
void gpu_queue_select_model(uint32_t model);
