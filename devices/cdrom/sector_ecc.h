// CD-ROM sector EDC and P/Q ECC, and raw Mode 1 / Mode 2 Form 1 sector encoding.
#pragma once

#include <cstddef>
#include <cstdint>

// Byte layout of a raw 2352-byte sector.
enum : uint32_t {
    CD_SECTOR_RAW_BYTES = 2352,
    CD_SECTOR_USER_BYTES = 2048,
    CD_SECTOR_HEADER_OFFSET = 12,   // minute, second, frame (BCD), mode
    CD_SECTOR_ECC_P_OFFSET = 2076,  // 172 bytes of P parity
    CD_SECTOR_ECC_Q_OFFSET = 2248,  // 104 bytes of Q parity
};

// The 12-byte sync pattern every data sector starts with: 00, ten times FF, 00.
extern const uint8_t cd_sector_sync[12];

// CD-ROM EDC over `length` bytes: CRC-32 with the reflected polynomial 0xD8018001,
// initial value 0 and no final inversion. Stored little-endian after the covered bytes.
uint32_t cd_sector_edc(const uint8_t* data, size_t length);

// Writes the P parity (bytes 2076..2247) and then the Q parity (bytes 2248..2351) over bytes
// 12..2075 exactly as they stand. Mode 2 Form 1 parity is defined with the 4 header bytes
// taken as zero: the caller zeroes them around this call (cd_sector_encode_mode2_form1 does).
void cd_sector_compute_ecc(uint8_t* sector);

// Builds a complete raw Mode 1 sector: sync, header (address lba + 150 as BCD minute/second/frame,
// mode 1), the 2048 user bytes, EDC over bytes 0..2063, 8 zero bytes, P and Q parity.
// `lba` counts from the first sector of the program area (LBA 0 = 00:02:00).
void cd_sector_encode_mode1(uint8_t sector[CD_SECTOR_RAW_BYTES], const uint8_t* user_data, uint32_t lba);

// Builds a complete raw Mode 2 Form 1 sector: sync, header (mode 2), the subheader (file, channel,
// submode, coding information) written twice, the 2048 user bytes, EDC over bytes 16..2071, and
// P and Q parity computed with the header bytes taken as zero. Form 1 is forced: submode bit 5
// (Form 2) is cleared in both subheader copies.
void cd_sector_encode_mode2_form1(uint8_t sector[CD_SECTOR_RAW_BYTES], const uint8_t* user_data, uint32_t lba,
                                  const uint8_t subheader[4]);
