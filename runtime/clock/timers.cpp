// Root counters: the three 16-bit counters at 0x1F801100, 0x1F801110 and 0x1F801120.
#include "runtime/clock/timers.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/clock/clock.h"
#include "runtime/clock/timers_source.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/trace/event_ring.h"

extern "C" {
uint64_t g_timer_irq_fired[3] = {0, 0, 0};
}

namespace {
struct RootCounter {
    uint16_t count;
    uint32_t mode;
    uint16_t target;
    uint32_t toggle;
    uint32_t fired;
    uint8_t hold;  // counter 2: ticks the count stays at 0 after a reset at target
};
}  // namespace

enum : uint32_t {
    MODE_SYNC_ENABLE = 0x001,
    MODE_RESET_AT_TARGET = 0x008,
    MODE_IRQ_AT_TARGET = 0x010,
    MODE_IRQ_AT_WRAP = 0x020,
    MODE_IRQ_REPEAT = 0x040,
    MODE_IRQ_TOGGLE = 0x080,
    MODE_SOURCE_LO = 0x100,
    MODE_SOURCE_HI = 0x200,
    MODE_NO_REQUEST = 0x400,
    MODE_REACHED_TARGET = 0x800,
    MODE_REACHED_WRAP = 0x1000,
};

static RootCounter s_counters[3];
static uint32_t s_remainder[3];
static uint64_t s_count_read_at[3];  // the devices' time of each count's last load

static uint32_t scanline_cycles(void) { return g_psx_hblank_cycles < 2 ? 1 : g_psx_hblank_cycles; }

static inline __attribute__((always_inline)) uint32_t counter_divisor(int i) {
    const RootCounter* c = &s_counters[i];
    switch (i) {
    case 0: return (c->mode & MODE_SOURCE_LO) != 0 ? 5u : 1u;
    case 1: return (c->mode & MODE_SOURCE_LO) != 0 ? scanline_cycles() : 1u;
    default: return (c->mode & MODE_SOURCE_HI) != 0 ? 8u : 1u;
    }
}

// Counter 2 stops with sync enabled in sync mode 0 or 3; counters 0 and 1 ignore sync.
static int counter2_stopped(void) {
    uint32_t mode = s_counters[2].mode;
    if ((mode & MODE_SYNC_ENABLE) == 0) return 0;
    uint32_t sync = (mode >> 1) & 3u;
    return sync == 0 || sync == 3;
}

static void timer_fire_irq(int i) {
    RootCounter* c = &s_counters[i];
    if ((c->mode & MODE_IRQ_REPEAT) == 0 && c->fired != 0) return;
    c->fired = 1;
    ++g_timer_irq_fired[i];
    if ((c->mode & MODE_IRQ_TOGGLE) != 0) {
        uint32_t was = c->toggle;
        c->toggle ^= 1u;
        if (was == 1) {
            c->mode |= MODE_NO_REQUEST;
        } else {
            c->mode &= ~MODE_NO_REQUEST;
            psx_irq_raise(PSX_IRQ_TIMER0 + static_cast<uint32_t>(i), static_cast<uint32_t>(i));
        }
    } else {
        c->mode &= ~(MODE_NO_REQUEST | MODE_IRQ_TOGGLE);
        psx_irq_raise(PSX_IRQ_TIMER0 + static_cast<uint32_t>(i), static_cast<uint32_t>(i));
        c->mode |= MODE_NO_REQUEST;
    }
    event_ring_record_aux(10, 24u + static_cast<uint32_t>(i), c->count);
}

static inline uint32_t distance_to_target(const RootCounter* c) {
    uint32_t d = (static_cast<uint32_t>(c->target) - c->count) & 0xFFFFu;
    return d == 0 ? 0x10000u : d;
}

// Counts k source ticks in steps that end at the next target or wrap.
static void timer_advance_counts(int i, uint64_t k) {
    RootCounter* c = &s_counters[i];
    while (k > 0) {
        if (c->hold != 0) {
            c->count = 0;
            uint64_t used = k < c->hold ? k : c->hold;
            k -= used;
            c->hold = static_cast<uint8_t>(c->hold - used);
            continue;
        }
        uint32_t distance = distance_to_target(c);
        uint64_t step = k;
        if (step > distance) step = distance;
        if (step > 0x10000u - c->count) step = 0x10000u - c->count;
        uint32_t s = c->count + static_cast<uint32_t>(step);
        c->count = static_cast<uint16_t>(s & 0xFFFFu);
        k -= step;
        if (step == distance) {
            c->mode |= MODE_REACHED_TARGET;
            if ((c->mode & MODE_IRQ_AT_TARGET) != 0) timer_fire_irq(i);
            if ((c->mode & MODE_RESET_AT_TARGET) != 0) {
                if (i == 2 && (c->mode & MODE_SOURCE_HI) == 0 && c->target != 0) {
                    c->hold = 2;  // the count shows the target for one more tick, then 0 for two
                } else {
                    c->count = 0;
                }
            }
        }
        if (s >= 0x10000u) {
            c->mode |= MODE_REACHED_WRAP;
            if ((c->mode & MODE_IRQ_AT_WRAP) != 0) timer_fire_irq(i);
        }
    }
}

[[noreturn]] static void timers_refuse(const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
    std::exit(4);
}

extern "C" void timers_init(void) {
    for (int i = 0; i < 3; ++i) {
        s_counters[i] = RootCounter{};
        s_remainder[i] = 0;
        s_count_read_at[i] = 0;
    }
    timers_source_reset();
    timers_source_select();
}

extern "C" uint32_t timers_read(uint32_t address) {
    if (address < 0x1F801100u || address > 0x1F80112Fu) return 0;
    uint32_t offset = address - 0x1F801100u;
    if (timers_source_timer2_enabled()) {
        source_timer2_flush();
        if (offset / 16 == 2) return timers_source_t2_read(offset & 15u);
    }
    if (offset / 16 == 1 && timers_source_raster_enabled()) return timers_source_t1_read(offset & 15u);
    RootCounter* c = &s_counters[offset / 16];
    switch (offset & 15u) {
    case 0:
        s_count_read_at[offset / 16] = psx_cycles_device_time();
        return c->count;
    case 4: {
        uint32_t mode = c->mode;
        c->mode &= ~(MODE_REACHED_TARGET | MODE_REACHED_WRAP);
        return mode;
    }
    case 8: return c->target;
    default: return 0;
    }
}

// Cycles until counter i next moves its count (1 for a counter on the system clock), or, with
// `to_flag`, until it next reaches its target or wraps (which sets a mode flag); 0xFFFFFFFF for a
// stopped counter.
static uint32_t cycles_to_change(int i, bool to_flag) {
    const RootCounter* c = &s_counters[i];
    if (i == 2 && counter2_stopped()) return 0xFFFFFFFFu;
    const uint64_t divisor = counter_divisor(i);
    uint64_t ticks = 1;
    if (to_flag) {
        const uint32_t to_wrap = 0x10000u - c->count;
        const uint32_t distance = distance_to_target(c);
        ticks = distance < to_wrap ? distance : to_wrap;
    }
    const uint64_t cycles = ticks * divisor - s_remainder[i];
    return cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cycles);
}

extern "C" uint32_t timers_poll_steady(uint32_t address, uint32_t answer) {
    if (address < 0x1F801100u || address > 0x1F80112Fu || timers_source_active()) return 0;
    const uint32_t offset = address - 0x1F801100u;
    const int i = static_cast<int>(offset / 16);
    const RootCounter* c = &s_counters[i];
    if (c->hold != 0) return 0;
    switch (offset & 15u) {
    case 0: return c->count == answer ? cycles_to_change(i, false) : 0;
    case 4:
        if ((c->mode & (MODE_REACHED_TARGET | MODE_REACHED_WRAP)) != 0 || c->mode != answer) return 0;
        return cycles_to_change(i, true);
    case 8: return c->target == answer ? 0xFFFFFFFFu : 0;
    default: return answer == 0 ? 0xFFFFFFFFu : 0;
    }
}

extern "C" int timers_count_motion(uint32_t address, TimersCountMotion* out) {
    if (address < 0x1F801100u || address > 0x1F80112Fu || (address & 15u) != 0 || timers_source_active()) return 0;
    const int i = static_cast<int>((address - 0x1F801100u) / 16);
    const RootCounter* c = &s_counters[i];
    if (c->hold != 0) return 0;
    out->from = psx_cycles_device_time();
    out->read_at = s_count_read_at[i];
    out->count = c->count;
    if (i == 2 && counter2_stopped()) {
        out->phase = 0;
        out->divisor = 0;
        out->until = UINT64_MAX;
        return 1;
    }
    const uint32_t divisor = counter_divisor(i);
    const uint32_t to_wrap = 0x10000u - c->count, distance = distance_to_target(c);
    const uint64_t ticks = distance < to_wrap ? distance : to_wrap;
    out->divisor = divisor;
    out->phase = divisor != 1 ? s_remainder[i] : 0;
    out->until = out->from + ticks * divisor - out->phase;
    return 1;
}

extern "C" uint32_t timers_count_at(const TimersCountMotion* motion, uint64_t t) {
    if (motion->divisor == 0) return motion->count;
    return motion->count + static_cast<uint32_t>((motion->phase + (t - motion->from)) / motion->divisor);
}

extern "C" void timers_write(uint32_t address, uint32_t value) {
    if (address < 0x1F801100u || address > 0x1F80112Fu) return;
    uint32_t offset = address - 0x1F801100u;
    uint32_t i = offset / 16;
    if (timers_source_timer2_enabled()) {
        source_timer2_flush();
        if (i == 2) {
            timers_source_t2_write(offset & 15u, value);
            return;
        }
        if (i == 0 && (offset & 15u) == 4 && (value & (MODE_IRQ_AT_TARGET | MODE_IRQ_AT_WRAP)) != 0) {
            timers_refuse("[timer2-source-clock] timer0 IRQ modes unsupported in combined source profile\n");
        }
    }
    if (i == 1 && timers_source_raster_enabled()) {
        timers_source_t1_write(offset & 15u, value);
        return;
    }
    RootCounter* c = &s_counters[i];
    switch (offset & 15u) {
    case 0:
        c->count = static_cast<uint16_t>(value & 0xFFFFu);
        c->hold = 0;
        break;
    case 4:
        c->mode = (value & 0x3FFu) | MODE_NO_REQUEST;
        c->count = 0;
        c->toggle = 0;
        c->fired = 0;
        c->hold = 0;
        s_remainder[i] = 0;
        event_ring_record_aux(9, 0x18u | i, c->target);
        break;
    case 8: c->target = static_cast<uint16_t>(value & 0xFFFFu); break;
    default: break;
    }
}

// timer_advance_counts, with the common step that reaches neither the target nor the wrap (and no
// hold) done inline.
static inline void timer_count(int i, uint64_t k) {
    RootCounter* c = &s_counters[i];
    if (c->hold == 0 && k < distance_to_target(c) && k < 0x10000u - c->count) {
        c->count = static_cast<uint16_t>(c->count + k);
        return;
    }
    timer_advance_counts(i, k);
}

extern "C" void timers_advance(uint32_t cycles) {
    if (cycles == 0) return;
    const int models = timers_source_active();
    for (int i = 0; i < 3; ++i) {
        if (i == 2 && counter2_stopped()) continue;
        // Counter 1's model counts with the raster clock; counter 2's in its own batches.
        if (models && ((i == 1 && timers_source_raster_enabled()) || (i == 2 && timers_source_timer2_enabled()))) continue;
        uint32_t divisor = counter_divisor(i);
        uint64_t ticks = cycles;
        if (divisor != 1) {
            uint64_t r = static_cast<uint64_t>(s_remainder[i]) + cycles;
            ticks = r / divisor;
            s_remainder[i] = static_cast<uint32_t>(r % divisor);
        }
        timer_count(i, ticks);
    }
    if (models && timers_source_timer2_enabled()) timers_source_t2_advance(cycles);
}

static uint32_t counter_cycles_to_irq(int i) {
    const RootCounter* c = &s_counters[i];
    if ((c->mode & MODE_IRQ_REPEAT) == 0 && c->fired != 0) return 0xFFFFFFFFu;
    if ((c->mode & (MODE_IRQ_AT_TARGET | MODE_IRQ_AT_WRAP)) == 0) return 0xFFFFFFFFu;
    if (i == 2 && counter2_stopped()) return 0xFFFFFFFFu;
    const uint64_t none = UINT64_MAX;
    uint32_t distance = distance_to_target(c);
    uint64_t to_target = none;
    if ((c->mode & MODE_IRQ_AT_TARGET) != 0) {
        to_target = c->hold != 0 ? static_cast<uint64_t>(c->target) + c->hold : distance;
    }
    uint64_t ticks = to_target;
    if ((c->mode & MODE_IRQ_AT_WRAP) != 0) {
        uint64_t to_wrap = 0x10000u - c->count;
        if ((c->mode & MODE_RESET_AT_TARGET) == 0) {
            ticks = to_wrap < to_target ? to_wrap : to_target;
        } else if (c->hold == 0 && distance >= to_wrap && to_wrap < to_target) {
            ticks = to_wrap;
        }
    }
    if (ticks == none) return 0xFFFFFFFFu;
    uint64_t cycles = ticks * counter_divisor(i);
    cycles = cycles > s_remainder[i] ? cycles - s_remainder[i] : 0;
    return cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cycles);
}

extern "C" uint32_t timers_cycles_to_irq(uint32_t mask) {
    uint32_t m = timers_source_timer2_enabled() ? timers_source_t2_cycles_to_flush() : 0xFFFFFFFFu;
    // Most of the time no counter asks for an interrupt at all.
    if (((s_counters[0].mode | s_counters[1].mode | s_counters[2].mode) & (MODE_IRQ_AT_TARGET | MODE_IRQ_AT_WRAP)) == 0) {
        return m;
    }
    for (int i = 0; i < 3; ++i) {
        if ((mask & (1u << (PSX_IRQ_TIMER0 + i))) == 0) continue;
        uint32_t c = counter_cycles_to_irq(i);
        if (c < m) m = c;
    }
    return m;
}

extern "C" void timers_get_debug(int counter, uint32_t* count, uint32_t* target, uint32_t* mode, uint64_t* fired) {
    if (counter < 0 || counter > 2) return;
    const RootCounter* c = &s_counters[counter];
    if (count != nullptr) *count = c->count;
    if (target != nullptr) *target = c->target;
    if (mode != nullptr) *mode = c->mode;
    if (fired != nullptr) *fired = g_timer_irq_fired[counter];
}

extern "C" void timers_get_snapshot(uint16_t* counts, uint32_t* modes, uint16_t* targets, uint32_t* toggles,
                                    uint32_t* remainders) {
    for (int i = 0; i < 3; ++i) {
        const RootCounter* c = &s_counters[i];
        counts[i] = c->count;
        modes[i] = c->mode | (c->fired << 16) | (static_cast<uint32_t>(c->hold) << 17);
        targets[i] = c->target;
        toggles[i] = c->toggle;
        remainders[i] = s_remainder[i];
    }
    // A model's counter is its own: the arrays carry its count, mode and target.
    TimersSourceState model{};
    timers_source_state_get(&model);
    if (timers_source_raster_enabled()) {
        counts[1] = static_cast<uint16_t>(model.t1_count);
        modes[1] = model.t1_mode;
        targets[1] = static_cast<uint16_t>(model.t1_target);
    }
    if (timers_source_timer2_enabled()) {
        counts[2] = static_cast<uint16_t>(model.t2_count);
        modes[2] = model.t2_mode;
        targets[2] = static_cast<uint16_t>(model.t2_target);
    }
}

extern "C" void timers_set_snapshot(const uint16_t* counts, const uint32_t* modes, const uint16_t* targets,
                                    const uint32_t* toggles, const uint32_t* remainders) {
    for (int i = 0; i < 3; ++i) {
        RootCounter* c = &s_counters[i];
        c->count = counts[i];
        c->mode = modes[i] & 0x1FFFu;
        c->fired = (modes[i] >> 16) & 1u;
        c->hold = static_cast<uint8_t>((modes[i] >> 17) & 3u);
        c->target = targets[i];
        c->toggle = toggles[i];
        s_remainder[i] = remainders[i];
    }
}

// Steps counter 1 line by line over one frame when it counts scanlines.
static void timers_tick_scanlines(void) {
    RootCounter* c = &s_counters[1];
    for (uint32_t line = 0; line < g_psx_lines_per_frame; ++line) {
        uint32_t next = static_cast<uint32_t>(c->count) + 1;
        c->count = static_cast<uint16_t>(next & 0xFFFFu);
        if (c->count == c->target) {
            c->mode |= MODE_REACHED_TARGET;
            if ((c->mode & MODE_IRQ_AT_TARGET) != 0) timer_fire_irq(1);
            if ((c->mode & MODE_RESET_AT_TARGET) != 0) c->count = 0;
        }
        if (next >= 0x10000u) {
            c->mode |= MODE_REACHED_WRAP;
            if ((c->mode & MODE_IRQ_AT_WRAP) != 0) timer_fire_irq(1);
        }
    }
}

extern "C" void timers_tick(uint32_t cycles) {
    int counter1_lines = (s_counters[1].mode & MODE_SOURCE_LO) != 0;
    if (counter1_lines) timers_tick_scanlines();
    if ((s_counters[0].mode & MODE_SOURCE_LO) == 0) timer_advance_counts(0, cycles);
    if (!counter1_lines) timer_advance_counts(1, cycles);
    if (!counter2_stopped()) {
        timer_advance_counts(2, (s_counters[2].mode & MODE_SOURCE_HI) != 0 ? cycles / 8 : cycles);
    }
}
