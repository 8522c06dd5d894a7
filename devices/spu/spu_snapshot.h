// SPU savestate sections: registers, voices and mixing state; sound RAM; the CD-audio ring; and
// the three CRC-32 digests of the first section's parts.
#pragma once

#include <cstdint>

#include "runtime/pst_writer.h"

struct SpuVoice;
struct SpuSweep;

extern "C" {

enum {
    SPU_SNAPSHOT_BYTES = 3332,          // without private voices
    SPU_SNAPSHOT_PRIVATE_BYTES = 6476,  // with the private-voice block
    SPU_SNAPSHOT_VOICE_BYTES = 114,
    SPU_SNAPSHOT_REFERENCE_BYTES = 2101,  // added while the reference model runs
};

// Registers, voices and mixing state.
uint32_t spu_snapshot_bytes(void);
// 1 when `length` is one of the two sizes valid for the current model.
int spu_snapshot_len_ok(uint32_t length);
// Catches the SPU up, then writes spu_snapshot_bytes() bytes; a null buffer writes nothing.
void spu_snapshot_write(uint8_t* buffer);
// 1 when the section may be applied; changes nothing.
int spu_snapshot_validate(const uint8_t* section, uint32_t size);
// Validates the whole section, then applies it and empties the output ring; 0 changes nothing.
int spu_snapshot_read(const uint8_t* section, uint32_t size);
// Appends the 114-byte record of voice v (0..47) with its two volume sweeps.
int spu_w_voice(PstWriter* w, int v);
// Reads one voice record; 0 when the bytes run out or any address, bank, index or phase is
// outside what the SPU can hold.
int spu_r_voice_into(PstReader* r, SpuVoice* voice, SpuSweep* sweeps);

// Sound RAM, saved as it is.
uint8_t* spu_get_ram_ptr(void);
uint32_t spu_get_ram_bytes(void);

// The CD-audio ring: u32 frame count, then the frames oldest first (left, right i16).
uint32_t spu_cd_snapshot_bytes(void);
void spu_cd_snapshot_write(uint8_t* buffer);
int spu_cd_snapshot_validate(const uint8_t* section, uint32_t size);
int spu_cd_snapshot_read(const uint8_t* section, uint32_t size);
// Set to 1 by every applied CD-audio ring section.
extern int g_spu_cd_restored;

// CRC-32 of the registers, of the hardware voices and of the rest of the first section.
void spu_snapshot_part_digests(uint32_t out[3]);

}  // extern "C"
