// Device digests built from the savestate writers: GPU with VRAM, CD-ROM drive, DMA, and the
// folds over them. Snapshots go into scratch buffers kept (and only grown) between calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/mdec/mdec_snapshot.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/vram.h"
#include "runtime/crc32.h"
#include "runtime/dma/dma_snapshot.h"
#include "runtime/env_switch.h"
#include "runtime/memory/memory.h"
#include "state/netplay_digest.h"

namespace {

struct Scratch {
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    // The buffer grown to size bytes; null when it cannot grow.
    uint8_t* take(uint32_t size) {
        if (size > capacity) {
            uint8_t* grown = static_cast<uint8_t*>(std::realloc(data, size));
            if (grown == nullptr) return nullptr;
            data = grown;
            capacity = size;
        }
        return data;
    }
};

Scratch s_cdrom, s_gpu, s_sio, s_sio_parts, s_shared;

uint32_t crc_u32(uint32_t reg, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return crc32_update(reg, b, 4);
}

// The standard CRC-32 of a device snapshot; 0 for an empty one or a buffer that cannot grow.
uint32_t snapshot_crc(Scratch& scratch, uint32_t (*bytes)(void), void (*write)(uint8_t*)) {
    const uint32_t size = bytes();
    uint8_t* buffer = size != 0 ? scratch.take(size) : nullptr;
    if (buffer == nullptr) return 0;
    write(buffer);
    return crc32_compute(buffer, size);
}

// PSX_RB_SPU_DIG_REGS_ONLY exactly "1" leaves sound RAM out of the SPU digest; read once.
bool spu_regs_only() {
    static const bool on = [] {
        const char* v = env_switch_text("PSX_RB_SPU_DIG_REGS_ONLY");
        const bool set = v != nullptr && v[0] == '1' && v[1] == '\0';
        if (set) {
            std::fprintf(stderr,
                         "psxzorv: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 — skip SPU RAM in spu/aux)\n");
        }
        return set;
    }();
    return on;
}

}  // namespace

uint32_t netplay_av_digest(void) {
    const uint32_t size = gpu_snapshot_bytes();
    uint32_t reg = 0xFFFFFFFFu;
    if (size != 0) {
        uint8_t* buffer = s_gpu.take(size);
        if (buffer == nullptr) return 0;
        gpu_snapshot_write(buffer);
        gpu_snapshot_mask_present_helpers(buffer, size);
        reg = crc32_update(reg, buffer, size);
    }
    if (const uint8_t* vram = gpu_get_vram()) reg = crc32_update(reg, vram, GPU_VRAM_BYTES);
    return ~reg;
}

uint32_t netplay_cdrom_digest(void) { return snapshot_crc(s_cdrom, cdrom_snapshot_bytes, cdrom_snapshot_write); }

uint32_t netplay_dma_digest(void) { return snapshot_crc(s_shared, dma_snapshot_bytes, dma_snapshot_write); }

uint32_t netplay_master_digest(const CPUState* cpu) {
    if (cpu == nullptr) return 0;
    uint32_t reg = crc_u32(0xFFFFFFFFu, netplay_core_digest(cpu));
    return ~crc_u32(reg, netplay_cdrom_digest());
}

uint32_t netplay_spu_regs_digest(void) { return snapshot_crc(s_shared, spu_snapshot_bytes, spu_snapshot_write); }

uint32_t netplay_spu_digest(void) {
    uint32_t reg = crc_u32(0xFFFFFFFFu, netplay_spu_regs_digest());
    if (!spu_regs_only() && spu_get_ram_ptr() != nullptr) reg = crc32_update(reg, spu_get_ram_ptr(), spu_get_ram_bytes());
    return ~reg;
}

uint32_t netplay_mdec_digest(void) { return snapshot_crc(s_shared, mdec_snapshot_bytes, mdec_snapshot_write); }

uint32_t netplay_aux_digest(void) {
    const uint32_t spu = netplay_spu_digest();
    return ~crc_u32(crc_u32(0xFFFFFFFFu, spu), netplay_mdec_digest());
}

// The serial port without its metadata part; the whole snapshot when its part ends do not fit it.
uint32_t netplay_sio_digest(void) {
    const uint32_t size = sio_snapshot_bytes();
    uint8_t* buffer = size != 0 ? s_sio.take(size) : nullptr;
    if (buffer == nullptr) return 0;
    sio_snapshot_write(buffer);
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    const bool parts_fit = ends[4] == size && ends[3] <= size;
    return crc32_compute(buffer, parts_fit ? ends[3] : size);
}

void netplay_sio_digest_parts(SioDigestParts* parts) {
    if (parts == nullptr) return;
    *parts = {};
    const uint32_t size = sio_snapshot_bytes();
    uint8_t* buffer = size != 0 ? s_sio_parts.take(size) : nullptr;
    if (buffer == nullptr) return;
    sio_snapshot_write(buffer);
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    if (ends[4] != size) return;
    for (int i = 1; i < 5; ++i) {
        if (ends[i] < ends[i - 1]) return;
    }
    uint32_t start = 0;
    for (int i = 0; i < 5; ++i) {
        parts->part[i] = crc32_compute(buffer + start, ends[i] - start);
        start = ends[i];
    }
}

uint32_t netplay_baseline_ext_digest(void) {
    const uint32_t parts[5] = {netplay_aux_digest(), netplay_cdrom_digest(), netplay_spad_digest(), netplay_dma_digest(),
                               netplay_sio_digest()};
    uint32_t reg = 0xFFFFFFFFu;
    for (uint32_t v : parts) reg = crc_u32(reg, v);
    return ~reg;
}
