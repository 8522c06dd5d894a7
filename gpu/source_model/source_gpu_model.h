// Timed reference GPU model: its state, shared by the command timing, the service and the wire forms.
#pragma once

#include <cstdint>

#include "runtime/clock/raster_clock.h"
#include "runtime/cpu_state.h"

extern "C" {

enum : uint32_t {
    SOURCE_FIFO_WORDS = 32,
    SOURCE_CMD_WORDS = 12,
    SOURCE_PHASE_IDLE = 0,
    SOURCE_PHASE_QUAD = 2,
    SOURCE_PHASE_TO_VRAM = 4,
    SOURCE_PHASE_FROM_VRAM = 8,
    SOURCE_FAIL_WORD = 1,
    SOURCE_FAIL_OVERFLOW = 2,
    SOURCE_FAIL_TIME = 3,
    SOURCE_BUDGET_BANK = 256,
};

// What a processing step hands to the dispatch sink: kind 1 a command or polyline segment, 2 a
// quad's first triangle, 3 the completed quad, 4 one CPU-to-VRAM data word.
struct SourceGpuDispatch {
    uint32_t kind;
    uint32_t count;
    uint32_t words[SOURCE_CMD_WORDS];
};

// The service state, in the order of the 384-byte service wire.
struct SourceGpuService {
    uint64_t service_cycle;
    uint64_t raster_deadline;
    uint64_t command_deadline;
    uint64_t boundary_cycle;
    uint32_t boundary_armed;
    uint32_t boundary_pending;
    uint32_t frame_returns;
    int32_t budget;  // GPU time units, 2 per CPU cycle; negative while earlier work is drawn
    uint32_t fifo_count;
    uint32_t phase;
    uint32_t current_cmd;
    uint64_t last_service;
    uint32_t area_x1, area_y1, area_x2, area_y2;
    int32_t offset_x, offset_y;
    uint32_t draw_mode;    // E1, 14 bits
    uint32_t tex_window;   // E2, 20 bits
    uint32_t mask;         // E6, 2 bits
    uint32_t display_mode; // GP1 08
    uint32_t dma_direction;
    uint32_t poly_interlace;  // polygons allowed in 480-line interlace
    uint32_t field_parity;
    uint32_t polygons;
    uint32_t quads;
    uint32_t pl_active, pl_cmd, pl_colour, pl_vertex;
    uint32_t cmd[SOURCE_CMD_WORDS];
    uint32_t transfer_left;
    SourceGpuDispatch dispatch;
    uint32_t failure;
    uint32_t fifo[SOURCE_FIFO_WORDS];
};

typedef int32_t (*SourceGpuDispatchSink)(const SourceGpuDispatch* record);

// The whole model: the CPU-facing and draw rasters, the service, and the copies taken at frame
// returns.
struct SourceGpuModel {
    RasterState cpu_raster;
    RasterState draw_raster;
    SourceGpuService s;
    RasterState return_raster;
    RasterState return_draw_raster;
    SourceGpuService return_s;
    int active;
    int first_polygon_reported;
};

extern SourceGpuModel g_source_gpu;

// Ends the process with status 2 after "[source-gpu-service] <reason> at <cycle>".
[[noreturn]] void source_gpu_fail(const char* reason);
// Hands a dispatched record to the sink and charges its extra drawing time.
void source_gpu_pass_dispatch(void);

// CPU step boundaries.
// Serves a pending frame boundary at the CPU's step boundary at `cycle`: the devices to now, the
// model to `cycle` (which must not lie before its service cycle), steps of kind 4 and 2 and a
// frame return. 0 when none is pending.
int source_gpu_serve_boundary(uint64_t cycle);
// The step-boundary callback: the interrupt hand-off, the boundary work and the hand-off again.
int source_gpu_cpu_boundary(CPUState* cpu, uint32_t pc, uint64_t cycle);
enum : int { SOURCE_HANDOFF_ORDINARY = 0, SOURCE_HANDOFF_SPLIT = 1, SOURCE_HANDOFF_SKIP = 2 };
// Classifies the word before a boundary at pc: no branch (ORDINARY), a branch whose delay slot
// may take an interrupt with its target and decision (SPLIT), or one that is never split (SKIP).
// A BLTZ consumes the latched decision when one is pending.
int source_gpu_handoff_branch(const CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* target, int* taken);
// The latch and the hand-off's busy flag back to idle.
void source_gpu_boundary_reset(void);
void source_gpu_boundary_reset_for_test(void);
// The registers an instruction reads or writes by its roles (rs, rt, rd, r31), as a bit mask.
uint32_t psx_cyc_dep_res_mask(uint32_t word);
// One stalled cycle at the boundary before pc while a DMA model holds the CPU: 1 when it was
// taken (the boundary's work runs again), 0 when the CPU is free, the word at pc is a COP2
// instruction or time cannot move.
int source_boundary_dma_stall(CPUState* cpu, uint32_t pc);
extern uint64_t g_sd_handoff_taken;
extern uint64_t g_sd_handoff_slot_taken;
extern uint64_t g_sd_handoff_slot_skipped;
extern uint32_t g_sd_handoff_first_pc;

// Command timing.
uint32_t source_gpu_command_length(uint32_t word);
void source_gpu_command_process(void);
void source_gpu_runtime_gp0(uint32_t word);
// Words the FIFO head command needs before it can start (the readiness rule of bits 26/28).
uint32_t source_gpu_head_needed(void);

// Wire forms.
uint32_t source_gpu_raster_wire_bytes(void);
void source_gpu_raster_wire_write(uint8_t* out);
int source_gpu_raster_wire_read(const uint8_t* data, uint32_t size);
uint32_t source_gpu_service_wire_bytes(void);
void source_gpu_service_wire_write(uint8_t* out);
int source_gpu_service_wire_read(const uint8_t* data, uint32_t size);
int source_gpu_service_parse(const uint8_t* data, uint32_t size, SourceGpuService* out);

}  // extern "C"
