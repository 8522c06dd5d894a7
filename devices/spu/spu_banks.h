// Mod sample banks and private voices: ADPCM that mods play outside sound RAM and the game's voices.
#pragma once

#include <cstdint>

extern "C" {

// Registers a private copy of `length` bytes as bank 1..31. Returns 1 when registered or when the
// slot already holds identical bytes, 0 otherwise (bad arguments, a different filled slot, no memory).
int spu_register_sample_bank(uint32_t bank, const void* data, uint32_t length);
// Changes at every reset; a mod whose epoch is stale must register its banks again.
uint32_t spu_sample_bank_epoch(void);
// The next key-on of hardware voice 0..23 reads bank 0..31 (0 = sound RAM); 1 on success.
int spu_bind_next_voice_bank(uint32_t voice, uint32_t bank);
// Starts private voice 0..23 from a registered bank with an 8-halfword register image
// (volume l/r, pitch, start, ADSR lo/hi, unused, repeat) and flags (bit 0 noise, bit 1 reverb).
int spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* regs, uint32_t flags);
// Releases the active private voices in the 24-bit mask.
void spu_private_voice_stop(uint32_t mask);
// Sets a private voice's two volume words; 0 for a voice above 23.
int spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right);
// Mask of the private voices that are playing.
uint32_t spu_private_voice_active(void);

}  // extern "C"
