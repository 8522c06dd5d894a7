// PS1 memory-card images in memory: the directory read into saves, and single saves copied,
// deleted, exported to and imported from MCS files (one directory frame and the save's blocks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace card_image {

constexpr size_t kCardBytes = 131072;
constexpr size_t kBlockBytes = 8192;
constexpr size_t kFrameBytes = 128;

struct SaveEntry {
    std::vector<int> blocks;  // data blocks 1..15 in chain order
    std::string file_name;
    std::string raw_title;  // Shift-JIS bytes as stored
    uint32_t size = 0;
    uint32_t icon_frame_count = 0;
    std::array<std::array<uint8_t, 1024>, 3> icons{};  // 16 x 16 RGBA
};

struct Listing {
    bool valid = false;         // 128 KiB with the "MC" header frame
    bool structure_ok = false;  // directory frames, checksums and block chains consistent
    std::string problem;        // why the structure is not consistent
    std::vector<SaveEntry> saves;
    uint16_t used_mask = 0;  // bit i: block i + 1 in use
    int free_blocks = 0;
};

// Reads the directory; never throws. Saves are listed in the order of their first block.
Listing read(const std::vector<uint8_t>& image);
// Copies `save` of the image `from` into `to`; throws std::runtime_error with the player's message
// when the name is taken or the blocks do not fit. `to_card` (0 or 1) names the card in messages.
void copy_save(const std::vector<uint8_t>& from, const SaveEntry& save, std::vector<uint8_t>& to, int to_card);
// Frees the save's blocks in the image.
void delete_save(std::vector<uint8_t>& image, const SaveEntry& save);
std::vector<uint8_t> export_mcs(const std::vector<uint8_t>& image, const SaveEntry& save);
// Adds the save of an MCS file to the image; throws std::runtime_error for a file that is not one.
void import_mcs(const std::vector<uint8_t>& mcs, std::vector<uint8_t>& image, int to_card);
// The title as UTF-8: ASCII, the full-width Latin letters, digits and common signs and the
// half-width katakana are converted; any other character becomes "?".
std::string title_utf8(const std::string& sjis);

}  // namespace card_image
