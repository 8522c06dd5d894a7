// Subchannel Q records: the 12-byte BCD position record with its CRC-16.
#pragma once

#include <cstdint>

// Writes the Q record of `lba` inside the track `track` that starts at `start`: control/ADR, track,
// index (0 before the start), relative time |lba - start|, absolute time lba + 150, CRC-16.
void cd_subq_build(uint32_t lba, uint32_t start, int32_t track, bool audio, uint8_t q[12]);

// The CRC-16 of the first 10 record bytes (polynomial 0x1021, initial 0, result inverted).
uint16_t cd_subq_crc(const uint8_t* bytes, int length);
