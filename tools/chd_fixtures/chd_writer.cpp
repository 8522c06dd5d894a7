// Writes CHD v5 images with the zstd codecs, which chdman 0.251 cannot make: test and benchmark fixtures.
#include "tools/chd_fixtures/chd_writer.h"

#include "devices/cdrom/sector_ecc.h"
#include "devices/chd/chd.h"
#include "devices/chd/chd_map.h"

#include <zstd.h>

#include <cstring>
#include <fstream>
#include <string_view>
#include <unordered_map>

namespace chd_writer {
namespace {

constexpr uint32_t kFrameBytes = 2448;
constexpr uint32_t kSectorBytes = 2352;
constexpr uint32_t kSubcodeBytes = 96;

void put_be(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    void write(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    }
};

bool zstd_compress(const uint8_t* src, size_t len, std::vector<uint8_t>& out) {
    out.resize(ZSTD_compressBound(len));
    const size_t n = ZSTD_compress(out.data(), out.size(), src, len, 9);
    if (ZSTD_isError(n)) return false;
    out.resize(n);
    return true;
}

// True when the sector's P/Q parity is what the encoder computes (Mode 2 over a zeroed header).
bool parity_verifies(const uint8_t* sector) {
    if (std::memcmp(sector, cd_sector_sync, sizeof cd_sector_sync) != 0 || (sector[15] != 1 && sector[15] != 2))
        return false;
    uint8_t copy[kSectorBytes];
    std::memcpy(copy, sector, sizeof copy);
    if (copy[15] == 2) std::memset(copy + 12, 0, 4);
    cd_sector_compute_ecc(copy);
    return std::memcmp(copy + CD_SECTOR_ECC_P_OFFSET, sector + CD_SECTOR_ECC_P_OFFSET,
                       kSectorBytes - CD_SECTOR_ECC_P_OFFSET) == 0;
}

// The cdzs form: ECC bitmap, sector-data length (2 or 3 bytes), zstd sector data, zstd subcode.
bool compress_cd(const uint8_t* hunk, uint32_t hunk_bytes, std::vector<uint8_t>& out) {
    const uint32_t frames = hunk_bytes / kFrameBytes;
    std::vector<uint8_t> sectors(size_t(frames) * kSectorBytes), subcode(size_t(frames) * kSubcodeBytes);
    std::vector<uint8_t> bitmap((frames + 7) / 8);
    for (uint32_t f = 0; f < frames; ++f) {
        const uint8_t* frame = hunk + size_t(f) * kFrameBytes;
        uint8_t* sector = &sectors[size_t(f) * kSectorBytes];
        std::memcpy(sector, frame, kSectorBytes);
        std::memcpy(&subcode[size_t(f) * kSubcodeBytes], frame + kSectorBytes, kSubcodeBytes);
        if (parity_verifies(frame)) {
            bitmap[f / 8] |= uint8_t(1 << (f % 8));
            std::memset(sector, 0, sizeof cd_sector_sync);
            std::memset(sector + CD_SECTOR_ECC_P_OFFSET, 0, kSectorBytes - CD_SECTOR_ECC_P_OFFSET);
        }
    }
    std::vector<uint8_t> base, sub;
    if (!zstd_compress(sectors.data(), sectors.size(), base) || !zstd_compress(subcode.data(), subcode.size(), sub))
        return false;
    const int length_bytes = hunk_bytes < 65536 ? 2 : 3;
    if (base.size() >> (8 * length_bytes)) return false;
    out = bitmap;
    put_be(out, base.size(), length_bytes);
    out.insert(out.end(), base.begin(), base.end());
    out.insert(out.end(), sub.begin(), sub.end());
    return true;
}

int bits_for(uint64_t v) {
    int n = 1;
    while (n < 32 && (v >> n) != 0) ++n;
    return n;
}

}  // namespace

bool write(const std::string& path, uint32_t codec_tag, uint32_t hunk_bytes, uint32_t unit_bytes,
           const std::vector<uint8_t>& data, const std::vector<Metadata>& metadata) {
    const bool cd = codec_tag == CHD_MAKE_TAG('c', 'd', 'z', 's');
    if (!cd && codec_tag != CHD_MAKE_TAG('z', 's', 't', 'd')) return false;
    if (hunk_bytes == 0 || (cd && hunk_bytes % kFrameBytes != 0)) return false;
    const uint32_t hunks = uint32_t((data.size() + hunk_bytes - 1) / hunk_bytes);

    std::vector<uint8_t> file(124, 0);
    // Metadata chain right after the header.
    const uint64_t meta_offset = metadata.empty() ? 0 : file.size();
    for (size_t i = 0; i < metadata.size(); ++i) {
        const Metadata& m = metadata[i];
        const uint64_t next = i + 1 < metadata.size() ? file.size() + 16 + m.data.size() : 0;
        put_be(file, m.tag, 4);
        file.push_back(m.flags);
        put_be(file, m.data.size(), 3);
        put_be(file, next, 8);
        file.insert(file.end(), m.data.begin(), m.data.end());
    }

    struct Record {
        uint8_t type;
        uint32_t length;
        uint64_t offset;
        uint16_t crc;
    };
    std::vector<Record> records;
    std::unordered_map<std::string, uint32_t> seen;
    const uint64_t first_offset = file.size();
    uint32_t max_length = 1;
    std::vector<uint8_t> hunk(hunk_bytes), packed;
    for (uint32_t h = 0; h < hunks; ++h) {
        const size_t start = size_t(h) * hunk_bytes;
        std::fill(hunk.begin(), hunk.end(), 0);
        std::memcpy(hunk.data(), data.data() + start, std::min<size_t>(hunk_bytes, data.size() - start));
        const std::string key(reinterpret_cast<const char*>(hunk.data()), hunk.size());
        if (auto it = seen.find(key); it != seen.end()) {
            records.push_back({chd_map::kSelf, 0, it->second, 0});
            continue;
        }
        seen.emplace(key, h);
        const uint16_t crc = chd_map::crc16(hunk.data(), hunk.size());
        const bool packed_ok = cd ? compress_cd(hunk.data(), hunk_bytes, packed)
                                  : zstd_compress(hunk.data(), hunk.size(), packed);
        if (packed_ok && packed.size() < hunk_bytes) {
            records.push_back({chd_map::kCodec0, uint32_t(packed.size()), file.size(), crc});
            file.insert(file.end(), packed.begin(), packed.end());
            max_length = std::max(max_length, uint32_t(packed.size()));
        } else {
            records.push_back({chd_map::kUncompressed, hunk_bytes, file.size(), crc});
            file.insert(file.end(), hunk.begin(), hunk.end());
        }
    }

    // Map: a Huffman table giving every type code 4 bits, one code per hunk, then the fields.
    const int length_bits = bits_for(max_length), self_bits = bits_for(hunks);
    BitWriter bits;
    for (int code = 0; code < 16; ++code) bits.write(4, 4);
    for (const Record& r : records) bits.write(r.type, 4);
    std::vector<uint8_t> raw_records;
    for (const Record& r : records) {
        if (r.type == chd_map::kSelf) {
            bits.write(r.offset, self_bits);
        } else {
            if (r.type == chd_map::kCodec0) bits.write(r.length, length_bits);
            bits.write(r.crc, 16);
        }
        raw_records.push_back(r.type);
        put_be(raw_records, r.length, 3);
        put_be(raw_records, r.offset, 6);
        put_be(raw_records, r.crc, 2);
    }
    const uint64_t map_offset = file.size();
    put_be(file, bits.bytes.size(), 4);
    put_be(file, first_offset, 6);
    put_be(file, chd_map::crc16(raw_records.data(), raw_records.size()), 2);
    file.push_back(uint8_t(length_bits));
    file.push_back(uint8_t(self_bits));
    file.push_back(0);
    file.push_back(0);
    file.insert(file.end(), bits.bytes.begin(), bits.bytes.end());

    std::vector<uint8_t> header;
    header.insert(header.end(), {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'});
    put_be(header, 124, 4);
    put_be(header, 5, 4);
    put_be(header, codec_tag, 4);
    for (int unused = 1; unused < 4; ++unused) put_be(header, 0, 4);
    put_be(header, data.size(), 8);
    put_be(header, map_offset, 8);
    put_be(header, meta_offset, 8);
    put_be(header, hunk_bytes, 4);
    put_be(header, unit_bytes, 4);
    std::memcpy(file.data(), header.data(), header.size());  // the three SHA-1 fields stay zero

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

}  // namespace chd_writer
