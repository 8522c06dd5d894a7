// SPU diagnostics: snapshot records, the SPU event ring and the sound-RAM peek.
#pragma once

#include <cstdint>

extern "C" {

struct SpuDebugInfo {
    uint32_t ctrl;
    uint32_t active_mask;
    int16_t main_l, main_r;  // 15-bit scale
    int16_t cd_l, cd_r;
    uint32_t key_on_count;
    uint64_t render_frames, nonzero_frames;
    int32_t last_peak, peak;
    uint32_t cd_frames;
    uint64_t cd_push_frames, cd_overflow_frames, cd_underflow_frames;
};

struct SpuVoiceState {
    uint32_t active;
    uint16_t vol_l, vol_r, pitch, start, adsr_lo, adsr_hi, loop;
    uint32_t cur_addr, repeat_addr;
    uint8_t flags;
    uint8_t sample_idx;
    uint16_t phase;
    uint16_t env;
    uint8_t env_phase;
    int16_t vol_cur_l, vol_cur_r;
};

struct SpuGlobalState {
    uint16_t ctrl;
    uint16_t main_l, main_r;
    uint32_t kon, koff;
    uint32_t pmon, non, eon;
    uint32_t endx;
    uint32_t active_mask;
    uint16_t irq_flag;
    uint16_t reverb_on;
    uint32_t irq_addr;
    uint32_t reverb_mbase;
    uint32_t reverb_cur;
    uint32_t capture_pos;
    uint16_t noise_lfsr;
    uint32_t sweep_l_mask, sweep_r_mask;
    uint32_t sweep_main;
};

struct SpuEvent {
    uint64_t seq;
    uint32_t frame;
    uint8_t kind;
    uint8_t v;
    uint16_t pitch;
    uint32_t addr;
    uint16_t adsr_lo, adsr_hi, vol_l, vol_r;
    uint8_t zero[4];
};
static_assert(sizeof(SpuEvent) == 32, "one SpuEvent is 32 bytes");

enum { SPU_EVENT_RING_CAPACITY = 1u << 20 };

// Each takes a destination record; null does nothing. The record is cleared, then filled.
void spu_debug_info(SpuDebugInfo* out);
// Hardware voices 0..23 only; any other voice leaves the record zeroed.
void spu_get_voice_state(uint32_t voice, SpuVoiceState* out);
void spu_get_global_state(SpuGlobalState* out);
// Copies min(length, 0x80000 - offset) bytes of sound RAM; 0 for a null destination or an
// offset past the end.
uint32_t spu_ram_peek(uint32_t offset, void* dest, uint32_t length);
uint64_t spu_event_total(void);
// Copies the newest min(n, total, capacity) events, oldest first; returns the count.
uint32_t spu_event_get(SpuEvent* dest, uint32_t n);
// Empties and zeroes the event ring.
void spu_event_reset(void);

}  // extern "C"
