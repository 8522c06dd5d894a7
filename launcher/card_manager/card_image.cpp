// PS1 memory-card directory: block chains, single-save copies and MCS files.
#include "launcher/card_manager/card_image.h"

#include <cstring>
#include <stdexcept>

namespace card_image {

namespace {

constexpr uint8_t kFirst = 0x51;
constexpr uint8_t kMiddle = 0x52;
constexpr uint8_t kLast = 0x53;
constexpr uint8_t kFree = 0xA0;
constexpr uint16_t kNoNext = 0xFFFF;

const uint8_t* frame(const std::vector<uint8_t>& image, int block) { return image.data() + block * kFrameBytes; }
uint8_t* frame(std::vector<uint8_t>& image, int block) { return image.data() + block * kFrameBytes; }

uint8_t checksum(const uint8_t* f) {
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < kFrameBytes; ++i) x ^= f[i];
    return x;
}

void seal(uint8_t* f) { f[kFrameBytes - 1] = checksum(f); }

uint16_t next_of(const uint8_t* f) { return static_cast<uint16_t>(f[8] | (f[9] << 8)); }

bool in_use(uint8_t state) { return state == kFirst || state == kMiddle || state == kLast; }
// Free and deleted blocks (0xA0 to 0xA3) may be written.
bool free_state(uint8_t state) { return state >= kFree && state <= kFree + 3; }

std::string text_at(const uint8_t* p, size_t max) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

void decode_icons(const uint8_t* block, SaveEntry& save) {
    if (block[0] != 'S' || block[1] != 'C' || block[2] < 0x11 || block[2] > 0x13) return;
    save.icon_frame_count = block[2] - 0x10u;
    uint8_t clut[16][4];
    for (int i = 0; i < 16; ++i) {
        const unsigned c = block[0x60 + 2 * i] | (block[0x61 + 2 * i] << 8);
        clut[i][0] = static_cast<uint8_t>((c & 31) * 255 / 31);
        clut[i][1] = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31);
        clut[i][2] = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
        clut[i][3] = c == 0 ? 0 : 255;  // colour 0 is transparent
    }
    for (uint32_t f = 0; f < save.icon_frame_count; ++f) {
        const uint8_t* pixels = block + 0x80 + f * 0x80;
        for (int p = 0; p < 256; ++p) {
            const int index = (pixels[p / 2] >> ((p & 1) * 4)) & 15;
            std::memcpy(&save.icons[f][static_cast<size_t>(p) * 4], clut[index], 4);
        }
    }
}

// Writes the blocks of a save (its first directory frame and data) into free blocks of `to`.
void place(const uint8_t* first_frame, const std::vector<const uint8_t*>& data, std::vector<uint8_t>& to, int to_card) {
    const Listing target = read(to);
    if (!target.structure_ok) throw std::runtime_error("Memory Card " + std::to_string(to_card + 1) + " has errors; it cannot take saves.");
    const std::string name = text_at(first_frame + 10, 20);
    for (const SaveEntry& s : target.saves) {
        if (s.file_name == name) {
            throw std::runtime_error("Memory Card " + std::to_string(to_card + 1) + " already holds " + name + ".");
        }
    }
    std::vector<int> free_blocks;
    for (int block = 1; block <= 15; ++block) {
        if (free_state(frame(to, block)[0])) free_blocks.push_back(block);
    }
    if (free_blocks.size() < data.size()) {
        throw std::runtime_error("Not enough free blocks on Memory Card " + std::to_string(to_card + 1) + ".");
    }
    for (size_t i = 0; i < data.size(); ++i) {
        uint8_t* f = frame(to, free_blocks[i]);
        std::memset(f, 0, kFrameBytes);
        if (i == 0) std::memcpy(f, first_frame, kFrameBytes);
        f[0] = i == 0 ? kFirst : i + 1 == data.size() ? kLast : kMiddle;
        const uint16_t next = i + 1 < data.size() ? static_cast<uint16_t>(free_blocks[i + 1] - 1) : kNoNext;
        f[8] = static_cast<uint8_t>(next & 0xFF);
        f[9] = static_cast<uint8_t>(next >> 8);
        seal(f);
        std::memcpy(to.data() + static_cast<size_t>(free_blocks[i]) * kBlockBytes, data[i], kBlockBytes);
    }
}

}  // namespace

Listing read(const std::vector<uint8_t>& image) {
    Listing out;
    if (image.size() != kCardBytes) {
        out.problem = "The image is not 128 KiB.";
        return out;
    }
    out.valid = image[0] == 'M' && image[1] == 'C';
    if (!out.valid) {
        out.problem = "The card is not formatted.";
        return out;
    }
    out.structure_ok = true;
    int owner[16] = {};
    for (int block = 1; block <= 15; ++block) {
        const uint8_t* f = frame(image, block);
        if (in_use(f[0])) out.used_mask = static_cast<uint16_t>(out.used_mask | (1u << (block - 1)));
        if (checksum(f) != f[kFrameBytes - 1]) {
            out.structure_ok = false;
            out.problem = "Directory frame " + std::to_string(block) + " has a bad checksum.";
        } else if (!in_use(f[0]) && !free_state(f[0])) {
            out.structure_ok = false;
            out.problem = "Directory frame " + std::to_string(block) + " has an unknown state.";
        }
    }
    for (int first = 1; first <= 15; ++first) {
        const uint8_t* f = frame(image, first);
        if (f[0] != kFirst) continue;
        SaveEntry save;
        int block = first;
        bool ok = false;
        while (block >= 1 && block <= 15 && owner[block] == 0) {
            owner[block] = first;
            save.blocks.push_back(block);
            const uint8_t* bf = frame(image, block);
            if (save.blocks.size() > 1 && bf[0] != kMiddle && bf[0] != kLast) break;
            const uint16_t next = next_of(bf);
            if (next == kNoNext) {
                ok = save.blocks.size() == 1 ? bf[0] == kFirst : bf[0] == kLast;
                break;
            }
            if (bf[0] == kLast) break;
            block = next + 1;
        }
        if (!ok) {
            out.structure_ok = false;
            out.problem = "The save in block " + std::to_string(first) + " has a broken block chain.";
            continue;
        }
        save.file_name = text_at(f + 10, 20);
        save.size = static_cast<uint32_t>(f[4] | (f[5] << 8) | (f[6] << 16) | (static_cast<uint32_t>(f[7]) << 24));
        const uint8_t* header = image.data() + static_cast<size_t>(first) * kBlockBytes;
        save.raw_title = text_at(header + 4, 64);
        decode_icons(header, save);
        out.saves.push_back(std::move(save));
    }
    for (int block = 1; block <= 15; ++block) {
        const uint8_t state = frame(image, block)[0];
        if (free_state(state)) ++out.free_blocks;
        if (in_use(state) && owner[block] == 0 && out.structure_ok) {
            out.structure_ok = false;
            out.problem = "Block " + std::to_string(block) + " is in use but belongs to no save.";
        }
    }
    return out;
}

void copy_save(const std::vector<uint8_t>& from, const SaveEntry& save, std::vector<uint8_t>& to, int to_card) {
    std::vector<const uint8_t*> data;
    for (int block : save.blocks) data.push_back(from.data() + static_cast<size_t>(block) * kBlockBytes);
    place(frame(from, save.blocks.front()), data, to, to_card);
}

void delete_save(std::vector<uint8_t>& image, const SaveEntry& save) {
    for (int block : save.blocks) {
        uint8_t* f = frame(image, block);
        std::memset(f, 0, kFrameBytes);
        f[0] = kFree;
        f[8] = f[9] = 0xFF;
        seal(f);
    }
}

std::vector<uint8_t> export_mcs(const std::vector<uint8_t>& image, const SaveEntry& save) {
    std::vector<uint8_t> out(frame(image, save.blocks.front()), frame(image, save.blocks.front()) + kFrameBytes);
    for (int block : save.blocks) {
        const uint8_t* data = image.data() + static_cast<size_t>(block) * kBlockBytes;
        out.insert(out.end(), data, data + kBlockBytes);
    }
    out[8] = out[9] = 0xFF;  // a lone file: the chain is rebuilt on import
    seal(out.data());
    return out;
}

void import_mcs(const std::vector<uint8_t>& mcs, std::vector<uint8_t>& image, int to_card) {
    const size_t blocks = mcs.size() > kFrameBytes ? (mcs.size() - kFrameBytes) / kBlockBytes : 0;
    if (blocks < 1 || blocks > 15 || mcs.size() != kFrameBytes + blocks * kBlockBytes || mcs[0] != kFirst ||
        mcs[10] == 0) {
        throw std::runtime_error("Not a PS1 single-save (MCS) file.");
    }
    std::vector<const uint8_t*> data;
    for (size_t i = 0; i < blocks; ++i) data.push_back(mcs.data() + kFrameBytes + i * kBlockBytes);
    place(mcs.data(), data, image, to_card);
}

std::string title_utf8(const std::string& sjis) {
    static const struct {
        uint16_t code;
        char ascii;
    } kSigns[] = {{0x8140, ' '}, {0x8143, ','}, {0x8144, '.'}, {0x8146, ':'}, {0x8147, ';'}, {0x8148, '?'},
                  {0x8149, '!'}, {0x815B, '-'}, {0x815E, '/'}, {0x815F, '\\'}, {0x8169, '('}, {0x816A, ')'},
                  {0x816D, '['}, {0x816E, ']'}, {0x817B, '+'}, {0x817C, '-'}, {0x8181, '='}, {0x8183, '<'},
                  {0x8184, '>'}, {0x8190, '$'}, {0x8193, '%'}, {0x8194, '#'}, {0x8195, '&'}, {0x8196, '*'},
                  {0x8197, '@'}, {0x8166, '\''}, {0x8168, '"'}};
    std::string out;
    for (size_t i = 0; i < sjis.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(sjis[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana U+FF61..U+FF9F
            const unsigned cp = 0xFF61 + (b - 0xA1);
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (i + 1 < sjis.size()) {
            const uint16_t code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[++i]));
            char ascii = '?';
            if (code >= 0x824F && code <= 0x8258) ascii = static_cast<char>('0' + (code - 0x824F));
            if (code >= 0x8260 && code <= 0x8279) ascii = static_cast<char>('A' + (code - 0x8260));
            if (code >= 0x8281 && code <= 0x829A) ascii = static_cast<char>('a' + (code - 0x8281));
            for (const auto& s : kSigns) {
                if (s.code == code) ascii = s.ascii;
            }
            out += ascii;
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace card_image
