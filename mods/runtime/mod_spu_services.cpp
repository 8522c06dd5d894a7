// SPU services for plugins: checks of the host-output scope, then the SPU's own bank and voice
// entries; uploads into sound RAM through the SPU's DMA port.
#include "mods/runtime/mod_spu_services.h"

#include "devices/spu/spu.h"
#include "devices/spu/spu_banks.h"
#include "mods/runtime/guest_access.h"
#include "runtime/memory/memory.h"

namespace {

constexpr uint32_t kSpuTransferAddress = 0x1F801DA6;
constexpr uint32_t kSpuControl = 0x1F801DAA;
constexpr uint16_t kTransferModeMask = 0x0030;  // control bits 4-5
constexpr uint16_t kTransferDmaWrite = 0x0020;
constexpr uint32_t kSpuRamBytes = 0x80000;

}  // namespace

extern "C" {

int psx_mod_spu_sample_bank(uint32_t bank, const void* bytes, uint32_t length) {
    return psx_mod_host_output_scope() ? 0 : spu_register_sample_bank(bank, bytes, length);
}

uint32_t psx_mod_spu_sample_bank_epoch(void) { return spu_sample_bank_epoch(); }

int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank) {
    return psx_mod_host_output_scope() ? 0 : spu_bind_next_voice_bank(voice, bank);
}

int psx_mod_spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* setup, uint32_t mode) {
    return psx_mod_host_output_scope() ? 0 : spu_private_voice_play(voice, bank, setup, mode);
}

void psx_mod_spu_private_voice_stop(uint32_t mask) {
    if (!psx_mod_host_output_scope()) spu_private_voice_stop(mask);
}

int psx_mod_spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right) {
    return psx_mod_host_output_scope() ? 0 : spu_private_voice_volume(voice, left, right);
}

uint32_t psx_mod_spu_private_voice_active(void) { return spu_private_voice_active(); }

int psx_mod_spu_upload(uint32_t spu_address, uint32_t guest_address, uint32_t bytes, int stop_after) {
    if (psx_mod_host_output_scope()) return 0;
    if (spu_address % 8 != 0 || spu_address >= kSpuRamBytes) return 0;
    if (guest_address % 4 != 0 || guest_address >= 0xC0000000u) return 0;
    if (bytes % 4 != 0 || bytes > kSpuRamBytes) return 0;
    if (uint64_t{guest_address & 0x1FFFFFFFu} + bytes > g_psx_ram_size) return 0;
    spu_write(kSpuTransferAddress, spu_address / 8);
    const uint16_t control = spu_ctrl_read();
    spu_write(kSpuControl, (control & ~kTransferModeMask) | kTransferDmaWrite);
    for (uint32_t offset = 0; offset < bytes; offset += 4) spu_dma_write(psx_mod_read_word(guest_address + offset));
    if (stop_after != 0) spu_write(kSpuControl, control & ~kTransferModeMask);
    return 1;
}

}  // extern "C"
