// SPU voice step: block fetch and ADPCM decoding, Gaussian interpolation, envelope and pitch.
#include "devices/spu/spu_voice.h"

#include <cstring>

#include "devices/spu/spu_envelope.h"
#include "devices/spu/spu_gauss.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_shadow.h"
#include "devices/spu/spu_state.h"

namespace {

constexpr int32_t kCoef0[5] = {0, 60, 115, 98, 122};
constexpr int32_t kCoef1[5] = {0, 0, -52, -55, -60};

// Shift 0, filter 0, end without repeat, all samples 0.
constexpr uint8_t kSilentEndBlock[16] = {0x00, 0x01};

bool is_noise(int v) {
    if (v < SPU_HW_VOICES) return ((g_spu.regs[SPU_R_NON + (v >> 4)] >> (v & 15)) & 1) != 0;
    return (g_spu.private_flags[v - SPU_HW_VOICES] & 1) != 0;
}

bool is_modulated(int v) {
    return v >= 1 && v < SPU_HW_VOICES && ((g_spu.regs[SPU_R_PMON + (v >> 4)] >> (v & 15)) & 1) != 0;
}

const uint8_t* block_source(const SpuVoice& voice, uint32_t a) {
    if (voice.bank == 0) {
        spu_irq_test(a, 15);
        return &g_spu.spu_ram[a];
    }
    const uint8_t* bank = spu_bank_block(voice.bank, a);
    return bank != nullptr ? bank : kSilentEndBlock;
}

void fetch_block(int v, SpuVoice& voice) {
    if ((voice.flags & 1) != 0) {
        voice.cur_addr = voice.repeat_addr & 0x7FFFF;
        if ((voice.flags & 2) == 0) {
            if (voice.active) spu_event_voice(SPU_EV_END_STOP, v, voice.cur_addr);
            voice.env_phase = SPU_PHASE_RELEASE;
            voice.env_counter = 0;
            voice.env = 0;
        } else if (voice.active) {
            spu_event_voice(SPU_EV_END_LOOP, v, voice.cur_addr);
        }
    }
    uint32_t a = voice.cur_addr & 0x7FFFF;
    if (a > 0x7FFF0) a = 0;
    const uint8_t* block = block_source(voice, a);
    std::memcpy(voice.history, &voice.decoded[25], sizeof voice.history);
    spu_adpcm_decode(block, voice.decoded, &voice.prev1, &voice.prev2);
    if ((block[1] & 4) != 0) {
        voice.repeat_addr = a;
        if (v < SPU_HW_VOICES) g_spu.regs[v * 8 + SPU_V_REPEAT] = static_cast<uint16_t>(a / 8);
    }
    voice.flags = block[1];
    voice.cur_addr = (a + 16) & 0x7FFFF;
    if (v < SPU_HW_VOICES && (block[1] & 1) != 0) g_spu.endx |= 1u << v;
    voice.sample_idx -= 28;
}

int16_t sample_at(const SpuVoice& voice, int k) {
    return k >= 0 ? voice.decoded[k] : voice.history[k + 3];
}

int16_t interpolate(const SpuVoice& voice) {
    const int i = voice.sample_idx;
    const int f = (voice.pitch_counter >> 4) & 0xFF;
    const int16_t* g = spu_gauss_table;
    // The console shifts each product before adding: the low bits of each term are lost.
    const int32_t sum = ((g[255 - f] * sample_at(voice, i - 3)) >> 15) + ((g[511 - f] * sample_at(voice, i - 2)) >> 15) +
                        ((g[256 + f] * sample_at(voice, i - 1)) >> 15) + ((g[f] * sample_at(voice, i)) >> 15);
    return static_cast<int16_t>(sum);
}

void fill_tap(const SpuVoice& voice, SpuShadowVoice* tap) {
    const int i = voice.sample_idx;
    tap->p0 = voice.decoded[(i > 1 ? i : 1) - 1];
    tap->p1 = voice.decoded[i];
    tap->p2 = voice.decoded[(i < 26 ? i : 26) + 1];
    tap->p3 = voice.decoded[(i < 25 ? i : 25) + 2];
    tap->t = float(voice.pitch_counter) / 4096.0f;
    tap->env = static_cast<uint16_t>(voice.env);
    tap->valid = 1;
}

uint32_t pitch_step(int v, int16_t prev_out) {
    const uint16_t pitch = spu_voice_regs(v)[SPU_V_PITCH];
    uint32_t step = pitch;
    if (is_modulated(v)) {
        step = static_cast<uint16_t>(((int32_t(prev_out) + 0x8000) * int32_t(int16_t(pitch))) >> 15);
    }
    return step > 0x3FFF ? 0x4000 : step;
}

}  // namespace

void spu_adpcm_decode(const uint8_t* block, int16_t* out, int16_t* prev1, int16_t* prev2) {
    uint32_t shift = block[0] & 0xF;
    if (shift > 12) shift = 12;
    const uint32_t filter = block[0] < 0x50 ? block[0] >> 4 : 0;
    for (int n = 0; n < 28; ++n) {
        const uint8_t byte = block[2 + n / 2];
        const uint32_t nibble = (n & 1) == 0 ? (byte & 0xF) : (byte >> 4);
        const int32_t t = int16_t(uint16_t(nibble << 12)) >> shift;
        const int32_t sample = t + ((kCoef0[filter] * *prev1 + kCoef1[filter] * *prev2 + 32) >> 6);
        *prev2 = *prev1;
        *prev1 = spu_clamp16(sample);
        out[n] = *prev1;
    }
}

int16_t spu_voice_step(int v, int16_t prev_out, SpuShadowVoice* tap) {
    SpuVoice& voice = g_spu.voices[v];
    const uint16_t* regs = spu_voice_regs(v);
    if (voice.active == 0 && (v >= SPU_HW_VOICES || (regs[SPU_V_PITCH] == 0 && voice.sample_idx < 28))) return 0;
    if (voice.sample_idx >= 28) fetch_block(v, voice);

    int16_t value = 0;
    if (voice.active != 0) value = is_noise(v) ? static_cast<int16_t>(g_spu.noise_lfsr) : interpolate(voice);
    const int16_t out = spu_clamp16((int32_t(voice.env) * value) >> 15);

    if (voice.active != 0) {
        if (tap != nullptr) fill_tap(voice, tap);
        adsr_run(&voice, regs[SPU_V_ADSR_LO], regs[SPU_V_ADSR_HI]);
    }
    if (voice.env_phase == SPU_PHASE_RELEASE && voice.env == 0) voice.active = 0;

    voice.pitch_counter += pitch_step(v, prev_out);
    voice.sample_idx += static_cast<int32_t>(voice.pitch_counter >> 12);
    voice.pitch_counter &= 0xFFF;
    return out;
}
