// SPU services for plugins: private sample banks, bank-bound and private voices, sound RAM uploads.
#pragma once

#include <cstdint>

extern "C" {

// Bank 1..31 from `length` bytes of ADPCM (a multiple of 16, 16..512 KiB); 1 also when the bank
// already holds the same bytes. Refused in the host-output scope.
int psx_mod_spu_sample_bank(uint32_t bank, const void* bytes, uint32_t length);
// Changes whenever the SPU drops its banks; plugins register theirs again then.
uint32_t psx_mod_spu_sample_bank_epoch(void);
// The next key-on of hardware voice 0..23 reads bank 0..31 (0 = sound RAM).
int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank);
// Starts private voice 0..23 from a registered bank with eight voice registers (volume left and
// right, pitch, start, ADSR low and high, current ADSR volume, repeat; addresses in 8-byte units
// inside the bank) and mode 0..3.
int psx_mod_spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* setup, uint32_t mode);
// Stops the sounding private voices of the 24-bit mask; nothing in the host-output scope.
void psx_mod_spu_private_voice_stop(uint32_t mask);
int psx_mod_spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right);
// 24-bit mask of the private voices still sounding.
uint32_t psx_mod_spu_private_voice_active(void);
// Copies `bytes` (a multiple of 4, at most 512 KiB) of guest RAM from a word-aligned address below
// 0xC0000000 to sound RAM at a multiple of 8 below 0x80000, as a DMA write. The block must lie
// inside RAM, mirrors excluded. The control register stays in DMA-write mode unless `stop_after`.
int psx_mod_spu_upload(uint32_t spu_address, uint32_t guest_address, uint32_t bytes, int stop_after);

}  // extern "C"
