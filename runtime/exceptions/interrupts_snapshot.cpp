// Interrupt and timing savestate forms: the timing section, the raster record and the raster block
// at the end of the GPU section.
#include "runtime/exceptions/interrupts_snapshot.h"

#include <cstdio>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/raster_clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception_internal.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/pst_writer.h"

enum : uint32_t {
    RASTER_TICK_RATIO_LOW = 38360,  // 103,896 mod 65,536: the fraction's step per CPU cycle
    RASTER_MAX_TICKS = 3213,
    RASTER_HBLANK_TICKS = 200,
    FIELD_REMAINDER_LIMIT = 103896,
    DELAY_SLOT_CAUSE_BITS = 0xF0000000u,  // BD, BT and CE
    DELAY_SLOT_SET = 0x80000000u,
    COOLDOWN_PERTURB_CYCLES = 1000000,
};

static PstWriter writer_over(uint8_t* buffer, uint32_t size) { return PstWriter{buffer, buffer + size, 0}; }
static PstReader reader_over(const uint8_t* data, uint32_t size) { return PstReader{data, data + size}; }

static int pst_w_u32(PstWriter* w, uint32_t value) { return pst_w_i32(w, static_cast<int32_t>(value)); }
static int pst_r_u32(PstReader* r, uint32_t* value) { return pst_r_i32(r, reinterpret_cast<int32_t*>(value)); }

// ---- The timing section. ----

struct TimingRecord {
    PsxFieldClock field_clock;
    uint32_t undelivered;
    PsxResumeTiming resume;
    uint32_t ds_address, ds_target, ds_bits;
};

extern "C" uint8_t* interrupts_timing_wire_write(uint8_t* buffer) {
    if (buffer == nullptr) return nullptr;
    PsxFieldClock fc;
    interrupts_field_clock_get(&fc);
    PsxResumeTiming resume;
    interrupts_resume_timing_get(&resume);
    uint32_t ds[3] = {0, 0, 0};
    irq_delay_slot_get(&ds[0], &ds[1], &ds[2]);
    PstWriter w = writer_over(buffer, INTERRUPTS_TIMING_WIRE_BYTES);
    pst_w_u32(&w, fc.remainder);
    pst_w_u32(&w, fc.line_carry);
    pst_w_u32(&w, fc.field);
    pst_w_u32(&w, fc.period);
    pst_w_u32(&w, interrupts_raster_undelivered());
    pst_w_u32(&w, resume.sio_seq);
    pst_w_u64(&w, resume.sio_cycle);
    pst_w_u64(&w, resume.cooldown_cycle);
    for (uint32_t word : ds) pst_w_u32(&w, word);
    pst_w_u32(&w, resume.defer_from_tcb);
    pst_w_u32(&w, resume.defer_to_tcb);
    pst_w_u32(&w, resume.defer_flag);
    return buffer;
}

static bool timing_parse(const uint8_t* data, uint32_t size, TimingRecord* t) {
    if (data == nullptr || size != INTERRUPTS_TIMING_WIRE_BYTES) return false;
    PstReader r = reader_over(data, size);
    pst_r_u32(&r, &t->field_clock.remainder);
    pst_r_u32(&r, &t->field_clock.line_carry);
    pst_r_u32(&r, &t->field_clock.field);
    pst_r_u32(&r, &t->field_clock.period);
    pst_r_u32(&r, &t->undelivered);
    pst_r_u32(&r, &t->resume.sio_seq);
    pst_r_u64(&r, &t->resume.sio_cycle);
    pst_r_u64(&r, &t->resume.cooldown_cycle);
    pst_r_u32(&r, &t->ds_address);
    pst_r_u32(&r, &t->ds_target);
    pst_r_u32(&r, &t->ds_bits);
    pst_r_u32(&r, &t->resume.defer_from_tcb);
    pst_r_u32(&r, &t->resume.defer_to_tcb);
    pst_r_u32(&r, &t->resume.defer_flag);
    t->resume.defer_flag = t->resume.defer_flag != 0 ? 1 : 0;
    return true;
}

// Values the running clocks could never hold: a field period of 0 would make the field clock fire
// edges forever, and a delay-slot record is either empty or a set record of aligned addresses.
static bool timing_in_range(const TimingRecord& t) {
    const PsxFieldClock& fc = t.field_clock;
    if (fc.remainder >= FIELD_REMAINDER_LIMIT || fc.line_carry > 1 || fc.field > 1) return false;
    if (fc.period == 0 && interrupts_field_clock_active()) return false;
    if (t.undelivered > 1) return false;
    if ((t.ds_bits & ~DELAY_SLOT_CAUSE_BITS) != 0 || ((t.ds_address | t.ds_target) & 3u) != 0) return false;
    const bool ds_set = (t.ds_address | t.ds_target | t.ds_bits) != 0;
    return !ds_set || (t.ds_bits & DELAY_SLOT_SET) != 0;
}

extern "C" const uint8_t* interrupts_timing_wire_read(const uint8_t* data, uint32_t size) {
    TimingRecord t{};
    if (!timing_parse(data, size, &t) || !timing_in_range(t)) return nullptr;
    interrupts_field_clock_set(&t.field_clock);
    interrupts_raster_set_undelivered(t.undelivered);
    interrupts_resume_timing_set(&t.resume);
    irq_delay_slot_set(t.ds_address, t.ds_target, t.ds_bits);
    return data;
}

extern "C" int interrupts_timing_wire_fits_cycle(const uint8_t* data, uint32_t size, uint64_t cycle) {
    TimingRecord t{};
    if (!timing_parse(data, size, &t)) return 0;
    // The self-check perturbation sets the longest cooldown; a later end would hold interrupts back
    // for as long as the state says. One that ended before the cycle is idle.
    const uint64_t cooldown = t.resume.cooldown_cycle;
    return cooldown <= cycle || cooldown - cycle <= COOLDOWN_PERTURB_CYCLES;
}

extern "C" int interrupts_timing_perturb(const char* name) {
    if (name == nullptr || std::strcmp(name, "irq_cooldown") != 0) return 0;
    irq_set_cooldown(psx_get_cycle_count() + COOLDOWN_PERTURB_CYCLES);
    return 1;
}

// ---- The raster record. ----

static void raster_emit(PstWriter* w, const RasterState& s) {
    pst_w_u64(w, s.cycle);
    pst_w_u64(w, s.rise_cycle);
    const uint32_t words[16] = {s.fraction,     s.ticks_left,     s.phase,        s.alternation,
                                s.line,         s.line_count,     s.field,        s.display_mode,
                                s.vertical_start, s.vertical_end, s.in_vblank,    s.rises,
                                s.display_y,    s.display_line,   s.vram_line,    s.interlace_offset};
    for (uint32_t word : words) pst_w_u32(w, word);
}

static bool raster_parse(PstReader* r, RasterState* s) {
    uint32_t* words[16] = {&s->fraction,       &s->ticks_left,   &s->phase,     &s->alternation,
                           &s->line,           &s->line_count,   &s->field,     &s->display_mode,
                           &s->vertical_start, &s->vertical_end, &s->in_vblank, &s->rises,
                           &s->display_y,      &s->display_line, &s->vram_line, &s->interlace_offset};
    if (!pst_r_u64(r, &s->cycle) || !pst_r_u64(r, &s->rise_cycle)) return false;
    for (uint32_t* word : words)
        if (!pst_r_u32(r, word)) return false;
    return true;
}

// The checks every restored raster record must pass; a fraction mismatch is also reported.
static bool raster_valid(const RasterState& s) {
    const uint32_t want = (static_cast<uint32_t>(s.cycle) * RASTER_TICK_RATIO_LOW) & 0xFFF8u;
    if (s.fraction != want) {
        std::fprintf(stderr, "[raster-wire] refusing raster state: fraction %u inconsistent with cycle %llu (want %u)\n",
                     s.fraction, static_cast<unsigned long long>(s.cycle), want);
        return false;
    }
    if (s.ticks_left < 1 || s.ticks_left > RASTER_MAX_TICKS) return false;
    if (s.phase > 1 || (s.phase == 1 && s.ticks_left > RASTER_HBLANK_TICKS) || s.alternation > 1) return false;
    if ((s.display_mode & ~0xF7u) != 0) return false;
    if (s.line_count != 262 && s.line_count != 263) return false;
    if (s.line >= s.line_count) return false;
    if (s.field > 1 || s.vertical_start > 1023 || s.vertical_end > 1023 || s.in_vblank > 1) return false;
    if (s.display_y > 511 || s.display_line > 511 || s.vram_line > 511 || s.interlace_offset > 1) return false;
    return s.rise_cycle <= s.cycle;
}

extern "C" void input_route_raster_wire_write(const RasterState* record, uint8_t* out) {
    if (record == nullptr || out == nullptr) return;
    PstWriter w = writer_over(out, INTERRUPTS_RASTER_WIRE_BYTES);
    raster_emit(&w, *record);
}

extern "C" int input_route_raster_record_read(const uint8_t* data, RasterState* out) {
    if (data == nullptr || out == nullptr) return 0;
    PstReader r = reader_over(data, INTERRUPTS_RASTER_WIRE_BYTES);
    RasterState s{};
    if (!raster_parse(&r, &s) || !raster_valid(s)) return 0;
    *out = s;
    return 1;
}

extern "C" uint8_t* interrupts_raster_wire_write(uint8_t* buffer) {
    if (buffer == nullptr) return nullptr;
    RasterState s;
    interrupts_raster_state_get(&s);
    PstWriter w = writer_over(buffer, INTERRUPTS_RASTER_WIRE_BYTES);
    raster_emit(&w, s);
    return buffer;
}

extern "C" int interrupts_raster_wire_read(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size != INTERRUPTS_RASTER_WIRE_BYTES) return 0;
    PstReader r = reader_over(data, size);
    RasterState s{};
    if (!raster_parse(&r, &s) || !raster_valid(s)) return 0;
    interrupts_raster_state_set(&s);
    input_route_raster_recompute();
    return 1;
}

// ---- The raster block of the GPU section. ----

extern "C" uint32_t interrupts_source_snapshot_bytes(void) {
    return interrupts_raster_comparison_active() ? INTERRUPTS_SOURCE_BLOCK_BYTES : 0;
}

static uint32_t source_mode_word(void) { return interrupts_raster_status_model_active() ? 3u : 1u; }

extern "C" uint8_t* interrupts_source_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr || interrupts_source_snapshot_bytes() == 0) return buffer;
    RasterState s;
    interrupts_raster_state_get(&s);
    PstWriter w = writer_over(buffer, INTERRUPTS_SOURCE_BLOCK_BYTES);
    pst_w_u32(&w, INTERRUPTS_SOURCE_MAGIC);
    pst_w_u32(&w, source_mode_word());
    pst_w_u32(&w, interrupts_raster_undelivered());
    raster_emit(&w, s);
    return buffer;
}

extern "C" int interrupts_source_snapshot_read(const uint8_t* data, uint32_t size, int apply) {
    if (size != interrupts_source_snapshot_bytes()) return 0;
    if (size == 0) return 1;
    if (data == nullptr) return 0;
    PstReader r = reader_over(data, size);
    uint32_t magic = 0, mode = 0, undelivered = 0;
    RasterState s{};
    pst_r_u32(&r, &magic);
    pst_r_u32(&r, &mode);
    pst_r_u32(&r, &undelivered);
    if (magic != INTERRUPTS_SOURCE_MAGIC || mode != source_mode_word() || undelivered > 1) return 0;
    if (!raster_parse(&r, &s) || !raster_valid(s)) return 0;
    if (!apply) return 1;
    interrupts_raster_state_set(&s);
    interrupts_raster_set_undelivered(undelivered);
    input_route_raster_recompute();
    psx_next_service_cycle = 0;
    return 1;
}
