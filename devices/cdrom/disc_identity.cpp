// Disc identification: what a disc image is, from its cue sheet or CHD down to its boot serial.
#include "devices/cdrom/disc_identity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "devices/cdrom/disc_path.h"
#include "devices/cdrom/iso_reader.h"
#include "runtime/crc32.h"

namespace PSXZorvV4 {

namespace {

DiscSerialKeyFn identify_serial_key = nullptr;
DiscTocFingerprintFn identify_toc_fingerprint = nullptr;

constexpr uint64_t scan_limit_bytes = 16u * 1024 * 1024;
constexpr uint32_t scan_limit_sectors = 8192;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool is_alpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool is_alnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string serial_key(const std::string& text) {
    return identify_serial_key ? identify_serial_key(text) : upper(text);
}

std::string region_from_serial(const std::string& serial) {
    if (serial.size() < 4) return {};
    std::string prefix = upper(serial.substr(0, 4));
    for (const char* p : {"SCUS", "SLUS", "LSP9"}) {
        if (prefix == p) return "NTSC-U";
    }
    for (const char* p : {"SCES", "SLES", "SCED", "SLED"}) {
        if (prefix == p) return "PAL";
    }
    for (const char* p : {"SCPS", "SLPS", "SLPM", "SCPM", "ESPM"}) {
        if (prefix == p) return "NTSC-J";
    }
    return {};
}

// "cdrom:" in any letter case at `at`.
bool cdrom_prefix_at(const uint8_t* at) {
    for (size_t k = 0; k < 5; ++k) {
        if ((at[k] | 0x20) != "cdrom"[k]) return false;
    }
    return at[5] == ':';
}

// Offset of the first `c` at or after `from` (`size` when none).
size_t find_byte(const uint8_t* bytes, size_t from, size_t size, uint8_t c) {
    if (from >= size) return size;
    const void* hit = std::memchr(bytes + from, c, size - from);
    return hit == nullptr ? size : size_t(static_cast<const uint8_t*>(hit) - bytes);
}

// The scan covers whole images at every start: it jumps from one 'c' or 'C' to the next.
std::string scan_boot_serial(const uint8_t* bytes, size_t size) {
    size_t lower = find_byte(bytes, 0, size, 'c'), upper = find_byte(bytes, 0, size, 'C');
    for (size_t pos = std::min(lower, upper); pos + 7 <= size; pos = std::min(lower, upper)) {
        if (pos == lower) {
            lower = find_byte(bytes, pos + 1, size, 'c');
        } else {
            upper = find_byte(bytes, pos + 1, size, 'C');
        }
        if (!cdrom_prefix_at(bytes + pos)) continue;
        size_t i = pos + 6;
        while (i < size && (bytes[i] == '\\' || bytes[i] == '/')) ++i;
        std::string path;
        for (; i < size && path.size() <= 32; ++i) {
            char c = static_cast<char>(bytes[i]);
            if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
            path.push_back(c);
        }
        size_t sep = path.find_last_of("\\/");
        std::string file = sep == std::string::npos ? path : path.substr(sep + 1);
        std::string cleaned;
        for (char c : file) {
            if (is_alnum(c)) cleaned.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
        if (cleaned.size() == 10 && is_alpha(cleaned[4]) && !region_from_serial(cleaned.substr(0, 4)).empty()) {
            cleaned.erase(4, 1);
        }
        std::string key = serial_key(cleaned.size() == 9 ? cleaned : file);
        if (key.size() == 10 && key[4] == '-') return key;
    }
    return {};
}

std::string normalize_volume_serial(const std::string& text) {
    std::string kept;
    for (char c : text) {
        if (is_alnum(c)) {
            kept.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        } else if (c != '-' && c != '.' && c != '_') {
            return {};
        }
    }
    if (kept.size() != 9) return {};
    for (size_t i = 0; i < 9; ++i) {
        bool ok = i < 4 ? std::isupper(static_cast<unsigned char>(kept[i])) != 0
                        : std::isdigit(static_cast<unsigned char>(kept[i])) != 0;
        if (!ok) return {};
    }
    return kept.substr(0, 4) + "-" + kept.substr(4);
}

void promote_matching_volume_serial(DiscIdentity& identity, const std::string& expected) {
    if (!identity.boot_serial.empty() || expected.empty()) return;
    std::string volume = normalize_volume_serial(identity.volume_id);
    if (!volume.empty() && volume == normalize_volume_serial(expected)) {
        identity.boot_serial = volume;
        identity.serial_matched = true;
    }
}

bool is_primary_volume_descriptor(const uint8_t* sector) {
    return sector[0] == 1 && std::memcmp(sector + 1, "CD001", 5) == 0 && sector[6] == 1;
}

std::string volume_id_of(const uint8_t* descriptor) {
    std::string id(reinterpret_cast<const char*>(descriptor + 40), 32);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.pop_back();
    return id;
}

// A volume that claims more sectors than the image holds: the image was cut short.
void check_volume_size(DiscIdentity& identity, const uint8_t* descriptor) {
    const uint32_t claimed = uint32_t(descriptor[80]) | uint32_t(descriptor[81]) << 8 | uint32_t(descriptor[82]) << 16 |
                             uint32_t(descriptor[83]) << 24;
    if (!identity.toc_opened || identity.sector_count == 0 || claimed <= identity.sector_count) return;
    identity.cut_short = true;
    identity.message = "The disc image is cut short: its volume has " + std::to_string(claimed) +
                       " sectors, the image holds " + std::to_string(identity.sector_count) + ".";
}

bool contains(std::span<const uint8_t> haystack, const std::string& needle) {
    if (needle.empty()) return false;
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

void check_serial(DiscIdentity& identity, const std::string& expected, std::span<const uint8_t> scan) {
    if (expected.empty()) return;
    std::string e = upper(expected);
    std::string f = e;
    if (e.size() == 10 && e[4] == '-') f = e.substr(0, 4) + "_" + e.substr(5, 3) + "." + e.substr(8, 2);
    identity.serial_matched =
        contains(scan, e) || contains(scan, f) || (!identity.boot_serial.empty() && identity.boot_serial == e);
}

void finish_serial(DiscIdentity& identity, const std::string& expected) {
    promote_matching_volume_serial(identity, expected);
    identity.region = region_from_serial(identity.boot_serial.empty() ? expected : identity.boot_serial);
}

void set_crc(DiscIdentity& identity, uint32_t crc, uint32_t expected_crc) {
    identity.crc32 = crc;
    identity.crc_computed = true;
    if (identity.expected_crc_given) identity.crc_matched = crc == expected_crc;
}

void toc_pass(DiscIdentity& identity, const std::string& mount_path) {
    PS1::ISOReader reader;
    if (!reader.Open(mount_path)) {
        identity.toc_opened = false;
        if (identity.message.empty()) {
            identity.message = "The disc image cannot be mounted: " + reader.OpenError();
        }
        return;
    }
    identity.toc_opened = true;
    uint8_t sector[2048];
    if (reader.ReadSector(16, sector) && is_primary_volume_descriptor(sector)) {
        std::vector<uint8_t> cnf(4096, 0);
        uint64_t got = reader.ReadFile("SYSTEM.CNF", cnf.data(), cnf.size());
        identity.boot_serial = scan_boot_serial(cnf.data(), got);
    }
    identity.track_count = std::max<uint32_t>(1, reader.TrackCount());
    identity.sector_count = reader.GetSectorCount();
    if (identify_toc_fingerprint) identity.toc_fingerprint = identify_toc_fingerprint(reader);
}

void identify_chd(DiscIdentity& identity, const std::string& mount_path, const std::string& expected,
                  uint32_t expected_crc, bool compute_crc) {
    PS1::ISOReader reader;
    if (!reader.Open(mount_path)) {
        identity.message = reader.OpenError();
        return;
    }
    identity.opened = true;
    uint8_t descriptor[2048];
    identity.iso_found = reader.ReadSector(16, descriptor) && is_primary_volume_descriptor(descriptor);
    if (!identity.iso_found) {
        identity.message = "No ISO9660 CD001 header was found in the CHD data track.";
        identity.region = region_from_serial(expected);
        return;
    }
    identity.volume_id = volume_id_of(descriptor);
    check_volume_size(identity, descriptor);

    uint32_t sectors = std::min(reader.GetSectorCount(), scan_limit_sectors);
    // Not cleared first: the reads fill all of it before it is looked at.
    const size_t scan_size = size_t(sectors) * 2048;
    const std::unique_ptr<uint8_t[]> scan = std::make_unique_for_overwrite<uint8_t[]>(scan_size);
    bool scanned = true;
    for (uint32_t lba = 0; lba < sectors && scanned; ++lba) scanned = reader.ReadSector(lba, scan.get() + size_t(lba) * 2048);
    if (!scanned) {
        identity.message = "The CHD header is present, but its data track could not be scanned.";
    } else {
        if (identity.boot_serial.empty()) identity.boot_serial = scan_boot_serial(scan.get(), scan_size);
        check_serial(identity, expected, {scan.get(), scan_size});
    }
    finish_serial(identity, expected);

    if (!compute_crc) return;
    uint32_t crc = 0xFFFFFFFFu;
    uint8_t raw[2352];
    for (uint32_t lba = 0; lba < reader.GetSectorCount(); ++lba) {
        if (!reader.ReadRawSector(lba, raw)) {
            identity.crc_computed = false;
            identity.message = "The CHD opened, but a raw sector could not be decoded.";
            return;
        }
        crc = crc32_update(crc, raw, sizeof raw);
    }
    set_crc(identity, ~crc, expected_crc);
}

bool read_exact(std::FILE* file, uint64_t offset, uint8_t* buffer, size_t length) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(buffer, 1, length, file) == length;
}

void identify_file(DiscIdentity& identity, const DiscPathResolution& resolution, const std::string& expected,
                   uint32_t expected_crc, bool compute_crc) {
    struct stat status {};
    if (stat(resolution.data_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        // A folder opens for reading but holds no sectors; the player chose it instead of a file in it.
        // It counts as opened, so that the launcher keeps it selected and shows why it cannot play.
        identity.opened = true;
        identity.region = region_from_serial(expected);
        identity.message = "This is a folder, not a disc image: choose the .cue, .bin, .iso, .img, .car or .chd file in it.";
        return;
    }
    File file(is_special_file(resolution.data_path) ? nullptr : std::fopen(resolution.data_path.c_str(), "rb"));
    if (!file) {
        identity.message = !resolution.notice.empty()
                               ? resolution.notice
                               : "Could not open the disc image or its CUE-referenced BIN file.";
        return;
    }
    identity.opened = true;
    uint64_t size = 0;
    if (fseeko(file.get(), 0, SEEK_END) == 0) {
        off_t end = ftello(file.get());
        if (end > 0) size = uint64_t(end);
    }

    uint8_t descriptor[2048];
    if (size > 39703) {
        // Sector 16 of a raw image: Mode 2 Form 1 keeps its user data at byte 24, Mode 1 at byte 16.
        identity.iso_found = (read_exact(file.get(), 16 * 2352 + 24, descriptor, 2048) &&
                              is_primary_volume_descriptor(descriptor)) ||
                             (read_exact(file.get(), 16 * 2352 + 16, descriptor, 2048) &&
                              is_primary_volume_descriptor(descriptor));
    }
    if (!identity.iso_found && size >= 17 * 2048) {
        identity.iso_found = read_exact(file.get(), 16 * 2048, descriptor, 2048) && is_primary_volume_descriptor(descriptor);
    }
    if (!identity.iso_found) {
        identity.message = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
        identity.region = region_from_serial(expected);
        return;
    }
    identity.volume_id = volume_id_of(descriptor);
    check_volume_size(identity, descriptor);

    // Not cleared first: the read fills all of it before it is looked at.
    const size_t scan_size = size_t(std::min(size, scan_limit_bytes));
    const std::unique_ptr<uint8_t[]> scan = std::make_unique_for_overwrite<uint8_t[]>(scan_size);
    if (!read_exact(file.get(), 0, scan.get(), scan_size)) {
        identity.message = "The ISO header is present, but the image could not be scanned.";
    } else {
        if (identity.boot_serial.empty()) identity.boot_serial = scan_boot_serial(scan.get(), scan_size);
        check_serial(identity, expected, {scan.get(), scan_size});
    }
    finish_serial(identity, expected);

    if (!compute_crc) return;
    std::clearerr(file.get());
    if (fseeko(file.get(), 0, SEEK_SET) != 0) return;
    std::vector<uint8_t> block(1024 * 1024);
    uint32_t crc = 0xFFFFFFFFu;
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0) crc = crc32_update(crc, block.data(), got);
    if (std::ferror(file.get())) return;
    set_crc(identity, ~crc, expected_crc);
}

}  // namespace

void identify_disc_set_resolution_services(DiscSerialKeyFn serial_key, DiscTocFingerprintFn toc_fingerprint) {
    identify_serial_key = serial_key;
    identify_toc_fingerprint = toc_fingerprint;
}

DiscIdentity identify_disc(const std::string& path, const std::string& expected_serial, uint32_t expected_crc,
                           bool expected_crc_given, bool compute_crc, const NetplayDiscExpect* expect) {
    DiscIdentity identity;
    identity.expected_serial_given = !expected_serial.empty();
    identity.expected_crc_given = expected_crc_given;

    DiscPathResolution resolution = resolve_disc_path(path);
    identity.via_cue = resolution.via_cue;
    identity.cue_fallback = resolution.cue_fallback;
    identity.redirected_to_cue = resolution.redirected_to_cue;

    toc_pass(identity, resolution.mount_path);
    const std::string mount_failure = identity.message;
    identity.is_chd = path_has_extension_ci(resolution.mount_path, ".chd");
    if (identity.is_chd) {
        identify_chd(identity, resolution.mount_path, expected_serial, expected_crc, compute_crc);
    } else {
        identify_file(identity, resolution, expected_serial, expected_crc, compute_crc);
    }
    // A cue sheet the drive cannot read says why, rather than what its text lacks as an image.
    if (!identity.toc_opened && !mount_failure.empty() && path_has_extension_ci(path, ".cue")) {
        identity.message = mount_failure;
    }
    for (const std::string* file : {&resolution.mount_path, &resolution.data_path}) {
        if (!identity.opened && is_special_file(*file)) identity.message = special_file_notice(*file);
    }
    if (expect != nullptr) apply_netplay_disc_expect(identity, *expect);
    return identity;
}

void apply_netplay_disc_expect(DiscIdentity& identity, const NetplayDiscExpect& expect) {
    identity.netplay_ok = true;
    identity.netplay_message.clear();
    auto refuse = [&](std::string text) {
        identity.netplay_ok = false;
        identity.netplay_message = std::move(text);
    };
    char text[160];
    if (!identity.toc_opened) {
        refuse("Disc TOC could not be opened for netplay.");
    } else if (expect.require_full_cue && !identity.is_chd && (identity.cue_fallback || !identity.via_cue)) {
        refuse("Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.");
    } else if (expect.track_count > 0 && uint32_t(expect.track_count) != identity.track_count) {
        std::snprintf(text, sizeof text,
                      "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).",
                      int(identity.track_count), int(expect.track_count));
        refuse(text);
    } else if (expect.check_leadout && identity.sector_count != expect.leadout_lba) {
        std::snprintf(text, sizeof text, "Disc lead-out LBA %u != required %u.", identity.sector_count,
                      expect.leadout_lba);
        refuse(text);
    } else if (!expect.toc_fingerprint.empty() && expect.toc_fingerprint != identity.toc_fingerprint) {
        refuse("Disc TOC fingerprint does not match this build's required dump.");
    }
}

}  // namespace PSXZorvV4
