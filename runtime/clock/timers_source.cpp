// Reference root-counter models of counters 1 and 2: counter 1 clocked by the raster clock's
// horizontal blanks or by CPU time between raster events and gated by its vertical blank; counter 2
// counting CPU time in batches flushed at deadlines of at most 1,024 cycles.
#include "runtime/clock/timers_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/trace/event_ring.h"

extern "C" uint64_t g_timer_irq_fired[3];

namespace {

enum : uint32_t {
    SYNC_ENABLE = 0x001,
    RESET_AT_TARGET = 0x008,
    IRQ_AT_TARGET = 0x010,
    IRQ_AT_WRAP = 0x020,
    IRQ_REPEAT = 0x040,
    HBLANK_CLOCK = 0x100,
    DIVIDE_BY_8 = 0x200,
    REACHED_TARGET = 0x800,
    REACHED_WRAP = 0x1000,
    FLUSH_LIMIT = 1024,
};

TimersSourceState power_on_state() {
    TimersSourceState s{};
    s.t1_vblank_level = 1;
    s.t2_deadline = FLUSH_LIMIT;
    return s;
}

TimersSourceState s = power_on_state();
bool s_t1_on = false;
bool s_t2_on = false;

[[noreturn]] void refuse(const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
    std::exit(4);
}

uint32_t distance(uint32_t count, uint32_t target) { return count < target ? target - count : target - count + 0x10000u; }

// Counter 1 counted by e ticks.
void t1_count(uint64_t e) {
    const uint32_t c = s.t1_count;
    const uint32_t t = s.t1_target;
    const bool reset = (s.t1_mode & RESET_AT_TARGET) != 0;
    const bool reached = e >= distance(c, t) && (!reset || c != t);
    uint64_t next = c + e;
    if (reset && (reached || c == t)) next = t != 0 ? next % t : 0;
    if (reached) s.t1_mode |= REACHED_TARGET;
    if (next >= 0x10000u) s.t1_mode |= REACHED_WRAP;
    s.t1_count = uint32_t(next & 0xFFFFu);
}

int32_t t1_gate_for_mode(uint32_t mode) {
    if ((mode & SYNC_ENABLE) == 0) return 1;
    switch ((mode >> 1) & 3u) {
    case 0: return 1 - int32_t(s.t1_vblank_level);
    case 1: return 1;
    case 2: return int32_t(s.t1_vblank_level);
    default: return -1;
    }
}

void t1_after_write() {
    if (s.t1_count != s.t1_target) return;
    s.t1_mode |= REACHED_TARGET;
    if ((s.t1_mode & RESET_AT_TARGET) != 0) s.t1_count = 0;
}

// Counter 2 counted by n CPU cycles; true when an interrupt is to be raised.
bool timer2_source_cpu(uint32_t n) {
    if ((s.t2_mode & HBLANK_CLOCK) != 0 || s.t2_running == 0) return false;
    const uint64_t phased = uint64_t(s.t2_phase) + n;
    const uint64_t ticks = (s.t2_mode & DIVIDE_BY_8) != 0 ? phased / 8 : n;
    s.t2_phase = uint32_t(phased & 7u);
    if ((s.t2_mode & SYNC_ENABLE) != 0) return false;
    const bool reset = (s.t2_mode & RESET_AT_TARGET) != 0;
    if ((s.t2_mode & IRQ_REPEAT) != 0 && ticks != 0 && !(reset && s.t2_count == s.t2_target)) s.t2_fired = 0;
    const uint32_t old = s.t2_count;
    const uint64_t dist = distance(old, s.t2_target);
    uint64_t d = old + ticks;
    bool hit_target = false, hit_wrap = false;
    if (ticks < dist) {
        if (reset && old == s.t2_target) {
            if (s.t2_target == 0) {
                s.t2_count = 0;
                return false;
            }
            d %= s.t2_target;
        }
        s.t2_count = uint32_t(d & 0xFFFFu);
        if (d < 0x10000u) return false;
        hit_wrap = true;
    } else if (!reset) {
        s.t2_count = uint32_t(d & 0xFFFFu);
        hit_target = true;
        hit_wrap = d >= 0x10000u;
    } else {
        d = s.t2_target != 0 ? d % s.t2_target : 0;
        s.t2_count = uint32_t(d);
        if (old == s.t2_target) return false;
        hit_target = true;
    }
    if (hit_target) s.t2_mode |= REACHED_TARGET;
    if (hit_wrap) s.t2_mode |= REACHED_WRAP;
    const bool allowed = s.t2_fired == 0 || (s.t2_mode & IRQ_REPEAT) != 0;
    bool fire = false;
    if (hit_target && !hit_wrap) {
        fire = (s.t2_mode & IRQ_AT_TARGET) != 0 && allowed;
    } else if (hit_target) {
        fire = ((s.t2_mode & IRQ_AT_TARGET) != 0 || (s.t2_mode & IRQ_AT_WRAP) != 0) && allowed;
    } else {
        fire = (s.t2_mode & IRQ_AT_WRAP) != 0 && allowed;
    }
    if (fire) s.t2_fired = 1;
    if (hit_target && hit_wrap && (s.t2_mode & IRQ_REPEAT) != 0) s.t2_fired = 0;
    if (!hit_target && (s.t2_mode & IRQ_REPEAT) != 0 && (s.t2_mode & IRQ_AT_WRAP) == 0) s.t2_fired = 0;
    return fire;
}

void t2_raise() {
    ++g_timer_irq_fired[2];
    psx_irq_raise(PSX_IRQ_TIMER0 + 2u, 2u);
    event_ring_record_aux(10, 26, s.t2_count);
}

void t2_recompute_deadline() {
    const uint32_t mode = s.t2_mode;
    if ((mode & 0x38u) == 0x28u && s.t2_count == s.t2_target) {
        s.t2_deadline = 1;
        return;
    }
    s.t2_deadline = FLUSH_LIMIT;
    if (s.t2_running == 0 || (mode & SYNC_ENABLE) != 0 || (mode & (IRQ_AT_TARGET | IRQ_AT_WRAP)) == 0) return;
    const bool to_wrap = s.t2_count >= s.t2_target ||
                         ((mode & IRQ_AT_TARGET) == 0 && (mode & (RESET_AT_TARGET | IRQ_AT_WRAP)) != (RESET_AT_TARGET | IRQ_AT_WRAP));
    const uint64_t span = to_wrap ? 0x10000u - s.t2_count : s.t2_target - s.t2_count;
    const uint64_t cycles = (mode & DIVIDE_BY_8) != 0 ? span * 8 - s.t2_phase : span;
    if (cycles < s.t2_deadline) s.t2_deadline = uint32_t(cycles);
}

uint32_t reported_mode(uint32_t* mode, uint32_t count, uint32_t target) {
    const uint32_t value = *mode;
    *mode &= ~(REACHED_TARGET | REACHED_WRAP);
    if (count == target) *mode |= REACHED_TARGET;
    return value;
}

// A timer's counter (0), mode (4, which the read acknowledges) or target (8).
uint32_t register_read(uint32_t offset, uint32_t count, uint32_t* mode, uint32_t target) {
    switch (offset) {
    case 0: return count;
    case 4: return reported_mode(mode, count, target);
    case 8: return target;
    default: return 0;
    }
}

bool named(const char* value, const char* name) { return value != nullptr && std::strcmp(value, name) == 0; }

}  // namespace

extern "C" void timers_source_select(void) {
    s_t1_on = s_t2_on = false;
    const char* timer1 = env_switch_text("PSX_TIMER1_MODEL");
    if (timer1 != nullptr && timer1[0] != '\0') {
        const char* route = env_switch_text("PSX_INPUT_ROUTE_FILE");
        if (!named(timer1, "octoshock-2.2.2") || !named(env_switch_text("PSX_INPUT_ROUTE_FIELD_MODEL"), "octoshock-2.2.2-ntsc-raster") ||
            route == nullptr || route[0] == '\0') {
            refuse("[timer1-source-clock] requires named model, file route and NTSC raster clock\n");
        }
        s_t1_on = true;
        std::fputs("[timer1-source-clock] experimental source-profile timer1; IRQ-enabled modes and restore unsupported; "
                   "timer2 has a separate option\n",
                   stderr);
    }
    const char* timer2 = env_switch_text("PSX_TIMER2_MODEL");
    if (timer2 != nullptr && timer2[0] != '\0') {
        if (!named(timer2, "octoshock-2.2.2") || !s_t1_on) {
            refuse("[timer2-source-clock] requires named model and source timer1 profile\n");
        }
        s_t2_on = true;
        std::fputs("[timer2-source-clock] experimental source-profile timer2; timer0 IRQ modes and restore unsupported\n",
                   stderr);
    }
}

extern "C" void timers_source_select_for_test(int timer1, int timer2) {
    s_t1_on = timer1 != 0;
    s_t2_on = s_t1_on && timer2 != 0;
}

extern "C" int timers_source_active(void) { return s_t1_on || s_t2_on ? 1 : 0; }
extern "C" int timers_source_raster_enabled(void) { return s_t1_on ? 1 : 0; }
extern "C" int timers_source_timer2_enabled(void) { return s_t2_on ? 1 : 0; }

extern "C" void timers_source_state_get(TimersSourceState* out) {
    if (out != nullptr) *out = s;
}

extern "C" void timers_source_state_set(const TimersSourceState* in) {
    if (in != nullptr) s = *in;
}

extern "C" void timers_source_reset(void) { s = power_on_state(); }

extern "C" void timers_source_raster_finish(uint64_t cycle) {
    if (cycle < s.t1_last_sync || cycle - s.t1_last_sync > 0xFFFFFFFFull) {
        refuse("[timer1-source-clock] invalid ordered clock interval\n");
    }
    if ((s.t1_mode & HBLANK_CLOCK) == 0 && s.t1_gate == 1) t1_count(cycle - s.t1_last_sync);
    s.t1_last_sync = cycle;
}

extern "C" void timers_source_raster_event(uint64_t cycle, uint32_t type, uint32_t level) {
    if (!s_t1_on) return;
    timers_source_raster_finish(cycle);
    if (type == 1) {
        if ((s.t1_mode & HBLANK_CLOCK) != 0 && s.t1_gate == 1) t1_count(1);
        return;
    }
    const uint32_t old = s.t1_vblank_level;
    s.t1_vblank_level = level;
    if ((s.t1_mode & SYNC_ENABLE) == 0) return;
    switch ((s.t1_mode >> 1) & 3u) {
    case 1:
    case 2:
        if (old == 1 && level == 0) {
            s.t1_count = 0;
            if (s.t1_target == 0) s.t1_mode |= REACHED_TARGET;
        }
        s.t1_gate = ((s.t1_mode >> 1) & 3u) == 1 ? 1 : int32_t(level);
        break;
    case 0: s.t1_gate = 1 - int32_t(level); break;
    default:
        if (s.t1_gate == -1 && old == 0 && level == 1) s.t1_gate = 0;
        else if (s.t1_gate == 0 && old == 1 && level == 0) s.t1_gate = 1;
        break;
    }
}

extern "C" int timers_source_hblank_counter_read(uint32_t address) {
    return s_t1_on && address >= 0x1F801110u && address <= 0x1F801113u && (s.t1_mode & HBLANK_CLOCK) != 0 ? 1 : 0;
}

extern "C" uint32_t timers_source_t1_read(uint32_t offset) {
    return register_read(offset, s.t1_count, &s.t1_mode, s.t1_target);
}

extern "C" void timers_source_t1_write(uint32_t offset, uint32_t value) {
    char line[96];
    if (offset == 8) {
        s.t1_target = value & 0xFFFFu;
    } else if (offset == 0) {
        s.t1_count = value & 0xFFFFu;
    } else if (offset == 4 && (value & (IRQ_AT_TARGET | IRQ_AT_WRAP)) == 0) {
        s.t1_mode = (value & 0x3CFu) | (s.t1_mode & (REACHED_TARGET | REACHED_WRAP));
        s.t1_count = 0;
        s.t1_gate = t1_gate_for_mode(s.t1_mode);
    } else {
        std::snprintf(line, sizeof line, "[timer1-source-clock] IRQ-enabled mode 0x%04X unsupported\n", unsigned(value));
        refuse(line);
    }
    t1_after_write();
}

extern "C" void source_timer2_flush(void) {
    if (!s_t2_on) return;
    if (s.t2_pending != 0 && timer2_source_cpu(s.t2_pending)) t2_raise();
    s.t2_pending = 0;
    t2_recompute_deadline();
}

extern "C" void timers_source_t2_advance(uint32_t cycles) {
    if (cycles > s.t2_deadline - s.t2_pending) refuse("[timer2-source-clock] scheduler crossed timer deadline\n");
    s.t2_pending += cycles;
    if (s.t2_pending == s.t2_deadline) source_timer2_flush();
}

extern "C" uint32_t timers_source_t2_cycles_to_flush(void) { return s.t2_deadline - s.t2_pending; }

extern "C" uint32_t timers_source_t2_read(uint32_t offset) {
    return register_read(offset, s.t2_count, &s.t2_mode, s.t2_target);
}

extern "C" void timers_source_t2_write(uint32_t offset, uint32_t value) {
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
    if (offset == 8) {
        s.t2_target = value & 0xFFFFu;
    } else if (offset == 0) {
        s.t2_count = value & 0xFFFFu;
        s.t2_fired = 0;
    } else if (offset == 4) {
        s.t2_count = 0;
        s.t2_mode = (s.t2_mode & (REACHED_TARGET | REACHED_WRAP)) | (value & 0x3FFu);
        s.t2_fired = 0;
        s.t2_running = 1;
    } else {
        return;
    }
    if (s.t2_count == s.t2_target) {
        s.t2_mode |= REACHED_TARGET;
        if ((s.t2_mode & RESET_AT_TARGET) != 0) s.t2_count = 0;
        if ((s.t2_mode & IRQ_AT_TARGET) != 0 && s.t2_fired == 0) {
            s.t2_fired = 1;
            t2_raise();
        }
    }
    t2_recompute_deadline();
}

extern "C" int timers_source_perturb(const char* name) {
    if (name == nullptr || std::strcmp(name, "timer2_counter") != 0) return 0;
    s.t2_count ^= 1u;
    return 1;
}
