// Memory-card fixtures for the card service and manager tests: formatted images with saves laid
// out as the BIOS writes them (directory frames with checksums, "SC" header, CLUT and icon).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/sio/memcard.h"
#include "support/files.h"

namespace card_fixture {

inline std::vector<uint8_t> formatted() {
    std::vector<uint8_t> card(MEMCARD_IMAGE_BYTES);
    memcard_format(card.data());
    return card;
}

inline void seal(uint8_t* f) {
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= f[i];
    f[127] = x;
}

// Puts a save named `name` at the directory blocks `at` (chain order); its data blocks are filled
// with the block number, its header names `title` with a two-frame icon.
inline void put_save(std::vector<uint8_t>& card, const std::vector<int>& at, const char* name, const char* title) {
    for (size_t i = 0; i < at.size(); ++i) {
        uint8_t* f = card.data() + at[i] * 128;
        std::memset(f, 0, 128);
        f[0] = i == 0 ? 0x51 : i + 1 == at.size() ? 0x53 : 0x52;
        if (i == 0) {
            const uint32_t size = static_cast<uint32_t>(at.size() * 8192);
            f[4] = size & 0xFF;
            f[5] = (size >> 8) & 0xFF;
            f[6] = (size >> 16) & 0xFF;
            std::snprintf(reinterpret_cast<char*>(f + 10), 21, "%s", name);
        }
        const uint16_t next = i + 1 < at.size() ? static_cast<uint16_t>(at[i + 1] - 1) : 0xFFFF;
        f[8] = next & 0xFF;
        f[9] = next >> 8;
        seal(f);
        uint8_t* block = card.data() + at[i] * 8192;
        std::memset(block, at[i], 8192);
        if (i == 0) {
            std::memset(block, 0, 0x200);
            block[0] = 'S';
            block[1] = 'C';
            block[2] = 0x12;
            block[3] = static_cast<uint8_t>(at.size());
            std::snprintf(reinterpret_cast<char*>(block + 4), 64, "%s", title);
            block[0x62] = 0x1F;  // colour 1: pure red; colour 0 stays transparent
            block[0x80] = 0x01;  // frame 0: the first pixel in colour 1
        }
    }
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    const std::string text = testsupport::read_text(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return testsupport::write_text(path, std::string(bytes.begin(), bytes.end()));
}

// Writes the pair most card tests start from: card 1 with a two-block "Quarrelmoor save" and a
// one-block "Options", card 2 formatted and empty.
inline bool write_two_cards(const std::string& one_path, const std::string& two_path) {
    std::vector<uint8_t> one = formatted();
    put_save(one, {1, 2}, "BESLES-12345QUARREL", "Quarrelmoor save");
    put_save(one, {3}, "BASLUS-00001OPTIONS", "Options");
    return write_bytes(one_path, one) && write_bytes(two_path, formatted());
}

}  // namespace card_fixture
