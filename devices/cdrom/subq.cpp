// Subchannel Q records built from a track position.
#include "devices/cdrom/subq.h"

namespace {

uint8_t bcd(uint32_t value) {
    return static_cast<uint8_t>((value % 100) + (value % 100) / 10 * 6);
}

void put_msf(uint32_t sectors, uint8_t* out) {
    out[0] = bcd(sectors / 4500);
    out[1] = bcd((sectors / 75) % 60);
    out[2] = bcd(sectors % 75);
}

}  // namespace

uint16_t cd_subq_crc(const uint8_t* bytes, int length) {
    uint16_t crc = 0;
    for (int i = 0; i < length; ++i) {
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

void cd_subq_build(uint32_t lba, uint32_t start, int32_t track, bool audio, uint8_t q[12]) {
    q[0] = audio ? 0x01 : 0x41;
    q[1] = bcd(static_cast<uint32_t>(track));
    q[2] = lba >= start ? 1 : 0;
    put_msf(lba >= start ? lba - start : start - lba, q + 3);
    q[6] = 0;
    put_msf(lba + 150, q + 7);
    uint16_t crc = cd_subq_crc(q, 10);
    q[10] = static_cast<uint8_t>(crc >> 8);
    q[11] = static_cast<uint8_t>(crc);
}
