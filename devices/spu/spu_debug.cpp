// SPU diagnostics: snapshot records of the state and the sound-RAM peek, read by the debug server.
#include "devices/spu/spu_debug.h"

#include <cstring>

#include "devices/spu/spu_cd_audio.h"
#include "devices/spu/spu_state.h"

namespace {

uint32_t active_mask() {
    uint32_t mask = 0;
    for (int v = 0; v < SPU_HW_VOICES; ++v) {
        if (g_spu.voices[v].active != 0) mask |= 1u << v;
    }
    return mask;
}

uint32_t reg_pair(int index) { return g_spu.regs[index] | (uint32_t(g_spu.regs[index + 1]) << 16); }

}  // namespace

extern "C" void spu_debug_info(SpuDebugInfo* out) {
    if (out == nullptr) return;
    std::memset(out, 0, sizeof *out);
    out->ctrl = g_spu.regs[SPU_R_CTRL];
    out->active_mask = active_mask();
    out->main_l = static_cast<int16_t>(spu_volume_now(g_spu.regs[SPU_R_MAIN_L], g_spu.main_sweep[0]) >> 1);
    out->main_r = static_cast<int16_t>(spu_volume_now(g_spu.regs[SPU_R_MAIN_R], g_spu.main_sweep[1]) >> 1);
    out->cd_l = static_cast<int16_t>(g_spu.regs[SPU_R_CD_VOL_L]);
    out->cd_r = static_cast<int16_t>(g_spu.regs[SPU_R_CD_VOL_R]);
    out->key_on_count = static_cast<uint32_t>(g_spu.key_on_count);
    out->render_frames = g_spu.render_frames;
    out->nonzero_frames = g_spu.nonzero_frames;
    out->last_peak = g_spu.last_peak;
    out->peak = g_spu.peak;
    out->cd_frames = spu_cd_audio_available();
    out->cd_push_frames = spu_cd_audio_pushed();
    out->cd_overflow_frames = spu_cd_audio_dropped();
    out->cd_underflow_frames = spu_cd_audio_underflowed();
}

extern "C" void spu_get_voice_state(uint32_t voice, SpuVoiceState* out) {
    if (out == nullptr) return;
    std::memset(out, 0, sizeof *out);
    if (voice >= SPU_HW_VOICES) return;
    const SpuVoice& v = g_spu.voices[voice];
    const uint16_t* r = &g_spu.regs[voice * 8];
    out->active = static_cast<uint32_t>(v.active);
    out->vol_l = r[SPU_V_VOL_L];
    out->vol_r = r[SPU_V_VOL_R];
    out->pitch = r[SPU_V_PITCH];
    out->start = r[SPU_V_START];
    out->adsr_lo = r[SPU_V_ADSR_LO];
    out->adsr_hi = r[SPU_V_ADSR_HI];
    out->loop = r[SPU_V_REPEAT];
    out->cur_addr = v.cur_addr;
    out->repeat_addr = v.repeat_addr;
    out->flags = v.flags;
    out->sample_idx = static_cast<uint8_t>(v.sample_idx);
    out->phase = static_cast<uint16_t>(v.pitch_counter);
    out->env = static_cast<uint16_t>(v.env);
    out->env_phase = v.env_phase;
    out->vol_cur_l = spu_volume_now(r[SPU_V_VOL_L], g_spu.voice_sweep[voice][0]);
    out->vol_cur_r = spu_volume_now(r[SPU_V_VOL_R], g_spu.voice_sweep[voice][1]);
}

extern "C" void spu_get_global_state(SpuGlobalState* out) {
    if (out == nullptr) return;
    std::memset(out, 0, sizeof *out);
    const uint16_t ctrl = g_spu.regs[SPU_R_CTRL];
    out->ctrl = ctrl;
    out->main_l = g_spu.regs[SPU_R_MAIN_L];
    out->main_r = g_spu.regs[SPU_R_MAIN_R];
    out->kon = (g_spu.kon[0] | (uint32_t(g_spu.kon[1]) << 16)) & 0xFFFFFF;
    out->koff = (g_spu.koff[0] | (uint32_t(g_spu.koff[1]) << 16)) & 0xFFFFFF;
    out->pmon = reg_pair(SPU_R_PMON);
    out->non = reg_pair(SPU_R_NON);
    out->eon = reg_pair(SPU_R_EON);
    out->endx = g_spu.endx;
    out->active_mask = active_mask();
    out->irq_flag = g_spu.irq_flag;
    out->reverb_on = (ctrl >> 7) & 1;
    out->irq_addr = uint32_t(g_spu.regs[SPU_R_IRQ_ADDR]) * 8;
    out->reverb_mbase = uint32_t(g_spu.regs[SPU_R_MBASE]) * 8;
    out->reverb_cur = g_spu.reverb_cur;
    out->capture_pos = g_spu.capture_pos;
    out->noise_lfsr = g_spu.noise_lfsr;
    for (int v = 0; v < SPU_HW_VOICES; ++v) {
        if ((g_spu.regs[v * 8 + SPU_V_VOL_L] & 0x8000) != 0) out->sweep_l_mask |= 1u << v;
        if ((g_spu.regs[v * 8 + SPU_V_VOL_R] & 0x8000) != 0) out->sweep_r_mask |= 1u << v;
    }
    out->sweep_main = ((g_spu.regs[SPU_R_MAIN_L] >> 15) & 1) | (((g_spu.regs[SPU_R_MAIN_R] >> 15) & 1) << 1);
}

extern "C" uint32_t spu_ram_peek(uint32_t offset, void* dest, uint32_t length) {
    if (dest == nullptr || offset >= SPU_RAM_BYTES) return 0;
    const uint32_t n = length < SPU_RAM_BYTES - offset ? length : SPU_RAM_BYTES - offset;
    std::memcpy(dest, &g_spu.spu_ram[offset], n);
    return n;
}
