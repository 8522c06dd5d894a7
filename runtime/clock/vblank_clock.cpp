// Vertical blank clock, video standard and SPU sample events.
#include "runtime/clock/vblank_clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/raster_clock.h"
#include "runtime/device_service.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/trace/event_ring.h"

extern "C" {
uint32_t g_psx_vblank_cycles = 564480;
uint32_t g_psx_hblank_cycles = 2146;
uint32_t g_psx_lines_per_frame = 263;
uint64_t g_vblank_raise_count = 0;
uint32_t g_psx_device_gen = 0;

uint64_t g_spu_sample_deadline_queries = 0;
uint64_t g_spu_sample_enabled_queries = 0;
uint64_t g_spu_sample_mode_rejects = 0;
uint64_t g_spu_sample_ctrl_rejects = 0;
uint64_t g_spu_sample_pump_null_rejects = 0;
uint64_t g_spu_sample_service_checks = 0;
uint64_t g_spu_sample_enabled_services = 0;
uint64_t g_spu_sample_raw_boundaries = 0;
uint64_t g_spu_sample_deferred_mismatches = 0;
uint64_t g_spu_sample_service_pumps = 0;
uint32_t g_spu_sample_last_query_phase = 0;
uint32_t g_spu_sample_last_query_delta = 0;
uint32_t g_spu_sample_last_service_phase = 0;
}

enum { VBLANK_FIELD_CLOCK_FIRST = 566122, VBLANK_FIELD_REMAINDER_FIRST = 103280 };
enum { SPU_SAMPLE_CYCLES = 768 };
enum : uint32_t { VBLANK_ENV_EXIT_STATUS = 4 };

static uint8_t s_pal = 0;
static uint32_t s_generation = 0;

static uint32_t s_since_vblank = 0;
static int s_field_clock = 0;
static int s_raster_clock = 0;
static uint32_t s_field_period = VBLANK_FIELD_CLOCK_FIRST;
static uint32_t s_field_remainder = VBLANK_FIELD_REMAINDER_FIRST;
static uint32_t s_field_line_carry = 1;
static uint32_t s_field = 0;
static int s_env_read = 0;
static int s_env_field_clock = 0;
static int s_env_raster_clock = 0;
static int s_env_status_model = 0;

static uint32_t s_sio_seq = 0;
static uint64_t s_sio_cycle = 0;

static PsxMidframeAudioPump s_pump = nullptr;
static PsxVblankStopProbe s_stop_probe = nullptr;
static int s_spu_sample_mode = -1;

[[noreturn]] static void vblank_refuse(const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
    std::exit(VBLANK_ENV_EXIT_STATUS);
}

static uint32_t sio_seq_now(void) {
    const PsxSioHooks* sio = psx_devices_sio();
    return sio->get_seq != nullptr ? sio->get_seq() : 0;
}

// Reads the switches once; the raster clock's first deadline is that of the power-on record.
static void vblank_read_env(void) {
    if (s_env_read) return;
    s_env_read = 1;
    const char* model = env_switch_text("PSX_INPUT_ROUTE_FIELD_MODEL");
    if (model != nullptr && model[0] != '\0') {
        const char* route = env_switch_text("PSX_INPUT_ROUTE_FILE");
        const bool fields = std::strcmp(model, "octoshock-2.2.2-ntsc-fields") == 0;
        const bool raster = std::strcmp(model, "octoshock-2.2.2-ntsc-raster") == 0;
        if ((!fields && !raster) || route == nullptr || route[0] == '\0') {
            vblank_refuse("[input-field-clock] invalid model or missing input route\n");
        }
        if (raster) {
            s_env_raster_clock = 1;
            std::fprintf(stderr,
                         "[input-raster-clock] experimental NTSC raster VBlank deadlines; first=%llu; native IRQ "
                         "deferral/GPUSTAT/timers retained\n",
                         static_cast<unsigned long long>(interrupts_raster_deadline()));
        } else {
            s_env_field_clock = 1;
            std::fprintf(stderr,
                         "[input-field-clock] experimental cold-boot NTSC field durations; first=%u, "
                         "ratio=103896/65536\n",
                         static_cast<unsigned>(VBLANK_FIELD_CLOCK_FIRST));
        }
    }
    const char* status = env_switch_text("PSX_GPU_STATUS_MODEL");
    if (status != nullptr && status[0] != '\0') {
        if (std::strcmp(status, "octoshock-2.2.2-raster") != 0 || !s_env_raster_clock) {
            vblank_refuse("[input-raster-status] invalid model or missing NTSC raster clock\n");
        }
        s_env_status_model = 1;
        std::fputs("[input-raster-status] experimental source GPUSTAT31/13; native readiness and rendering "
                   "retained\n",
                   stderr);
    }
}

extern "C" void interrupts_init(void) {
    interrupts_controller_reset();
    interrupts_raster_reset();
    vblank_read_env();
    s_field_clock = s_env_field_clock;
    s_raster_clock = s_env_raster_clock;
    interrupts_raster_select(s_raster_clock, s_env_status_model);
    s_field_period = VBLANK_FIELD_CLOCK_FIRST;
    s_field_remainder = VBLANK_FIELD_REMAINDER_FIRST;
    s_field_line_carry = 1;
    s_field = 0;
    s_since_vblank = 0;
    g_vblank_raise_count = 0;
    s_sio_seq = sio_seq_now();
    s_sio_cycle = psx_get_cycle_count();
    interrupts_exception_reset();
}

extern "C" void interrupts_sio_activity_get(uint32_t* seq, uint64_t* cycle) {
    if (seq) *seq = s_sio_seq;
    if (cycle) *cycle = s_sio_cycle;
}

extern "C" void interrupts_sio_activity_set(uint32_t seq, uint64_t cycle) {
    s_sio_seq = seq;
    s_sio_cycle = cycle;
}

extern "C" void interrupts_field_clock_get(PsxFieldClock* out) {
    if (out == nullptr) return;
    out->remainder = s_field_remainder;
    out->line_carry = s_field_line_carry;
    out->field = s_field;
    out->period = s_field_period;
}

extern "C" void interrupts_field_clock_set(const PsxFieldClock* in) {
    if (in == nullptr) return;
    s_field_remainder = in->remainder;
    s_field_line_carry = in->line_carry;
    s_field = in->field;
    s_field_period = in->period;
}

extern "C" int interrupts_field_clock_active(void) { return s_field_clock; }

extern "C" int psx_video_timing_set_pal(int pal) {
    uint8_t want = pal != 0 ? 1 : 0;
    if (want == s_pal) return 0;
    s_pal = want;
    g_psx_vblank_cycles = want ? 677376u : 564480u;
    g_psx_hblank_cycles = want ? 2157u : 2146u;
    g_psx_lines_per_frame = want ? 314u : 263u;
    ++s_generation;
    return 1;
}

extern "C" int psx_video_timing_is_pal(void) { return s_pal; }
extern "C" uint32_t psx_video_timing_generation(void) { return s_generation; }

// Kept out of line: the callers' common path then needs no frame for its raster record.
static __attribute__((noinline)) uint32_t vblank_period_measured(void) {
    if (s_raster_clock) {
        const uint64_t deadline = interrupts_raster_deadline();
        if (deadline == ~0ull) return 0xFFFFFFFFu;
        RasterState r;
        interrupts_raster_state_get(&r);
        return static_cast<uint32_t>(deadline - static_cast<uint32_t>(r.rise_cycle));
    }
    if (!s_field_clock) return g_psx_vblank_cycles;
    const PsxGpuHooks* gpu = psx_devices_gpu();
    if (gpu->video_standard_is_pal != nullptr && gpu->video_standard_is_pal() != 0) {
        vblank_refuse("[input-field-clock] NTSC comparison profile cannot run PAL display mode\n");
    }
    return s_field_period;
}

// The period of the current field; the fixed one of the video standard without a measured clock.
static inline uint32_t vblank_period(void) {
    if (!s_raster_clock && !s_field_clock) return g_psx_vblank_cycles;
    return vblank_period_measured();
}

// Next field duration: GPU ticks at 103,896/65,536 per CPU cycle, 3,412.5 ticks per line.
static void field_clock_next_period(void) {
    const PsxGpuHooks* gpu = psx_devices_gpu();
    int interlaced = gpu->display_is_interlaced != nullptr && gpu->display_is_interlaced() != 0;
    uint32_t lines = 263;
    if (interlaced) {
        uint32_t old = s_field;
        s_field = old == 0 ? 1 : 0;
        lines = old == 1 ? 263 : 262;
    } else {
        s_field = 0;
    }
    uint32_t b = lines + s_field_line_carry;
    uint64_t ticks = static_cast<uint64_t>(lines) * 3412u + b / 2;
    uint64_t d = ticks * 65536u - s_field_remainder;
    uint64_t period = (d + 103895u) / 103896u;
    s_field_remainder = static_cast<uint32_t>(period * 103896u - d);
    s_field_period = static_cast<uint32_t>(period);
    s_field_line_carry = b & 1u;
}

// An edge is held back at most this many periods past its time, however busy the card stays.
static const uint64_t VBLANK_SIO_HOLD_PERIODS = 10;

static int should_defer_vblank_for_sio(uint32_t period) {
    const PsxSioHooks* sio = psx_devices_sio();
    if (sio->card_protocol_active == nullptr || sio->card_protocol_active() == 0) return 0;
    // The frame loop that serves a stop request runs inside the edge.
    if (s_stop_probe != nullptr && s_stop_probe() != 0) return 0;
    const uint64_t overdue = s_since_vblank > period ? s_since_vblank - period : 0;
    if (overdue >= static_cast<uint64_t>(period) * VBLANK_SIO_HOLD_PERIODS) return 0;
    uint64_t now = psx_get_cycle_count();
    uint64_t since = now > s_sio_cycle ? now - s_sio_cycle : 0;
    return since < static_cast<uint64_t>(period) * 10u;
}

static void fire_vblank_edge(void) {
    if (s_raster_clock) {
        RasterState r;
        interrupts_raster_state_get(&r);
        interrupts_raster_set_undelivered(interrupts_raster_undelivered() - 1u);
        s_since_vblank = static_cast<uint32_t>(r.cycle - r.rise_cycle);
    } else if (s_field_clock) {
        s_since_vblank -= s_field_period;
        field_clock_next_period();
    } else {
        s_since_vblank -= g_psx_vblank_cycles;
    }
    const uint32_t now = static_cast<uint32_t>(psx_get_cycle_count());
    event_ring_record_aux(10, 16, now);
    event_ring_record_aux(9, 16, now + g_psx_vblank_cycles);
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    ++g_vblank_raise_count;
    event_ring_record(3, 0);
    const PsxGpuHooks* gpu = psx_devices_gpu();
    if (gpu->vblank_tick != nullptr) gpu->vblank_tick();
    psx_guest_cycle_scale_vblank();
    if (s_pump != nullptr) s_pump();
}

extern "C" void interrupts_service_scheduled_events(void) {
    ++g_psx_device_gen;
    uint32_t seq = sio_seq_now();
    if (seq != s_sio_seq) {
        s_sio_seq = seq;
        s_sio_cycle = psx_get_cycle_count();
    }
    if (s_raster_clock) {
        if (interrupts_raster_undelivered() != 0 && !should_defer_vblank_for_sio(vblank_period())) fire_vblank_edge();
        return;
    }
    for (;;) {
        uint32_t period = vblank_period();
        if (s_since_vblank < period) break;
        if (should_defer_vblank_for_sio(period)) break;
        fire_vblank_edge();
    }
}

extern "C" void interrupts_advance_cycles(uint32_t cycles) {
    s_since_vblank += cycles;
    if (s_raster_clock) {
        const uint32_t rises = interrupts_raster_advance(cycles);
        if (rises != 0) {
            const uint32_t undelivered = interrupts_raster_undelivered() + rises;
            interrupts_raster_set_undelivered(undelivered);
            if (undelivered >= 2) {
                vblank_refuse("[input-raster-clock] more than one undelivered VBlank; comparison unsupported\n");
            }
            input_route_raster_recompute();
        }
    }
    interrupts_service_scheduled_events();
}

static __attribute__((noinline)) uint32_t raster_cycles_to_vblank(void) {
    if (interrupts_raster_undelivered() != 0) return 0;
    const uint64_t deadline = interrupts_raster_deadline();
    if (deadline == ~0ull) return 0xFFFFFFFFu;
    RasterState r;
    interrupts_raster_state_get(&r);
    if (deadline <= r.cycle) return 0;
    const uint64_t left = deadline - r.cycle;
    return left >= 0xFFFFFFFFull ? 0xFFFFFFFEu : static_cast<uint32_t>(left);
}

extern "C" uint32_t interrupts_cycles_to_vblank(void) {
    if (s_raster_clock) return raster_cycles_to_vblank();
    uint32_t period = vblank_period();
    return s_since_vblank >= period ? 0 : period - s_since_vblank;
}

extern "C" uint32_t interrupts_get_cycles_since_vblank(void) { return s_since_vblank; }

extern "C" void interrupts_set_cycles_since_vblank(uint32_t value) {
    if ((s_field_clock || s_raster_clock) && !interrupts_raster_state_load_had_section()) {
        vblank_refuse("[input-field-clock] refuse: comparison profile restore without BS_SEC_RASTER "
                      "(raster clock would be a stub)\n");
    }
    s_since_vblank = value;
}

extern "C" void interrupts_observer_field_state(uint32_t* out) {
    if (out == nullptr) return;
    out[0] = s_since_vblank;
    out[1] = vblank_period();
    if (s_raster_clock) {
        RasterState r;
        interrupts_raster_state_get(&r);
        out[2] = r.field;
    } else {
        out[2] = s_field_clock ? s_field : 0xFFFFFFFFu;
    }
}

extern "C" void psx_set_midframe_audio_pump(PsxMidframeAudioPump pump) { s_pump = pump; }
extern "C" void psx_vblank_set_stop_probe(PsxVblankStopProbe probe) { s_stop_probe = probe; }

static int spu_sample_mode(void) {
    if (s_spu_sample_mode < 0) {
        s_spu_sample_mode = env_switch_is("PSX_SPU_SAMPLE_EVENTS", "0") ? 0 : 1;
    }
    return s_spu_sample_mode;
}

static uint16_t spu_control(void) {
    const PsxSpuHooks* spu = psx_devices_spu();
    return spu->ctrl_read != nullptr ? spu->ctrl_read() : 0;
}

extern "C" uint32_t psx_spu_sample_event_cycles_to_next(void) {
    ++g_spu_sample_deadline_queries;
    if (spu_sample_mode() == 0) {
        ++g_spu_sample_mode_rejects;
        return 0xFFFFFFFFu;
    }
    if (s_pump == nullptr) {
        ++g_spu_sample_pump_null_rejects;
        return 0xFFFFFFFFu;
    }
    if (!s_raster_clock && (spu_control() & 0x40u) == 0) {
        ++g_spu_sample_ctrl_rejects;
        return 0xFFFFFFFFu;
    }
    ++g_spu_sample_enabled_queries;
    uint32_t phase = static_cast<uint32_t>(psx_get_cycle_count() % SPU_SAMPLE_CYCLES);
    g_spu_sample_last_query_phase = phase;
    g_spu_sample_last_query_delta = SPU_SAMPLE_CYCLES - phase;
    return SPU_SAMPLE_CYCLES - phase;
}

extern "C" void psx_spu_sample_event_service(void) {
    ++g_spu_sample_service_checks;
    if (spu_sample_mode() == 0 || s_pump == nullptr) return;
    int enabled = (spu_control() & 0x40u) != 0;
    if (enabled) {
        ++g_spu_sample_enabled_services;
        uint32_t raw_phase = static_cast<uint32_t>(psx_cycle_count % SPU_SAMPLE_CYCLES);
        g_spu_sample_last_service_phase = raw_phase;
        if (raw_phase == 0) {
            ++g_spu_sample_raw_boundaries;
            if (psx_get_cycle_count() % SPU_SAMPLE_CYCLES != 0) ++g_spu_sample_deferred_mismatches;
        }
    }
    if (enabled && psx_get_cycle_count() % SPU_SAMPLE_CYCLES == 0) {
        ++g_spu_sample_service_pumps;
        s_pump();
    }
}

extern "C" void psx_vblank_env_reset_for_test(void) {
    s_env_read = 0;
    s_env_field_clock = 0;
    s_env_raster_clock = 0;
    s_env_status_model = 0;
    s_spu_sample_mode = -1;
}
