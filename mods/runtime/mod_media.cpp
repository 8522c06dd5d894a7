// Donor media for mods: reading the player's file in its donor format, proving its bytes by size
// and SHA-256, and finding files inside a Mode-2 donor disc.
#include "mods/runtime/mod_media.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "devices/cdrom/iso_reader.h"
#include "mods/runtime/mod_services.h"
#include "mods/package_store/package_model.h"
#include "runtime/sha256.h"

namespace PSXZorvV4 {

namespace {

constexpr uint64_t kMaxDonorBytes = 536870912;
constexpr uint64_t kMaxMode2Bytes = 1051200000;
constexpr uint32_t kMode2Sector = 2336;
constexpr uint32_t kMaxFileBytes = 16u << 20;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint16_t be16(const uint8_t* p) { return uint16_t(p[1] | p[0] << 8); }

bool volume_header(const uint8_t* pvd) { return pvd[0] == 1 && std::memcmp(pvd + 1, "CD001", 5) == 0 && pvd[6] == 1; }

// The primary volume descriptor's 2048-byte block size and a volume space of at least `sectors`.
bool volume_fits(const uint8_t* pvd, uint32_t sectors) {
    const uint32_t space = le32(pvd + 80);
    return volume_header(pvd) && space == be32(pvd + 84) && space >= sectors && le16(pvd + 128) == 2048 &&
           be16(pvd + 130) == 2048;
}

void read_disc_sector(PS1::ISOReader& reader, uint32_t lba, uint8_t* out) {
    uint8_t raw[2352];
    if (reader.ReadRawSector(lba, raw)) {
        if (raw[15] != 1 && raw[15] != 2) fail("donor volume contains a non-data sector");
        std::memcpy(out, raw + (raw[15] == 1 ? 16 : 24), 2048);
        return;
    }
    if (!reader.ReadSector(lba, out)) fail("cannot read donor volume sector");
}

uint32_t data_track_sectors(PS1::ISOReader& reader) {
    return reader.TrackCount() < 2 ? reader.GetSectorCount() : reader.TrackPregapLBA(2);
}

bool data_track_starts_disc(PS1::ISOReader& reader) { return !reader.TrackIsAudio(1) && reader.TrackStartLBA(1) == 0; }

std::vector<uint8_t> read_plain(const std::filesystem::path& path, uint64_t expected, bool n64) {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) fail("cannot open donor file");
    if (size != expected) fail("donor file size does not match");
    if (n64 && (expected < 64 || expected > 67108864 || expected % 4 != 0)) fail("invalid N64 ROM size");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(expected);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(expected));
    if (!in || uint64_t(in.gcount()) != expected || in.peek() != std::ifstream::traits_type::eof())
        fail("cannot read complete donor file");
    if (!n64) return bytes;
    const uint32_t first = be32(bytes.data());
    if (first == 0x37804012u) {
        for (size_t i = 0; i < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    } else if (first == 0x40123780u) {
        for (size_t i = 0; i < bytes.size(); i += 4) std::reverse(bytes.begin() + long(i), bytes.begin() + long(i) + 4);
    } else if (first != 0x80371240u) {
        fail("unrecognized N64 ROM byte order");
    }
    return bytes;
}

std::vector<uint8_t> read_psx_disc(const std::filesystem::path& path, uint64_t expected) {
    PS1::ISOReader reader;
    if (!reader.Open(path.string())) fail("cannot open donor disc");
    uint8_t pvd[2048];
    read_disc_sector(reader, 16, pvd);
    if (!volume_header(pvd) || le16(pvd + 128) != 2048 || be16(pvd + 130) != 2048)
        fail("donor disc is not a 2048-byte ISO9660 volume");
    const uint32_t sectors = data_track_sectors(reader);
    if (!data_track_starts_disc(reader) || !volume_fits(pvd, sectors) || sectors < 17 ||
        uint64_t(sectors) * 2048 != expected)
        fail("donor data-track size does not match");
    std::vector<uint8_t> bytes(expected);
    for (uint32_t lba = 0; lba < sectors; ++lba) read_disc_sector(reader, lba, bytes.data() + size_t(lba) * 2048);
    return bytes;
}

std::vector<uint8_t> read_psx_mode2(const std::filesystem::path& path, uint64_t expected) {
    PS1::ISOReader reader;
    if (!reader.Open(path.string())) fail("cannot open Mode-2 donor disc");
    const uint32_t sectors = data_track_sectors(reader);
    if (!data_track_starts_disc(reader) || sectors < 17 || uint64_t(sectors) * kMode2Sector != expected)
        fail("Mode-2 donor data-track size does not match");
    std::vector<uint8_t> bytes(expected);
    uint8_t raw[2352];
    for (uint32_t lba = 0; lba < sectors; ++lba) {
        if (!reader.ReadRawSector(lba, raw) || raw[15] != 2 || std::memcmp(raw + 16, raw + 20, 4) != 0)
            fail("donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media");
        std::memcpy(bytes.data() + size_t(lba) * kMode2Sector, raw + 16, kMode2Sector);
    }
    if (!volume_fits(bytes.data() + 16 * kMode2Sector + 8, sectors)) fail("Mode-2 donor has an invalid ISO9660 volume");
    return bytes;
}

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

bool load_mod_media(const std::filesystem::path& path, const std::string& format, uint64_t expected_size,
                    const std::string& expected_sha256, std::shared_ptr<const std::vector<uint8_t>>& out,
                    std::string* error) {
    out.reset();
    if (error) error->clear();
    try {
        const uint64_t limit = format == "psx-mode2" ? kMaxMode2Bytes : kMaxDonorBytes;
        if (expected_size == 0 || expected_size > limit || !lowercase_sha256_text(expected_sha256))
            fail("invalid donor size or SHA-256");
        std::vector<uint8_t> bytes;
        if (format == "file" || format == "n64-rom") {
            bytes = read_plain(path, expected_size, format == "n64-rom");
        } else if (format == "psx-disc") {
            bytes = read_psx_disc(path, expected_size);
        } else if (format == "psx-mode2") {
            bytes = read_psx_mode2(path, expected_size);
        } else {
            fail("unsupported donor media format");
        }
        uint8_t digest[32];
        psx_sha256_compute(bytes.data(), bytes.size(), digest);
        char hex[65];
        psx_sha256_hex(digest, hex);
        if (expected_sha256 != std::string(hex, 64)) fail("donor SHA-256 does not match");
        out = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool ModMode2Disc::find(const std::string& path, uint32_t& lba, uint32_t& size) const {
    lba = 0;
    size = 0;
    if (bytes_ == nullptr || size_ < 17 * kMode2Sector || size_ % kMode2Sector != 0) return false;
    const uint8_t* pvd = sector(16) + 8;
    if (!volume_header(pvd)) return false;
    const uint32_t count = sector_count();
    const auto inside = [&](uint32_t first, uint32_t length) {
        return first < count && (uint64_t(length) + 2047) / 2048 <= count - first;
    };
    uint32_t at = le32(pvd + 156 + 2);
    uint32_t length = le32(pvd + 156 + 10);
    bool directory = true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (part == "." || part == ".." || !directory) return false;
        if (!inside(at, length) || length > kMaxFileBytes) return false;
        const std::string wanted = upper(part);
        bool found = false;
        uint32_t left = length;
        for (uint32_t s = 0; s < (length + 2047) / 2048 && !found; ++s) {
            const uint8_t* slot = sector(at + s);
            if (slot[2] & 0x20) return false;
            const uint8_t* data = slot + 8;
            const uint32_t limit = std::min<uint32_t>(left, 2048);
            left -= limit;
            for (uint32_t pos = 0; pos < limit;) {
                const uint8_t record = data[pos];
                if (record == 0) break;
                if (record < 34 || pos + record > limit) return false;
                const uint8_t name_length = data[pos + 32];
                if (record < name_length + 33) return false;
                std::string name(reinterpret_cast<const char*>(data + pos + 33), name_length);
                name = upper(name.substr(0, name.find(';')));
                if (name == wanted) {
                    if (le32(data + pos + 2) != be32(data + pos + 6) || le32(data + pos + 10) != be32(data + pos + 14))
                        return false;
                    at = le32(data + pos + 2);
                    length = le32(data + pos + 10);
                    directory = (data[pos + 25] & 0x02) != 0;
                    found = true;
                    break;
                }
                pos += record;
            }
        }
        if (!found) return false;
    }
    if (directory || length == 0 || !inside(at, length)) return false;
    lba = at;
    size = length;
    return true;
}

bool ModMode2Disc::read(const std::string& path, std::vector<uint8_t>& out) const {
    out.clear();
    uint32_t lba = 0, size = 0;
    if (!find(path, lba, size) || size > kMaxFileBytes) return false;
    std::vector<uint8_t> bytes(size);
    for (uint32_t done = 0, s = lba; done < size; ++s) {
        const uint8_t* slot = sector(s);
        if (slot[2] & 0x20) return false;
        const uint32_t take = std::min<uint32_t>(2048, size - done);
        std::memcpy(bytes.data() + done, slot + 8, take);
        done += take;
    }
    out = std::move(bytes);
    return true;
}

}  // namespace PSXZorvV4
