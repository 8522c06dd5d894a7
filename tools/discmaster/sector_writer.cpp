// Raw sectors for mastered test discs: sync, header, subheader and the audio pattern.
#include "tools/discmaster/sector_writer.h"

#include <cstring>

namespace {

uint8_t bcd(uint32_t value) {
    return static_cast<uint8_t>(value / 10 * 16 + value % 10);
}

void write_sync_and_header(uint32_t lba, uint8_t mode, uint8_t* sector) {
    std::memset(sector, 0, 2352);
    std::memset(sector + 1, 0xFF, 10);
    uint32_t address = lba + 150;
    sector[12] = bcd(address / 4500);
    sector[13] = bcd((address / 75) % 60);
    sector[14] = bcd(address % 75);
    sector[15] = mode;
}

}  // namespace

void discmaster_mode2_form1_sector(uint32_t lba, const uint8_t* user, uint8_t* sector) {
    write_sync_and_header(lba, 2, sector);
    // Subheader, twice: file 0, channel 0, submode "data", coding 0.
    const uint8_t subheader[4] = {0x00, 0x00, 0x08, 0x00};
    std::memcpy(sector + 16, subheader, 4);
    std::memcpy(sector + 20, subheader, 4);
    std::memcpy(sector + 24, user, 2048);
}

void discmaster_mode1_sector(uint32_t lba, const uint8_t* user, uint8_t* sector) {
    write_sync_and_header(lba, 1, sector);
    std::memcpy(sector + 16, user, 2048);
}

void discmaster_audio_sector(uint32_t index, uint8_t* sector) {
    for (uint32_t i = 0; i < 2352; ++i) sector[i] = static_cast<uint8_t>((i * 7 + index * 13 + (i >> 8)) & 0xFF);
}
