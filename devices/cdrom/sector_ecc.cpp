// CD-ROM sector EDC and P/Q ECC, and raw Mode 1 / Mode 2 Form 1 sector encoding.
#include "devices/cdrom/sector_ecc.h"

#include <array>
#include <cstring>

const uint8_t cd_sector_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

struct EdcTable {
    std::array<uint32_t, 256> v{};
    constexpr EdcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0xD8018001u : 0u);
            v[i] = c;
        }
    }
};
constexpr EdcTable kEdc;

// GF(2^8) with the polynomial x^8 + x^4 + x^3 + x^2 + 1: forward = multiply by 2, back = divide by 3.
struct GfTables {
    std::array<uint8_t, 256> forward{};
    std::array<uint8_t, 256> back{};
    constexpr GfTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t f = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            forward[i] = uint8_t(f);
            back[i ^ f] = uint8_t(i);
        }
    }
};
constexpr GfTables kGf;

// One parity set over the 2064 bytes starting at the header, seen as two interleaved byte planes.
void ecc_block(const uint8_t* src, uint32_t major_count, uint32_t minor_count, uint32_t major_mult,
               uint32_t minor_inc, uint8_t* dest) {
    const uint32_t size = major_count * minor_count;
    for (uint32_t major = 0; major < major_count; ++major) {
        uint32_t index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minor_count; ++minor) {
            const uint8_t t = src[index];
            index += minor_inc;
            if (index >= size) index -= size;
            a ^= t;
            b ^= t;
            a = kGf.forward[a];
        }
        a = kGf.back[kGf.forward[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = a ^ b;
    }
}

uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

void write_header(uint8_t* sector, uint32_t lba, uint8_t mode) {
    std::memcpy(sector, cd_sector_sync, sizeof cd_sector_sync);
    const uint32_t a = lba + 150;
    sector[12] = bcd(a / (60 * 75));
    sector[13] = bcd((a / 75) % 60);
    sector[14] = bcd(a % 75);
    sector[15] = mode;
}

void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

uint32_t cd_sector_edc(const uint8_t* data, size_t length) {
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kEdc.v[(crc ^ data[i]) & 0xFF];
    return crc;
}

void cd_sector_compute_ecc(uint8_t* sector) {
    ecc_block(sector + CD_SECTOR_HEADER_OFFSET, 86, 24, 2, 86, sector + CD_SECTOR_ECC_P_OFFSET);
    ecc_block(sector + CD_SECTOR_HEADER_OFFSET, 52, 43, 86, 88, sector + CD_SECTOR_ECC_Q_OFFSET);
}

void cd_sector_encode_mode1(uint8_t sector[CD_SECTOR_RAW_BYTES], const uint8_t* user_data, uint32_t lba) {
    write_header(sector, lba, 1);
    std::memcpy(sector + 16, user_data, CD_SECTOR_USER_BYTES);
    put_le32(sector + 2064, cd_sector_edc(sector, 2064));
    std::memset(sector + 2068, 0, 8);
    cd_sector_compute_ecc(sector);
}

void cd_sector_encode_mode2_form1(uint8_t sector[CD_SECTOR_RAW_BYTES], const uint8_t* user_data, uint32_t lba,
                                  const uint8_t subheader[4]) {
    write_header(sector, lba, 2);
    for (int copy = 0; copy < 2; ++copy) {
        std::memcpy(sector + 16 + copy * 4, subheader, 4);
        sector[18 + copy * 4] &= uint8_t(~0x20);
    }
    std::memcpy(sector + 24, user_data, CD_SECTOR_USER_BYTES);
    put_le32(sector + 2072, cd_sector_edc(sector + 16, 2056));
    uint8_t header[4];
    std::memcpy(header, sector + 12, 4);
    std::memset(sector + 12, 0, 4);
    cd_sector_compute_ecc(sector);
    std::memcpy(sector + 12, header, 4);
}
