// Reference root-counter section: the 60-byte form of both reference counter models.
#include "runtime/clock/timers_source_snapshot.h"

#include <initializer_list>

#include "runtime/clock/timers_source.h"
#include "runtime/pst_writer.h"

enum : uint32_t {
    COUNTER_LIMIT = 0xFFFF,  // counts and targets are 16-bit values
    MODE_BITS = 0x1BFF,      // the writable mode bits and the two reached flags
    FLUSH_DEADLINE_LIMIT = 1024,
};

static int pst_w_u32(PstWriter* w, uint32_t value) { return pst_w_i32(w, static_cast<int32_t>(value)); }
static int pst_r_u32(PstReader* r, uint32_t* value) { return pst_r_i32(r, reinterpret_cast<int32_t*>(value)); }

extern "C" uint8_t* timers_source_wire_write(uint8_t* buffer) {
    if (buffer == nullptr) return nullptr;
    TimersSourceState s;
    timers_source_state_get(&s);
    PstWriter w{buffer, buffer + TIMERS_SOURCE_WIRE_BYTES, 0};
    pst_w_u32(&w, s.t1_mode);
    pst_w_u32(&w, s.t1_count);
    pst_w_u32(&w, s.t1_target);
    pst_w_i32(&w, s.t1_gate);
    pst_w_u32(&w, s.t1_vblank_level);
    pst_w_u64(&w, s.t1_last_sync);
    for (uint32_t v : {s.t2_count, s.t2_mode, s.t2_target, s.t2_phase, s.t2_fired, s.t2_running, s.t2_pending,
                       s.t2_deadline})
        pst_w_u32(&w, v);
    return buffer;
}

// Values the models could never hold: counts beyond 16 bits, unknown mode bits, flags other than 0
// or 1, a phase beyond 7, or pending cycles past a flush deadline of 1..1,024.
static bool state_in_range(const TimersSourceState& s) {
    if (s.t1_count > COUNTER_LIMIT || s.t1_target > COUNTER_LIMIT || (s.t1_mode & ~MODE_BITS) != 0) return false;
    if (s.t1_gate < -1 || s.t1_gate > 1 || s.t1_vblank_level > 1) return false;
    if (s.t2_count > COUNTER_LIMIT || s.t2_target > COUNTER_LIMIT || (s.t2_mode & ~MODE_BITS) != 0) return false;
    if (s.t2_phase > 7 || s.t2_fired > 1 || s.t2_running > 1) return false;
    return s.t2_deadline >= 1 && s.t2_deadline <= FLUSH_DEADLINE_LIMIT && s.t2_pending <= s.t2_deadline;
}

extern "C" const uint8_t* timers_source_wire_read(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size != TIMERS_SOURCE_WIRE_BYTES) return nullptr;
    PstReader r{data, data + size};
    TimersSourceState s{};
    pst_r_u32(&r, &s.t1_mode);
    pst_r_u32(&r, &s.t1_count);
    pst_r_u32(&r, &s.t1_target);
    pst_r_i32(&r, &s.t1_gate);
    pst_r_u32(&r, &s.t1_vblank_level);
    pst_r_u64(&r, &s.t1_last_sync);
    for (uint32_t* v : {&s.t2_count, &s.t2_mode, &s.t2_target, &s.t2_phase, &s.t2_fired, &s.t2_running,
                        &s.t2_pending, &s.t2_deadline})
        pst_r_u32(&r, v);
    if (!state_in_range(s)) return nullptr;
    timers_source_state_set(&s);
    return data;
}
