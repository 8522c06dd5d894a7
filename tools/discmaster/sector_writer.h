// Raw 2352-byte sectors for mastered test discs.
#pragma once

#include <cstdint>

// A Mode 2 Form 1 data sector at `lba`: sync, BCD header of lba + 150, subheader, user data, EDC/ECC.
void discmaster_mode2_form1_sector(uint32_t lba, const uint8_t* user, uint8_t* sector);
// A Mode 1 data sector at `lba`: sync, BCD header of lba + 150, user data, EDC, zero bytes, ECC.
void discmaster_mode1_sector(uint32_t lba, const uint8_t* user, uint8_t* sector);
// Sector `index` of a CD-audio track: a 16-bit stereo pattern that differs from sector to sector.
void discmaster_audio_sector(uint32_t index, uint8_t* sector);
