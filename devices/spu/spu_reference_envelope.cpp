// SPU reference model: the rate arithmetic of its ADSR envelopes and volume sweeps.
#include "devices/spu/spu_reference.h"

namespace {

struct Rate {
    int32_t step;
    uint32_t increment;
};

// Step and counter increment of shift s and step value b at `level`. `exp_down` applies the
// exponential decrease, `exp_up` the exponential-increase adjustments; `never` is the rate that
// never steps.
Rate rate_of(uint32_t s, uint32_t b, bool decrease, bool exp_down, bool exp_up, int32_t level, bool never) {
    Rate out;
    out.increment = s < 12 ? 0x8000u : (s <= 26 ? 0x8000u >> (s - 11) : 0u);
    out.step = decrease ? int32_t(b) - 8 : int32_t(b ^ 7);
    if (s < 12) out.step *= 1 << (11 - s);
    if (exp_down) out.step = static_cast<int32_t>((int64_t(out.step) * level) >> 15);
    if (exp_up && level > 0x5FFF) {
        if (s < 10) {
            out.step >>= 2;
        } else if (s == 10) {
            out.step >>= 1;
            out.increment = 0x4000;
        } else {
            out.increment >>= 2;
        }
    }
    if (out.increment == 0 && !never) out.increment = 1;
    return out;
}

// Advances the counter; true when the step is due (the counter restarts).
bool tick(uint32_t* counter, uint32_t increment) {
    *counter += increment;
    if ((*counter & 0x8000) == 0) return false;
    *counter = 0;
    return true;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// An envelope rule: a decrease stops at 0, an increase at the 16-bit limits.
void envelope_rule(SpuVoice* voice, uint32_t s, uint32_t b, bool decrease, bool exponential) {
    const Rate rate = rate_of(s, b, decrease, exponential && decrease, exponential && !decrease, voice->env,
                              s * 4 + b == 0x7F);
    if (!tick(&voice->env_counter, rate.increment)) return;
    const int32_t next = voice->env + rate.step;
    voice->env = static_cast<int16_t>(decrease ? clamp(next, 0, 32767) : clamp(next, -32768, 32767));
}

}  // namespace

void spu_reference_adsr_run(SpuVoice* voice, uint16_t lo, uint16_t hi) {
    switch (voice->env_phase) {
    case SPU_PHASE_ATTACK:
        envelope_rule(voice, (lo >> 10) & 0x1F, (lo >> 8) & 3, false, (lo & 0x8000) != 0);
        if (voice->env >= 0x7FFF) voice->env_phase = SPU_PHASE_DECAY;
        break;
    case SPU_PHASE_DECAY:
        envelope_rule(voice, (lo >> 4) & 0xF, 0, true, true);
        if (voice->env < int32_t(((lo & 0xF) + 1) * 0x800)) voice->env_phase = SPU_PHASE_SUSTAIN;
        break;
    case SPU_PHASE_SUSTAIN:
        envelope_rule(voice, (hi >> 8) & 0x1F, (hi >> 6) & 3, (hi & 0x4000) != 0, (hi & 0x8000) != 0);
        break;
    default:
        if ((hi & 0x1F) == 31) return;
        envelope_rule(voice, hi & 0x1F, 0, true, (hi & 0x20) != 0);
        break;
    }
}

void spu_reference_sweep_step(SpuSweep* sweep, uint16_t w) {
    if ((w & 0x8000) == 0) {
        sweep->level = static_cast<int16_t>(w * 2);
        return;
    }
    const bool bit12 = (w & 0x1000) != 0, bit13 = (w & 0x2000) != 0, bit14 = (w & 0x4000) != 0;
    const bool decrease = bit13 != bit12;
    const Rate rate = rate_of((w >> 2) & 0x1F, w & 3, decrease, bit13 && bit14, bit14 && !bit13, sweep->level,
                              (w & 0x7F) == 0x7F);
    if (!tick(&sweep->counter, rate.increment)) return;
    const int32_t next = sweep->level + rate.step;
    int32_t level;
    if (!bit13) {
        level = clamp(next, -32768, 32767);
    } else if (bit12) {
        level = clamp(next, -32768, 0);
    } else {
        level = clamp(next, 0, 32767);
    }
    sweep->level = static_cast<int16_t>(level);
}
