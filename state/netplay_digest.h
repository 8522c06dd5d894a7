// Device state digests: CRC-32 based digests of the machine state per device, compared by
// replays and the determinism self-check.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct CoreDigestParts {
    uint32_t cpu;
    uint32_t clock;  // cycle count, interrupt controller, instruction cache tags
    uint32_t timers;
    uint32_t ram;
    uint32_t dirty;
    uint32_t mod;  // the title's own state digest, 0 when none
    uint32_t combined;
};

// All zero first; nothing more when cpu is null. The title's own state digest joins the combined
// part while the title digest provider says it has one.
void netplay_core_digest_parts(const CPUState* cpu, CoreDigestParts* parts);
// The provider of the title's state digest (the mod runtime's netplay profile; none: no part).
void netplay_digest_set_title_provider(int (*has_digest)(void), uint64_t (*digest)(void));
uint32_t netplay_core_digest(const CPUState* cpu);
uint32_t netplay_spad_digest(void);
// GPU snapshot with its presentation helpers masked, then VRAM.
uint32_t netplay_av_digest(void);
// Standard CRC-32 of the device's snapshot; 0 when it is empty or cannot be buffered.
uint32_t netplay_cdrom_digest(void);
uint32_t netplay_dma_digest(void);
uint32_t netplay_spu_regs_digest(void);
// SPU snapshot CRC, then sound RAM (left out under PSX_RB_SPU_DIG_REGS_ONLY=1).
uint32_t netplay_spu_digest(void);
uint32_t netplay_mdec_digest(void);
// SPU digest and MDEC CRC folded.
uint32_t netplay_aux_digest(void);
uint32_t netplay_sio_digest(void);
// One standard CRC-32 per part of the serial-port snapshot: registers, pads, cards, pacing, metadata.
struct SioDigestParts {
    uint32_t part[5];
};
void netplay_sio_digest_parts(SioDigestParts* parts);
// Aux, CD-ROM, scratchpad, DMA and serial port folded.
uint32_t netplay_baseline_ext_digest(void);
// Core combined value and the CD-ROM digest folded; 0 without cpu.
uint32_t netplay_master_digest(const CPUState* cpu);

}  // extern "C"
