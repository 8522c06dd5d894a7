// SPU envelopes: the rate arithmetic shared by ADSR and volume sweeps.
#include "devices/spu/spu_envelope.h"

namespace {

struct Rate {
    int32_t step;
    uint32_t increment;
};

// Step and counter increment of the 7-bit rate r at `level`.
Rate rate_of(uint32_t r, bool decrease, bool exponential, int32_t level) {
    const int32_t base = decrease ? -8 + int32_t(r & 3) : 7 - int32_t(r & 3);
    Rate out;
    out.step = r < 44 ? base * (1 << ((47 - r) >> 2)) : base;
    const uint32_t shift = r < 48 ? 0 : (r - 44) >> 2;
    out.increment = shift >= 16 ? 0 : 0x8000u >> shift;
    if (exponential && !decrease && level >= 0x6000) {
        if (r < 40) {
            out.step >>= 2;
        } else if (r < 44) {
            out.step >>= 1;
            out.increment = 0x4000;
        } else {
            out.increment >>= 2;
        }
    }
    if (exponential && decrease) out.step = (out.step * level) >> 15;
    if (out.increment == 0 && r != 127) out.increment = 1;
    return out;
}

// Advances the counter; true when the step is due.
bool tick(uint32_t* counter, uint32_t increment) {
    *counter += increment;
    if ((*counter & 0x8000) == 0) return false;
    *counter = 0;
    return true;
}

// Decay and release: a 4- or 5-bit shift, always a decrease with step value 0.
Rate shift_rate(uint32_t shift, bool exponential, int32_t level) {
    Rate out;
    out.step = shift <= 10 ? -8 * (1 << (11 - shift)) : -8;
    out.increment = shift < 12 ? 0x8000u : (shift - 11 >= 16 ? 0 : 0x8000u >> (shift - 11));
    if (exponential) out.step = (out.step * level) >> 15;
    return out;
}

void attack(SpuVoice* v, uint16_t lo) {
    const Rate rate = rate_of((lo >> 8) & 0x7F, false, (lo & 0x8000) != 0, v->env);
    if (!tick(&v->env_counter, rate.increment)) return;
    const int32_t next = v->env + rate.step;
    v->env = static_cast<int16_t>(next > 0x7FFF ? 0x7FFF : next);
}

void decay(SpuVoice* v, uint16_t lo) {
    const Rate rate = shift_rate((lo >> 4) & 0xF, true, v->env);
    if (tick(&v->env_counter, rate.increment)) {
        const int32_t next = v->env + rate.step;
        v->env = static_cast<int16_t>(next < 0 ? 0 : next);
    }
    if (v->env < int32_t(((lo & 0xF) + 1) * 0x800)) v->env_phase = SPU_PHASE_SUSTAIN;
}

void sustain(SpuVoice* v, uint16_t hi) {
    const bool decrease = (hi & 0x4000) != 0;
    const Rate rate = rate_of((hi >> 6) & 0x7F, decrease, (hi & 0x8000) != 0, v->env);
    if (!tick(&v->env_counter, rate.increment)) return;
    const int16_t next = static_cast<int16_t>(v->env + rate.step);
    if (next < 0) {
        v->env = decrease ? 0 : 0x7FFF;
    } else {
        v->env = next;
    }
}

void release(SpuVoice* v, uint16_t hi) {
    const uint32_t shift = hi & 0x1F;
    Rate rate = shift_rate(shift, (hi & 0x20) != 0, v->env);
    if (rate.increment == 0 && shift != 31) rate.increment = 1;
    if (!tick(&v->env_counter, rate.increment)) return;
    const int32_t next = v->env + rate.step;
    v->env = static_cast<int16_t>(next < 0 ? 0 : next);
}

}  // namespace

void adsr_run(SpuVoice* voice, uint16_t lo, uint16_t hi) {
    if (voice->env_phase == SPU_PHASE_ATTACK) {
        if (voice->env != 0x7FFF) {
            attack(voice, lo);
            return;
        }
        // Full level on entry: this frame already decays.
        voice->env_phase = SPU_PHASE_DECAY;
    }
    switch (voice->env_phase) {
    case SPU_PHASE_DECAY:
        decay(voice, lo);
        break;
    case SPU_PHASE_SUSTAIN:
        sustain(voice, hi);
        break;
    default:
        release(voice, hi);
        break;
    }
}

void sweep_env_step(SpuSweep* sweep, uint16_t w) {
    if ((w & 0x8000) == 0) return;
    const bool negative = (w & 0x1000) != 0;
    int32_t cur = negative ? -int32_t(sweep->level) : sweep->level;
    cur = cur < 0 ? 0 : (cur > 0x7FFF ? 0x7FFF : cur);
    const Rate rate = rate_of(w & 0x7F, (w & 0x2000) != 0, (w & 0x4000) != 0, cur);
    if (!tick(&sweep->counter, rate.increment)) return;
    int32_t next = cur + rate.step;
    next = next < 0 ? 0 : (next > 0x7FFF ? 0x7FFF : next);
    sweep->level = static_cast<int16_t>(negative ? -next : next);
}
