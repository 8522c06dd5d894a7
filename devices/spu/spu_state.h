// SPU state: the one process-wide record every SPU file works on.
#pragma once

#include <cstdint>

enum {
    SPU_RAM_BYTES = 0x80000,
    SPU_HW_VOICES = 24,
    SPU_VOICES = 48,
    SPU_BANK_SLOTS = 32,
    SPU_BLOCK_FRAMES = 2048,
    SPU_CYCLES_PER_FRAME = 768,
};

// Register image indices (halfword offsets from 0x1F801C00).
enum {
    SPU_R_MAIN_L = 0x180 / 2,
    SPU_R_MAIN_R = 0x182 / 2,
    SPU_R_RVB_OUT_L = 0x184 / 2,
    SPU_R_RVB_OUT_R = 0x186 / 2,
    SPU_R_PMON = 0x190 / 2,
    SPU_R_NON = 0x194 / 2,
    SPU_R_EON = 0x198 / 2,
    SPU_R_MBASE = 0x1A2 / 2,
    SPU_R_IRQ_ADDR = 0x1A4 / 2,
    SPU_R_XFER_ADDR = 0x1A6 / 2,
    SPU_R_CTRL = 0x1AA / 2,
    SPU_R_STAT = 0x1AE / 2,
    SPU_R_CD_VOL_L = 0x1B0 / 2,
    SPU_R_CD_VOL_R = 0x1B2 / 2,
};

// Registers of one voice, in order (hardware voices in `regs`, private voices in `private_regs`).
enum {
    SPU_V_VOL_L = 0,
    SPU_V_VOL_R = 1,
    SPU_V_PITCH = 2,
    SPU_V_START = 3,
    SPU_V_ADSR_LO = 4,
    SPU_V_ADSR_HI = 5,
    SPU_V_ENV = 6,
    SPU_V_REPEAT = 7,
};

enum { SPU_PHASE_ATTACK = 0, SPU_PHASE_DECAY = 1, SPU_PHASE_SUSTAIN = 2, SPU_PHASE_RELEASE = 3 };

struct SpuVoice {
    int32_t active;
    uint32_t cur_addr;
    uint32_t repeat_addr;
    uint32_t bank;
    uint32_t next_bank;
    int16_t decoded[28];
    int16_t history[3];
    int32_t sample_idx;
    uint32_t pitch_counter;
    int16_t prev1;
    int16_t prev2;
    uint8_t flags;
    int16_t env;
    uint32_t env_counter;
    uint8_t env_phase;
};

// Decode ring of one hardware voice in the reference model.
struct SpuSourceDecode {
    int16_t ring[32];
    uint8_t read_pos;
    uint8_t write_pos;
    uint8_t fill;
    uint8_t shift;
    uint8_t filter;
    uint8_t repeat_written;
};

struct SpuSweep {
    int16_t level;
    uint32_t counter;
};

struct SpuSampleBank {
    uint8_t* data;
    uint32_t size;
};

struct SpuState {
    uint16_t regs[256];
    uint8_t irq_flag;
    uint32_t xfer_addr;
    uint16_t kon[2];
    uint16_t koff[2];
    uint32_t endx;
    int32_t key_on_count;
    // The second model of the hardware voices, chosen at reset, with its key latches (taking
    // effect at the end of the frame), key-on delays and decode rings.
    int32_t reference_model;
    int32_t keyoff_legacy;
    uint16_t pending_koff[2];
    uint16_t pending_kon[2];
    uint8_t keyon_delay[SPU_HW_VOICES];
    SpuSourceDecode source_decode[SPU_HW_VOICES];

    SpuVoice voices[SPU_VOICES];
    SpuSweep main_sweep[2];
    SpuSweep voice_sweep[SPU_VOICES][2];
    uint16_t private_regs[SPU_HW_VOICES][8];
    uint8_t private_flags[SPU_HW_VOICES];
    int32_t private_in_use;
    SpuSampleBank banks[SPU_BANK_SLOTS];
    uint32_t bank_epoch;

    uint8_t clock_started;
    uint8_t rendering;
    uint64_t last_cycle;
    uint16_t noise_lfsr;
    uint32_t noise_timer;
    uint32_t reverb_cur;
    uint8_t reverb_phase;
    int32_t reverb_in[2];
    int32_t reverb_out[2];
    uint32_t capture_pos;
    int32_t shadow_block;
    int32_t shadow_tap_frames;
    int32_t prev_voice_out;
    uint8_t rvb_res_pos;
    int16_t rvb_in_ring[2][64];
    int16_t rvb_out_ring[2][32];
    uint64_t render_frames;
    uint64_t nonzero_frames;
    int32_t last_peak;
    int32_t peak;

    uint32_t event_index;
    uint64_t event_total;

    uint8_t spu_ram[SPU_RAM_BYTES];
};

extern SpuState g_spu;

static inline int16_t spu_clamp16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// The register image of voice v: the hardware registers, or a private voice's own image.
static inline const uint16_t* spu_voice_regs(int v) {
    return v < SPU_HW_VOICES ? &g_spu.regs[v * 8] : g_spu.private_regs[v - SPU_HW_VOICES];
}

// Volume as mixed: a fixed volume doubled, or the sweep's current level.
static inline int16_t spu_volume_now(uint16_t reg, const SpuSweep& sweep) {
    return (reg & 0x8000) == 0 ? static_cast<int16_t>(reg * 2) : sweep.level;
}
