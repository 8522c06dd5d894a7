// Raster comparison clock: an NTSC scanline model counted in GPU ticks, giving the vertical-blank
// deadlines, GPUSTAT bits 13 and 31 and the VRAM line being scanned out.
#include "runtime/clock/raster_clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/timers_source.h"

enum : uint32_t {
    RASTER_TICKS_PER_CYCLE = 103896,  // GPU ticks per CPU cycle, in 1/65,536
    RASTER_HBLANK_TICKS = 200,
    RASTER_ACTIVE_TICKS = 3213,
    RASTER_DEADLINE_BOUNDARIES = 1056,
    RASTER_EXIT_STATUS = 4,
};

static const uint64_t RASTER_NO_DEADLINE = ~0ull;

static uint64_t s_deadline = RASTER_NO_DEADLINE;
static uint32_t s_undelivered = 0;
static int s_active = 0;
static int s_status_model = 0;
static int s_load_had_raster = 0;

[[noreturn]] static void raster_refuse(const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
    std::exit(RASTER_EXIT_STATUS);
}

// CPU cycles after `fraction` until `ticks` GPU ticks have passed, rounded up.
static uint64_t cycles_for_ticks(uint64_t ticks, uint32_t fraction) {
    return (ticks * 65536u - fraction + (RASTER_TICKS_PER_CYCLE - 1)) / RASTER_TICKS_PER_CYCLE;
}

static void visible_line(RasterState* r) {
    const uint32_t step = (r->display_mode & 0x24u) == 0x24u ? r->interlace_offset + 2u * r->display_line
                                                             : r->display_line;
    r->vram_line = (r->display_y + step) & 0x1FFu;
    r->display_line = (r->display_line + 1u) & 0x1FFu;
}

// The end of a horizontal blank: a new line, with its vertical-blank changes; returns 1 for a rise.
static int cross_line(RasterState* r, uint64_t boundary_cycle) {
    r->alternation ^= 1u;
    r->ticks_left = RASTER_ACTIVE_TICKS - r->alternation;
    r->phase = 0;
    if (r->line == r->line_count - 2u) r->field = (r->display_mode & 0x20u) != 0 ? r->field ^ 1u : 0u;
    r->line += 1u;
    if (r->line >= r->line_count) {
        r->line = 0;
        r->line_count = 263u - r->field;
    }
    if (r->line == r->vertical_end && r->in_vblank == 0) {
        r->in_vblank = 1;
        r->display_line = 0;
        r->interlace_offset = (r->display_mode & 0x24u) == 0x24u ? r->field ^ 1u : 0u;
        if (r->vertical_start != r->vertical_end) {
            r->rise_cycle = boundary_cycle;
            r->rises += 1u;
            r->vram_line = r->display_y;
            return 1;
        }
        r->in_vblank = 0;
        visible_line(r);
    } else if (r->line == r->vertical_start) {
        r->in_vblank = 0;
        visible_line(r);
    } else if (r->in_vblank != 0) {
        r->vram_line = r->display_y;
    } else {
        visible_line(r);
    }
    return 0;
}

// Crosses the boundary at the end of the current phase; returns 1 when it was a vertical-blank rise.
// With `events`, the counter-1 model hears of horizontal blanks and vertical-blank changes.
static int cross_boundary(RasterState* r, uint64_t boundary_cycle, bool events = false) {
    if (r->phase == 0) {
        r->phase = 1;
        r->ticks_left = RASTER_HBLANK_TICKS;
        if (events) timers_source_raster_event(boundary_cycle, 1, r->in_vblank);
        return 0;
    }
    const uint32_t was_in_vblank = r->in_vblank;
    const int rise = cross_line(r, boundary_cycle);
    if (events && r->in_vblank != was_in_vblank) timers_source_raster_event(boundary_cycle, 2, r->in_vblank);
    return rise;
}

static RasterState s_raster = raster_power_on_record();

extern "C" uint32_t input_route_raster_advance(RasterState* r, uint64_t cycles) {
    // Only the clock's own record drives the counter-1 model.
    const bool events = r == &s_raster && timers_source_raster_enabled() != 0;
    const uint64_t start = r->cycle;
    const uint64_t f = cycles * RASTER_TICKS_PER_CYCLE + r->fraction;
    uint64_t ticks = f >> 16;
    uint64_t consumed = 0;
    uint32_t rises = 0;
    while (ticks >= r->ticks_left) {
        ticks -= r->ticks_left;
        consumed += r->ticks_left;
        rises += static_cast<uint32_t>(cross_boundary(r, start + cycles_for_ticks(consumed, r->fraction), events));
    }
    r->ticks_left -= static_cast<uint32_t>(ticks);
    r->fraction = static_cast<uint32_t>(f & 0xFFFFu);
    r->cycle += cycles;
    if (events) timers_source_raster_finish(r->cycle);
    return rises;
}

static uint64_t deadline_of(const RasterState* in) {
    RasterState r = *in;
    uint64_t ticks = 0;
    for (uint32_t i = 0; i < RASTER_DEADLINE_BOUNDARIES; ++i) {
        ticks += r.ticks_left;
        if (cross_boundary(&r, 0)) {
            const uint64_t quotient = cycles_for_ticks(ticks, in->fraction);
            if (quotient >= 0xFFFFFFFFull) return RASTER_NO_DEADLINE;
            return in->cycle + quotient;
        }
    }
    return RASTER_NO_DEADLINE;
}

extern "C" void interrupts_raster_select(int clock, int status_model) {
    s_active = clock != 0 ? 1 : 0;
    s_status_model = s_active && status_model != 0 ? 1 : 0;
}

extern "C" int interrupts_raster_comparison_active(void) { return s_active; }
extern "C" int interrupts_raster_status_model_active(void) { return s_status_model; }

extern "C" void input_route_raster_recompute(void) { s_deadline = deadline_of(&s_raster); }

extern "C" uint64_t interrupts_raster_deadline(void) { return s_deadline; }

extern "C" uint32_t interrupts_raster_advance(uint32_t cycles) {
    return input_route_raster_advance(&s_raster, cycles);
}

static void require_synchronised(const char* line) {
    if (s_raster.cycle != psx_cycle_count) raster_refuse(line);
}

extern "C" void interrupts_raster_gp1(uint32_t word) {
    if (!s_active) return;
    static const char kUnsynchronised[] = "[input-raster-clock] unsynchronized GP1 or unsupported PAL mode\n";
    require_synchronised(kUnsynchronised);
    switch ((word >> 24) & 0x3Fu) {
    case 0x00:
        s_raster.display_mode = 0;
        s_raster.vertical_start = 16;
        s_raster.vertical_end = 256;
        s_raster.display_y = 0;
        break;
    case 0x05:
        s_raster.display_y = (word >> 10) & 0x1FFu;
        return;
    case 0x07:
        s_raster.vertical_start = word & 0x3FFu;
        s_raster.vertical_end = (word >> 10) & 0x3FFu;
        break;
    case 0x08:
        if ((word & 0x08u) != 0) raster_refuse(kUnsynchronised);
        s_raster.display_mode = word & 0xF7u;
        break;
    default:
        return;
    }
    input_route_raster_recompute();
    g_psx_cycle_fast_limit = 0;
    psx_devices_mmio_sync();
}

extern "C" int interrupts_raster_gpu_status(uint32_t* out) {
    if (!s_status_model) return 0;
    require_synchronised("[input-raster-status] unsynchronized GPUSTAT read\n");
    if (out != nullptr) *out = (s_raster.vram_line << 31) | ((s_raster.field << 13) ^ 0x2000u);
    return 1;
}

extern "C" void interrupts_note_state_load(int has_raster) {
    s_load_had_raster = has_raster != 0 ? 1 : 0;
    input_route_raster_recompute();
}

extern "C" int interrupts_raster_state_load_had_section(void) { return s_load_had_raster; }

extern "C" int interrupts_raster_perturb(const char* name) {
    if (name == nullptr) return 0;
    if (std::strcmp(name, "raster_fraction") == 0) {
        s_raster.fraction += 1u;
        std::printf("[tas-stateio] negative control: raster.fraction -> %u\n", s_raster.fraction);
    } else if (std::strcmp(name, "raster_cycle") == 0) {
        s_raster.cycle += 1u;
        std::printf("[tas-stateio] negative control: raster.cycle -> %llu\n",
                    static_cast<unsigned long long>(s_raster.cycle));
    } else if (std::strcmp(name, "raster_rises") == 0) {
        s_raster.rises += 1u;
        std::printf("[tas-stateio] negative control: raster.rises -> %u\n", s_raster.rises);
    } else {
        return 0;
    }
    return 1;
}

extern "C" void interrupts_raster_state_get(RasterState* out) {
    if (out != nullptr) *out = s_raster;
}

extern "C" void interrupts_raster_state_set(const RasterState* in) {
    if (in != nullptr) s_raster = *in;
}

extern "C" uint32_t interrupts_raster_undelivered(void) { return s_undelivered; }
extern "C" void interrupts_raster_set_undelivered(uint32_t count) { s_undelivered = count; }

extern "C" void interrupts_raster_reset(void) {
    s_raster = raster_power_on_record();
    s_undelivered = 0;
    s_load_had_raster = 0;
    input_route_raster_recompute();
}
