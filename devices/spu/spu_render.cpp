// SPU sample generation: the catch-up clock and the per-frame mix of voices, CD audio, capture
// buffers, noise and reverb.
#include <cstring>

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_cd_audio.h"
#include "devices/spu/spu_envelope.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_output_ring.h"
#include "devices/spu/spu_reference.h"
#include "devices/spu/spu_reverb.h"
#include "devices/spu/spu_shadow.h"
#include "devices/spu/spu_state.h"
#include "devices/spu/spu_voice.h"
#include "runtime/clock/clock.h"

int16_t g_spu_block[2 * SPU_BLOCK_FRAMES];

namespace {

int16_t s_voice_sum[2 * SPU_BLOCK_FRAMES];
const int16_t s_zero[2 * SPU_BLOCK_FRAMES] = {};

struct FrameSums {
    int32_t dry[2];
    int32_t reverb[2];
};

int32_t reg_i16(int index) { return int16_t(g_spu.regs[index]); }

bool reverb_fed(int v) {
    if (v < SPU_HW_VOICES) return ((g_spu.regs[SPU_R_EON + (v >> 4)] >> (v & 15)) & 1) != 0;
    return (g_spu.private_flags[v - SPU_HW_VOICES] & 2) != 0;
}

// True when some voice must run the voice loop this block.
bool voices_need_loop(int count) {
    for (int v = 0; v < count; ++v) {
        const SpuVoice& voice = g_spu.voices[v];
        if (voice.active != 0) return true;
        if (v < SPU_HW_VOICES && (g_spu.regs[v * 8 + SPU_V_PITCH] != 0 || voice.sample_idx >= 28)) return true;
    }
    return false;
}

void capture_write(uint32_t offset, int16_t value) {
    const uint32_t a = (g_spu.capture_pos + offset) & 0x7FFFF;
    spu_irq_test(a, 1);
    g_spu.spu_ram[a] = static_cast<uint8_t>(value);
    g_spu.spu_ram[(a + 1) & 0x7FFFF] = static_cast<uint8_t>(uint16_t(value) >> 8);
}

void capture(int16_t cd_l, int16_t cd_r, int16_t voice1, int16_t voice3) {
    capture_write(0x000, cd_l);
    capture_write(0x400, cd_r);
    capture_write(0x800, voice1);
    capture_write(0xC00, voice3);
    g_spu.capture_pos = (g_spu.capture_pos + 2) & 0x3FF;
}

void noise_clock(uint32_t shift, uint32_t step) {
    const uint32_t f = g_spu.noise_timer & 0x3FFF;
    const uint32_t a = (g_spu.noise_timer >> 14) & 7;
    const uint32_t u = 1u << shift;
    const uint32_t f2 = (f & ~(u - 1) & 0x3FFF) + u;
    const uint32_t a2 = a + (f2 >> 14) * step;
    g_spu.noise_timer = (f2 & 0x3FFF) | ((a2 & 7) << 14);
    if (a2 > 7) {
        const uint32_t l = g_spu.noise_lfsr;
        const uint32_t bit = 1 ^ ((l >> 15) & 1) ^ ((l >> 12) & 1) ^ ((l >> 11) & 1) ^ ((l >> 10) & 1);
        g_spu.noise_lfsr = static_cast<uint16_t>((l << 1) | bit);
    }
}

// Voice loop of one frame; returns the outputs of voices 1 and 3 for the capture buffers.
void run_voices(int count, FrameSums* sums, SpuShadowTap* tap, int16_t* voice1, int16_t* voice3) {
    int16_t prev = 0;
    for (int v = 0; v < count; ++v) {
        const uint16_t* regs = spu_voice_regs(v);
        const int16_t left = spu_volume_now(regs[SPU_V_VOL_L], g_spu.voice_sweep[v][0]);
        const int16_t right = spu_volume_now(regs[SPU_V_VOL_R], g_spu.voice_sweep[v][1]);
        SpuShadowVoice* entry = nullptr;
        if (tap != nullptr) {
            entry = &tap->voices[v];
            entry->vol_l = static_cast<int16_t>(left >> 1);
            entry->vol_r = static_cast<int16_t>(right >> 1);
        }
        const int16_t out = spu_voice_step(v, prev, entry);
        prev = out;
        if (v == 1) *voice1 = out;
        if (v == 3) *voice3 = out;
        if (out == 0) continue;
        const int32_t l = (int32_t(left) * out) >> 15;
        const int32_t r = (int32_t(right) * out) >> 15;
        sums->dry[0] += l;
        sums->dry[1] += r;
        if (reverb_fed(v)) {
            sums->reverb[0] += l;
            sums->reverb[1] += r;
        }
    }
}

// Control bit 14 clear mutes the voices, dry and reverb input alike (and the shadow's copy of
// them); the voices keep running, and CD audio and the reverb's output still play.
void mute_voices(FrameSums* sums, SpuShadowTap* tap) {
    *sums = FrameSums{};
    if (tap != nullptr) std::memset(tap->voices, 0, sizeof tap->voices);
}

// One CD frame from the ring (0 when empty), mixed when CD audio is enabled.
void cd_input(uint16_t ctrl, FrameSums* sums, int16_t* cd) {
    const bool enabled = (ctrl & 1) != 0;
    spu_cd_audio_take_frame(enabled ? 1 : 0, cd);
    if (!enabled) return;
    for (int side = 0; side < 2; ++side) {
        const int32_t c = (int32_t(cd[side]) * int16_t(g_spu.regs[SPU_R_CD_VOL_L + side])) >> 15;
        sums->dry[side] += c;
        if ((ctrl & 4) != 0) sums->reverb[side] += c;
    }
}

// Reverb at half rate: returns this frame's contribution.
void reverb_frame(uint16_t ctrl, const FrameSums& sums, int32_t* out) {
    if (g_spu.reverb_phase == 0) {
        g_spu.reverb_in[0] = sums.reverb[0];
        g_spu.reverb_in[1] = sums.reverb[1];
        g_spu.reverb_phase = 1;
        out[0] = g_spu.reverb_out[0];
        out[1] = g_spu.reverb_out[1];
        return;
    }
    const int32_t before[2] = {g_spu.reverb_out[0], g_spu.reverb_out[1]};
    reverb_step(spu_clamp16((g_spu.reverb_in[0] + sums.reverb[0]) >> 1),
                spu_clamp16((g_spu.reverb_in[1] + sums.reverb[1]) >> 1), (ctrl & 0x80) != 0);
    g_spu.reverb_phase = 0;
    out[0] = (before[0] + g_spu.reverb_out[0]) >> 1;
    out[1] = (before[1] + g_spu.reverb_out[1]) >> 1;
}

struct BlockSetup {
    uint16_t ctrl;
    int voices;
    bool quiet;
    uint32_t noise_shift;
    uint32_t noise_step;
};

// The frame's output: reverb and dry mix through the main volume into the block, the frame's tap
// closed with `spu_enable`; returns the frame's peak.
int32_t output_frame(int k, const int32_t reverb[2], const FrameSums& sums, const int16_t main[2], SpuShadowTap* tap,
                     int spu_enable) {
    int32_t peak = 0;
    for (int side = 0; side < 2; ++side) {
        const int32_t mixed = spu_clamp16(reverb[side] + sums.dry[side]);
        const int16_t s = spu_clamp16((mixed * main[side]) >> 15);
        g_spu_block[2 * k + side] = s;
        const int32_t m = s < 0 ? -int32_t(s) : s;
        if (m > peak) peak = m;
    }
    if (g_spu_block[2 * k] != 0 || g_spu_block[2 * k + 1] != 0) g_spu.nonzero_frames += 1;
    if (tap != nullptr) {
        tap->main_l = static_cast<int16_t>(main[0] >> 1);
        tap->main_r = static_cast<int16_t>(main[1] >> 1);
        tap->spu_enable = static_cast<uint32_t>(spu_enable);
        g_spu.shadow_tap_frames += 1;
    }
    return peak;
}

// One frame with the SPU enabled; returns the frame's peak.
int32_t frame_enabled(const BlockSetup& b, int k) {
    int16_t main[2];
    for (int side = 0; side < 2; ++side) main[side] = spu_volume_now(g_spu.regs[SPU_R_MAIN_L + side], g_spu.main_sweep[side]);
    sweep_env_step(&g_spu.main_sweep[0], g_spu.regs[SPU_R_MAIN_L]);
    sweep_env_step(&g_spu.main_sweep[1], g_spu.regs[SPU_R_MAIN_R]);
    for (int v = 0; v < b.voices; ++v) {
        const uint16_t* regs = spu_voice_regs(v);
        sweep_env_step(&g_spu.voice_sweep[v][0], regs[SPU_V_VOL_L]);
        sweep_env_step(&g_spu.voice_sweep[v][1], regs[SPU_V_VOL_R]);
    }

    SpuShadowTap* tap = nullptr;
    if (g_spu.shadow_block && g_spu.shadow_tap_frames < SPU_BLOCK_FRAMES) tap = &spu_shadow_tap_buffer()[g_spu.shadow_tap_frames];
    FrameSums sums = {};
    int16_t voice1 = 0, voice3 = 0;
    if (!b.quiet) run_voices(b.voices, &sums, tap, &voice1, &voice3);
    if ((b.ctrl & 0x4000) == 0) mute_voices(&sums, tap);
    s_voice_sum[2 * k] = spu_clamp16(sums.dry[0]);
    s_voice_sum[2 * k + 1] = spu_clamp16(sums.dry[1]);

    int16_t cd[2];
    cd_input(b.ctrl, &sums, cd);
    capture(cd[0], cd[1], voice1, voice3);
    noise_clock(b.noise_shift, b.noise_step);
    int32_t reverb[2];
    reverb_frame(b.ctrl, sums, reverb);

    return output_frame(k, reverb, sums, main, tap, 1);
}

// One frame with the SPU disabled: silence, and the capture buffers overwritten with zeros.
void frame_disabled(int k) {
    g_spu_block[2 * k] = 0;
    g_spu_block[2 * k + 1] = 0;
    capture(0, 0, 0, 0);
    if (g_spu.shadow_block && g_spu.shadow_tap_frames < SPU_BLOCK_FRAMES) {
        SpuShadowTap& tap = spu_shadow_tap_buffer()[g_spu.shadow_tap_frames];
        tap.spu_enable = 0;
        g_spu.shadow_tap_frames += 1;
    }
}

// One frame of the reference model: every part of the pipeline runs, enabled or not, with the
// hardware voices on the reference rules; returns the frame's peak.
int32_t frame_reference(const BlockSetup& b, int k) {
    int16_t main[2];
    for (int side = 0; side < 2; ++side) main[side] = spu_volume_now(g_spu.regs[SPU_R_MAIN_L + side], g_spu.main_sweep[side]);
    spu_reference_sweep_step(&g_spu.main_sweep[0], g_spu.regs[SPU_R_MAIN_L]);
    spu_reference_sweep_step(&g_spu.main_sweep[1], g_spu.regs[SPU_R_MAIN_R]);
    for (int v = 0; v < b.voices; ++v) {
        const uint16_t* regs = spu_voice_regs(v);
        for (int side = 0; side < 2; ++side) {
            if (v < SPU_HW_VOICES) {
                spu_reference_sweep_step(&g_spu.voice_sweep[v][side], regs[SPU_V_VOL_L + side]);
            } else {
                sweep_env_step(&g_spu.voice_sweep[v][side], regs[SPU_V_VOL_L + side]);
            }
        }
    }

    // The shadow hears only the voices on the default rules: the private voices.
    SpuShadowTap* tap = nullptr;
    if (g_spu.shadow_block && g_spu.shadow_tap_frames < SPU_BLOCK_FRAMES) tap = &spu_shadow_tap_buffer()[g_spu.shadow_tap_frames];
    FrameSums sums = {};
    int16_t prev = 0;
    for (int v = 0; v < b.voices; ++v) {
        const uint16_t* regs = spu_voice_regs(v);
        const int16_t left = spu_volume_now(regs[SPU_V_VOL_L], g_spu.voice_sweep[v][0]);
        const int16_t right = spu_volume_now(regs[SPU_V_VOL_R], g_spu.voice_sweep[v][1]);
        int16_t out;
        if (v < SPU_HW_VOICES) {
            out = spu_reference_voice_step(v);
            if (v == 1) capture_write(0x800, out);
            if (v == 3) capture_write(0xC00, out);
        } else {
            SpuShadowVoice* entry = tap != nullptr ? &tap->voices[v] : nullptr;
            if (entry != nullptr) {
                entry->vol_l = static_cast<int16_t>(left >> 1);
                entry->vol_r = static_cast<int16_t>(right >> 1);
            }
            out = spu_voice_step(v, prev, entry);
        }
        prev = out;
        const int32_t l = (int32_t(left) * out) >> 15;
        const int32_t r = (int32_t(right) * out) >> 15;
        sums.dry[0] += l;
        sums.dry[1] += r;
        if (reverb_fed(v)) {
            sums.reverb[0] += l;
            sums.reverb[1] += r;
        }
    }
    if ((b.ctrl & 0x4000) == 0) mute_voices(&sums, tap);
    s_voice_sum[2 * k] = spu_clamp16(sums.dry[0]);
    s_voice_sum[2 * k + 1] = spu_clamp16(sums.dry[1]);

    int16_t cd[2];
    cd_input(b.ctrl, &sums, cd);
    capture_write(0x000, cd[0]);
    capture_write(0x400, cd[1]);
    g_spu.capture_pos = (g_spu.capture_pos + 2) & 0x3FF;
    noise_clock(b.noise_shift, b.noise_step);
    int32_t reverb[2];
    spu_reference_reverb_frame(sums.reverb, reverb);
    for (int side = 0; side < 2; ++side) reverb[side] = (reverb[side] * reg_i16(SPU_R_RVB_OUT_L + side)) >> 15;

    const int32_t peak = output_frame(k, reverb, sums, main, tap, (b.ctrl & 0x8000) != 0 ? 1 : 0);
    spu_reference_frame_end(b.ctrl);
    return peak;
}

}  // namespace

extern "C" void spu_render_block(int n) {
    if (n < 1) return;
    if (n > SPU_BLOCK_FRAMES) n = SPU_BLOCK_FRAMES;
    BlockSetup b;
    b.ctrl = g_spu.regs[SPU_R_CTRL];
    g_spu.regs[SPU_R_STAT] = b.ctrl & 0x3F;
    b.voices = g_spu.private_in_use ? SPU_VOICES : SPU_HW_VOICES;
    const bool enabled = (b.ctrl & 0x8000) != 0;
    const bool need_loop = enabled && (g_spu.reference_model || voices_need_loop(b.voices));

    g_spu.shadow_block = spu_shadow_enabled();
    g_spu.shadow_tap_frames = 0;
    if (g_spu.shadow_block) std::memset(spu_shadow_tap_buffer(), 0, sizeof(SpuShadowTap) * size_t(n));
    b.noise_shift = (b.ctrl >> 10) & 0xF;
    b.noise_step = b.noise_shift == 15 ? 4 : ((b.ctrl >> 8) & 3) + 4;
    b.quiet = !g_spu.shadow_block && enabled && !need_loop;

    int32_t block_peak = 0;
    for (int k = 0; k < n; ++k) {
        if (g_spu.reference_model) {
            const int32_t peak = frame_reference(b, k);
            if (peak > block_peak) block_peak = peak;
        } else if (enabled) {
            const int32_t peak = frame_enabled(b, k);
            if (peak > block_peak) block_peak = peak;
        } else {
            frame_disabled(k);
        }
    }

    // Tap 3 hears the dry voice sum while the SPU is enabled, silence otherwise.
    audio_trace_pcm(AUDIO_TAP_VOICE_SUM, enabled ? s_voice_sum : s_zero, n);
    g_spu.render_frames += uint64_t(n);
    g_spu.last_peak = block_peak;
    if (block_peak > g_spu.peak) g_spu.peak = block_peak;
    spu_shadow_process(g_spu_block, n);
    spu_output_apply_pcm_overlay(g_spu_block, uint32_t(n));
    audio_trace_pcm(AUDIO_TAP_SPU_OUT, g_spu_block, n);
}

extern "C" void spu_catch_up(void) {
    const uint64_t now = psx_get_cycle_count();
    if (!g_spu.clock_started) {
        g_spu.last_cycle = now;
        g_spu.clock_started = 1;
    } else if (now < g_spu.last_cycle) {
        g_spu.last_cycle = now;  // the clock went back (a state load): re-base, render nothing
        return;
    }
    if (now - g_spu.last_cycle < SPU_CYCLES_PER_FRAME || g_spu.rendering) return;
    uint64_t frames = (now - g_spu.last_cycle) / SPU_CYCLES_PER_FRAME;
    g_spu.rendering = 1;
    g_spu.last_cycle += frames * SPU_CYCLES_PER_FRAME;
    const bool gated = spu_output_gate_closed() != 0;
    while (frames > 0) {
        const int n = frames > SPU_BLOCK_FRAMES ? SPU_BLOCK_FRAMES : int(frames);
        spu_render_block(n);
        if (!gated) spu_output_queue(g_spu_block, uint32_t(n));
        frames -= uint64_t(n);
    }
    g_spu.rendering = 0;
}
