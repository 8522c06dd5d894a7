// Timed reference GPU model: cold start, the service loop on raster and command deadlines, frame
// boundaries, GP1, GPUSTAT readiness, and the scheduler's questions.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/source_gpu.h"
#include "gpu/source_model/source_gpu_model.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/interrupts_snapshot.h"

SourceGpuModel g_source_gpu = {};

enum : uint32_t {
    SERVICE_EDGE = 128,
    EXIT_STATUS = 2,
    RASTER_TICKS_PER_CYCLE = 103896,
    BOUNDARY_LINE = 256,
    BOUNDARY_VBLANK_LINE = 231,
};

static SourceGpuDispatchSink s_sink = nullptr;

extern "C" [[noreturn]] void source_gpu_fail(const char* reason) {
    std::fprintf(stderr, "[source-gpu-service] %s at %llu\n", reason,
                 static_cast<unsigned long long>(psx_get_cycle_count()));
    std::fflush(stderr);
    std::exit(EXIT_STATUS);
}

extern "C" void source_gpu_pass_dispatch(void) {
    SourceGpuService& s = g_source_gpu.s;
    if (s.dispatch.kind != 0 && s_sink != nullptr) s.budget -= s_sink(&s.dispatch);
}

static void refresh_returns(void) {
    g_source_gpu.return_raster = g_source_gpu.cpu_raster;
    g_source_gpu.return_draw_raster = g_source_gpu.draw_raster;
    g_source_gpu.return_s = g_source_gpu.s;
}

extern "C" void source_gpu_runtime_init(void) {
    if (g_source_gpu.active || psx_get_cycle_count() != 0 || g_psx_cpu_step_boundary_callback != nullptr)
        source_gpu_fail("cold initialization/CPU owner required");
    source_gpu_boundary_reset();
    g_source_gpu = SourceGpuModel{};
    g_source_gpu.cpu_raster = g_source_gpu.draw_raster = raster_power_on_record();
    g_source_gpu.s.raster_deadline = g_source_gpu.s.command_deadline = SERVICE_EDGE;
    g_source_gpu.s.poly_interlace = 1;
    g_source_gpu.active = 1;
    g_psx_cpu_step_boundary_callback = source_gpu_cpu_boundary;
    refresh_returns();
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
}

extern "C" int source_gpu_runtime_active(void) { return g_source_gpu.active; }

extern "C" void source_gpu_runtime_set_dispatch_sink(SourceGpuDispatchSink sink) { s_sink = sink; }

// CPU cycles until the raster's current segment ends.
static uint64_t segment_cycles(const RasterState& r) {
    const uint64_t x = (static_cast<uint64_t>(r.ticks_left) << 16) - r.fraction;
    return ((x + RASTER_TICKS_PER_CYCLE - 1) >> 3) / (RASTER_TICKS_PER_CYCLE / 8);
}

// Advances the CPU-facing raster to cycle c and notes a frame boundary.
static void advance_cpu_raster(uint64_t c) {
    RasterState& r = g_source_gpu.cpu_raster;
    SourceGpuService& s = g_source_gpu.s;
    const uint32_t old_line = r.line;
    const uint32_t old_vblank = r.in_vblank;
    if (c > r.cycle) input_route_raster_advance(&r, c - r.cycle);
    const bool changed = r.line != old_line;
    if (changed && r.line == 0) s.boundary_armed = 1;
    const bool boundary = (changed && r.line == BOUNDARY_LINE) ||
                          (r.in_vblank && !old_vblank && r.line > BOUNDARY_VBLANK_LINE) ||
                          (changed && r.line == r.line_count - 1);
    if (s.boundary_armed && boundary && !s.boundary_pending) {
        s.boundary_pending = 1;
        s.boundary_cycle = r.cycle;
    }
}

static void service_step(uint64_t t, uint32_t kind) {
    SourceGpuService& s = g_source_gpu.s;
    if (s.failure != 0) source_gpu_fail("unsupported command service");
    if (t < s.last_service) {
        s.failure = SOURCE_FAIL_TIME;
        source_gpu_fail("unsupported command service");
    }
    s.dispatch.kind = 0;
    if (t > s.last_service) {
        if (s.budget <= static_cast<int32_t>(SOURCE_BUDGET_BANK)) {
            const int64_t budget = static_cast<int64_t>(s.budget) + 2 * static_cast<int64_t>(t - s.last_service);
            s.budget = static_cast<int32_t>(budget > SOURCE_BUDGET_BANK ? decltype(budget){SOURCE_BUDGET_BANK} : budget);
        }
        s.last_service = t;
        source_gpu_command_process();
        if (s.failure != 0) source_gpu_fail("unsupported command service");
        source_gpu_pass_dispatch();
    }
    s.dispatch.kind = 0;
    RasterState& draw = g_source_gpu.draw_raster;
    if (t < draw.cycle || t - draw.cycle >= (1ull << 32)) source_gpu_fail("invalid draw raster time");
    input_route_raster_advance(&draw, t - draw.cycle);
    s.field_parity = (draw.display_y + draw.interlace_offset) & 1u;
    if (kind == 2 || kind == 3) dma_source_gpu_service_at(t);
}

static void set_raster_deadline(void) {
    SourceGpuService& s = g_source_gpu.s;
    const uint64_t segment = segment_cycles(g_source_gpu.cpu_raster);
    s.raster_deadline = s.service_cycle + (segment < SERVICE_EDGE ? segment : decltype(segment){SERVICE_EDGE});
}

// Services to cycle t; 0 when t lies before the service cycle.
static int service_to(uint64_t t) {
    SourceGpuService& s = g_source_gpu.s;
    if (t < s.service_cycle) return 0;
    uint64_t c = s.raster_deadline < s.command_deadline ? s.raster_deadline : s.command_deadline;
    while (c <= t) {
        advance_cpu_raster(c);
        s.service_cycle = c;
        if (c == s.raster_deadline) {
            service_step(c, 1);
            set_raster_deadline();
        }
        if (c == s.command_deadline) {
            service_step(c, 2);
            s.command_deadline = c + SERVICE_EDGE;
        }
        c = s.raster_deadline < s.command_deadline ? s.raster_deadline : s.command_deadline;
    }
    advance_cpu_raster(t);
    s.service_cycle = t;
    return 1;
}

extern "C" int source_gpu_serve_boundary(uint64_t cycle) {
    SourceGpuService& s = g_source_gpu.s;
    if (!s.boundary_pending) return 0;
    // The device service may already have run the model past the raster's boundary cycle: the
    // boundary is served where the CPU reached it.
    psx_devices_service_to_now();
    if (!service_to(cycle)) source_gpu_fail("invalid CPU boundary");
    service_step(s.service_cycle, 4);
    set_raster_deadline();
    service_step(s.service_cycle, 2);
    s.boundary_armed = 0;
    s.boundary_pending = 0;
    s.frame_returns += 1;
    refresh_returns();
    return 1;
}

static void reset_fifo(void) {
    SourceGpuService& s = g_source_gpu.s;
    s.pl_active = 0;
    s.transfer_left = 0;
    s.dispatch.kind = 0;
    std::memset(s.fifo, 0, sizeof s.fifo);
    s.fifo_count = 0;
    s.phase = SOURCE_PHASE_IDLE;
    s.current_cmd = 0;
    if (s.budget < 0) s.budget = 0;
}

extern "C" void source_gpu_runtime_gp1(uint32_t word) {
    if (!g_source_gpu.active) return;
    if (!service_to(psx_get_cycle_count())) source_gpu_fail("reversed device time");
    SourceGpuService& s = g_source_gpu.s;
    RasterState* rasters[2] = {&g_source_gpu.cpu_raster, &g_source_gpu.draw_raster};
    switch ((word >> 24) & 0x3Fu) {
    case 0x00:
        reset_fifo();
        s.area_x1 = s.area_y1 = s.area_x2 = s.area_y2 = 0;
        s.offset_x = s.offset_y = 0;
        s.draw_mode = s.tex_window = s.mask = s.display_mode = s.dma_direction = 0;
        for (RasterState* r : rasters) {
            r->display_mode = 0;
            r->vertical_start = 16;
            r->vertical_end = 256;
            r->display_y = 0;
        }
        break;
    case 0x01: reset_fifo(); break;
    case 0x04: s.dma_direction = word & 3u; break;
    case 0x05:
        for (RasterState* r : rasters) r->display_y = (word >> 10) & 0x1FFu;
        break;
    case 0x07:
        for (RasterState* r : rasters) {
            r->vertical_start = word & 0x3FFu;
            r->vertical_end = (word >> 10) & 0x3FFu;
        }
        break;
    case 0x08:
        s.display_mode = word & 0xFFu;
        if ((word & 0x08u) != 0) source_gpu_fail("unsupported GP1 control");
        for (RasterState* r : rasters) r->display_mode = word & 0xF7u;
        break;
    default: break;
    }
    s.field_parity = (g_source_gpu.draw_raster.display_y + g_source_gpu.draw_raster.interlace_offset) & 1u;
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
}

extern "C" void source_gpu_runtime_dma_write(void) {
    if (!g_source_gpu.active) return;
    const uint64_t now = psx_get_cycle_count();
    if (!service_to(now)) source_gpu_fail("invalid DMA write time");
    service_step(now, 3);
}

extern "C" void source_gpu_runtime_read(void) {
    SourceGpuService& s = g_source_gpu.s;
    if (!g_source_gpu.active || s.phase != SOURCE_PHASE_FROM_VRAM || s.transfer_left == 0) return;
    if (--s.transfer_left == 0) s.phase = SOURCE_PHASE_IDLE;
}

// The head-command rule: an empty FIFO, or fewer words than the head needs before it can start.
static bool fifo_takes_more(void) {
    const SourceGpuService& s = g_source_gpu.s;
    return s.fifo_count == 0 || s.fifo_count < source_gpu_head_needed();
}

extern "C" uint32_t source_gpu_runtime_status_bits(void) {
    const SourceGpuService& s = g_source_gpu.s;
    uint32_t bits = ((s.dma_direction >> 1) & 1u) << 25;
    if (s.fifo_count == 0 && s.phase == SOURCE_PHASE_IDLE && s.budget >= 0) bits |= 1u << 26;
    if (s.phase == SOURCE_PHASE_FROM_VRAM) bits |= 1u << 27;
    bool dma_ready;
    if (s.phase == SOURCE_PHASE_TO_VRAM || s.phase == SOURCE_PHASE_FROM_VRAM) {
        dma_ready = s.fifo_count == 0;
    } else {
        dma_ready = s.phase == SOURCE_PHASE_IDLE && !s.pl_active && fifo_takes_more();
    }
    if (dma_ready) bits |= 1u << 28;
    return bits;
}

extern "C" int source_gpu_runtime_ready(void) {
    if (!g_source_gpu.active) return -2;
    const SourceGpuService& s = g_source_gpu.s;
    if (s.phase == SOURCE_PHASE_TO_VRAM || s.phase == SOURCE_PHASE_FROM_VRAM) return s.fifo_count == 0 ? 1 : 0;
    if (s.pl_active || s.phase != SOURCE_PHASE_IDLE) return 0;
    return fifo_takes_more() ? 1 : 0;
}

extern "C" void source_gpu_runtime_advance(void) {
    if (!g_source_gpu.active) return;
    if (!service_to(psx_get_cycle_count())) source_gpu_fail("reversed device time");
}

static uint64_t next_deadline(void) {
    const SourceGpuService& s = g_source_gpu.s;
    return s.raster_deadline < s.command_deadline ? s.raster_deadline : s.command_deadline;
}

static uint32_t at_least_one(uint64_t deadline) {
    const uint64_t now = psx_get_cycle_count();
    if (deadline <= now + 1) return 1;
    const uint64_t left = deadline - now;
    return left >= 0xFFFFFFFFull ? 0xFFFFFFFEu : static_cast<uint32_t>(left);
}

// A pending frame boundary asks for service at once: the device service then steps one cycle at
// a time until the CPU's next step boundary takes it.
extern "C" uint32_t source_gpu_runtime_cycles_to_event(void) {
    if (!g_source_gpu.active) return 0xFFFFFFFFu;
    if (g_source_gpu.s.boundary_pending) return 0;
    return at_least_one(next_deadline());
}

extern "C" uint32_t source_gpu_runtime_cycles_to_slice_deadline(void) {
    if (!g_source_gpu.active) return 0xFFFFFFFFu;
    if (g_source_gpu.s.boundary_pending) return 0;
    const RasterState& r = g_source_gpu.cpu_raster;
    uint64_t deadline = r.cycle + segment_cycles(r);
    const bool lower = dma_source_transfer_active() || dma_channels_busy_mask() != 0 || dma_cpu_source_halted() ||
                       (i_mask & ((1u << 1) | (1u << 9) | (1u << 10))) != 0;
    if (lower && next_deadline() < deadline) deadline = next_deadline();
    return at_least_one(deadline);
}

extern "C" void source_gpu_runtime_cpu_boundary(void) {}

extern "C" int source_gpu_runtime_set_frame_returns(uint32_t count) {
    if (!g_source_gpu.active) return 0;
    g_source_gpu.s.frame_returns = count;
    refresh_returns();
    return 1;
}

extern "C" void source_gpu_runtime_rederive_returns(void) { refresh_returns(); }

static void copy_of(const RasterState& raster, const SourceGpuService& s, uint8_t* head, uint8_t* block) {
    uint8_t wire[384];
    std::memset(wire, 0, sizeof wire);
    uint8_t* live = wire;
    const SourceGpuService saved = g_source_gpu.s;
    g_source_gpu.s = s;
    source_gpu_service_wire_write(live);
    g_source_gpu.s = saved;
    if (head != nullptr) {
        input_route_raster_wire_write(&raster, head);
        std::memcpy(head + 80, wire, SOURCE_GPU_COPY_HEAD_BYTES - 80);
    }
    if (block != nullptr) std::memcpy(block, wire + SOURCE_GPU_COPY_BLOCK_START, SOURCE_GPU_COPY_BLOCK_BYTES);
}

extern "C" void source_gpu_runtime_copy(uint8_t* head128, uint8_t* block344) {
    copy_of(g_source_gpu.cpu_raster, g_source_gpu.s, head128, block344);
}

extern "C" void source_gpu_runtime_copy_return(uint8_t* head128, uint8_t* block344) {
    copy_of(g_source_gpu.return_raster, g_source_gpu.return_s, head128, block344);
}

extern "C" int source_gpu_service_queue_empty(void) { return g_source_gpu.s.fifo_count == 0 ? 1 : 0; }

extern "C" int source_gpu_service_perturb(const char* name) {
    if (!g_source_gpu.active || name == nullptr) return 0;
    SourceGpuService& s = g_source_gpu.s;
    if (std::strcmp(name, "service_cycle") == 0) {
        s.service_cycle += 1;
    } else if (std::strcmp(name, "service_frame_returns") == 0) {
        s.frame_returns += 1;
    } else if (std::strcmp(name, "service_budget") == 0) {
        if (s.budget == 2147483647) return 0;
        s.budget += 1;
    } else if (std::strcmp(name, "service_budget_debt") == 0) {
        if (s.budget < -2146483648) return 0;
        s.budget -= 1000000;
    } else {
        return 0;
    }
    return 1;
}

extern "C" void source_gpu_runtime_reset_for_test(void) {
    if (g_psx_cpu_step_boundary_callback == source_gpu_cpu_boundary) g_psx_cpu_step_boundary_callback = nullptr;
    g_source_gpu = SourceGpuModel{};
    s_sink = nullptr;
    source_gpu_boundary_reset_for_test();
}
