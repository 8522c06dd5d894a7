// SPU reset: the whole state back to power-on and the entry points registered with the machine core.
#include <cstdlib>
#include <cstring>

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_cd_audio.h"
#include "devices/spu/spu_debug.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_output_ring.h"
#include "devices/spu/spu_shadow.h"
#include "devices/spu/spu_state.h"
#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/env_switch.h"

SpuState g_spu;

uint64_t spu_sample_last_cycle = 0;
uint64_t spu_sample_cycle_carry = 0;

extern "C" void spu_register_runtime_hooks(void) {
    static const PsxSpuHooks hooks = {spu_read, spu_write, spu_ctrl_read};
    psx_devices_register_spu(&hooks);
    PsxDmaSpuPort port = {};
    port.spu_dma_write = spu_dma_write;
    port.spu_dma_read = spu_dma_read;
    port.audio_trace_event = audio_trace_event;
    dma_register_spu_port(&port);
}

extern "C" void spu_init(void) {
    spu_sample_last_cycle = 0;
    spu_sample_cycle_carry = 0;
    g_spu.keyoff_legacy = env_switch_is("PSX_SPU_KEYOFF_MODEL", "octoshock-1.11.9") ? 1 : 0;
    spu_banks_reset();
    // The reference model follows the machine core's reference DMA profiles (whose switch the DMA
    // has already checked).
    g_spu.reference_model = env_switch_is("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-linked-list") ||
                                    env_switch_is("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad")
                                ? 1
                                : 0;

    std::memset(g_spu.pending_koff, 0, sizeof g_spu.pending_koff);
    std::memset(g_spu.pending_kon, 0, sizeof g_spu.pending_kon);
    std::memset(g_spu.keyon_delay, 0, sizeof g_spu.keyon_delay);
    std::memset(g_spu.source_decode, 0, sizeof g_spu.source_decode);
    std::memset(g_spu.spu_ram, 0, sizeof g_spu.spu_ram);
    std::memset(g_spu.regs, 0, sizeof g_spu.regs);
    std::memset(g_spu.voices, 0, sizeof g_spu.voices);
    if (g_spu.reference_model) {
        for (int v = 0; v < SPU_HW_VOICES; ++v) g_spu.voices[v].env_phase = SPU_PHASE_RELEASE;
    }

    std::memset(g_spu.private_regs, 0, sizeof g_spu.private_regs);
    std::memset(g_spu.private_flags, 0, sizeof g_spu.private_flags);
    g_spu.private_in_use = 0;
    spu_event_reset();
    g_spu.xfer_addr = 0;
    g_spu.last_peak = 0;
    g_spu.peak = 0;
    g_spu.endx = 0;
    g_spu.key_on_count = 0;
    g_spu.render_frames = 0;
    g_spu.nonzero_frames = 0;
    std::memset(g_spu.kon, 0, sizeof g_spu.kon);
    std::memset(g_spu.koff, 0, sizeof g_spu.koff);
    g_spu.noise_timer = 0;
    g_spu.reverb_cur = 0;
    g_spu.irq_flag = 0;
    g_spu.reverb_phase = 0;
    g_spu.noise_lfsr = 0;
    std::memset(g_spu.reverb_in, 0, sizeof g_spu.reverb_in);
    std::memset(g_spu.reverb_out, 0, sizeof g_spu.reverb_out);
    std::memset(g_spu.rvb_in_ring, 0, sizeof g_spu.rvb_in_ring);
    std::memset(g_spu.rvb_out_ring, 0, sizeof g_spu.rvb_out_ring);
    g_spu.rvb_res_pos = 0;
    g_spu.capture_pos = 0;
    std::memset(g_spu.main_sweep, 0, sizeof g_spu.main_sweep);
    std::memset(g_spu.voice_sweep, 0, sizeof g_spu.voice_sweep);
    spu_cd_audio_reset();
    g_spu.shadow_block = 0;

    spu_shadow_reset();

    g_spu.last_cycle = psx_get_cycle_count();
    g_spu.clock_started = 1;
    spu_output_flush();

    spu_register_runtime_hooks();
}
