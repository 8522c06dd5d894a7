// ISO9660 lookups and whole-file reads over the effective disc, per-thread read sessions and
// file replacement by plugins.
#include "mods/runtime/disc/disc_files.h"

#include <cctype>
#include <cstring>
#include <exception>

#include "devices/cdrom/sector_ecc.h"
#include "mods/runtime/disc/disc_additions.h"
#include "mods/runtime/disc/disc_request.h"
#include "mods/runtime/runtime_mods.h"

namespace PSXZorvV4 {

namespace {

struct FileEntry {
    uint32_t lba = 0;
    uint32_t size = 0;
    bool directory = false;
    uint64_t record = 0;  // user-byte position of the directory record
};

// The reader for `path`: the session's cached one inside a session, else `own` opened on it.
PS1::ISOReader* mod_disc_read_reader(const std::string& path, PS1::ISOReader& own) {
    ModDiscReadSessionState& state = mod_disc_read_session_state();
    if (state.depth == 0) return own.Open(path) ? &own : nullptr;
    if (state.reader && state.path == path) return state.reader.get();
    state.reader.reset();
    state.path.clear();
    auto reader = std::make_unique<PS1::ISOReader>();
    if (!reader->Open(path)) return nullptr;
    state.reader = std::move(reader);
    state.path = path;
    return state.reader.get();
}

// The 2,048 user bytes of `lba` as the plan presents them; false when unreadable, not form 1 or
// after a failed guard.
bool read_effective_user_sector(PS1::ISOReader& reader, uint32_t lba, uint8_t* out) {
    if (const uint8_t* sector = extent_sector(lba)) {
        std::memcpy(out, sector + 8, 2048);
        patch_committed_disc_sector(lba, false, out, 2048);
    } else {
        uint8_t raw[2352];
        if (reader.ReadRawSector(lba, raw)) {
            const bool mode1 = raw[15] == 1;
            if (!mode1 && !(raw[15] == 2 && (raw[18] & 0x20) == 0)) return false;
            patch_committed_disc_sector(lba, true, raw, sizeof raw);
            std::memcpy(out, raw + (mode1 ? 16 : 24), 2048);
            if (mode1) patch_committed_disc_sector(lba, false, out, 2048);
        } else {
            if (!reader.ReadSector(lba, out)) return false;
            patch_committed_disc_sector(lba, false, out, 2048);
        }
    }
    return !runtime_mods().disc_overlay_disabled;
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<std::string> path_components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path + '/') {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += char(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return parts;
}

// Scans one directory for `name`; false on a malformed record, a read failure or no match.
bool find_in_directory(PS1::ISOReader& reader, FileEntry& entry, const std::string& name) {
    const uint32_t sectors = uint32_t((uint64_t(entry.size) + 2047) / 2048);
    uint8_t sector[2048];
    for (uint32_t s = 0; s < sectors; ++s) {
        if (!read_effective_user_sector(reader, entry.lba + s, sector)) return false;
        for (uint32_t at = 0; at < 2048;) {
            const uint8_t* rec = sector + at;
            const uint32_t length = rec[0];
            if (length == 0) break;
            if (length < 34 || at + length > 2048 || 33u + rec[32] > length) return false;
            std::string id(reinterpret_cast<const char*>(rec + 33), rec[32]);
            const bool special = id.size() == 1 && (id[0] == '\0' || id[0] == '\1');
            id = id.substr(0, id.find(';'));
            for (char& c : id) c = char(std::toupper(static_cast<unsigned char>(c)));
            if (!special && id == name) {
                entry.record = (uint64_t(entry.lba) + s) * 2048 + at;
                entry.lba = le32(rec + 2);
                entry.size = le32(rec + 10);
                entry.directory = (rec[25] & 0x02) != 0;
                return true;
            }
            at += length;
        }
    }
    return false;
}

bool find_effective_file(PS1::ISOReader& reader, const std::string& path, FileEntry& entry) {
    uint8_t pvd[2048];
    if (!read_effective_user_sector(reader, 16, pvd) || pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0)
        return false;
    entry = {le32(pvd + 158), le32(pvd + 166), true, 0};
    for (const std::string& name : path_components(path)) {
        if (!entry.directory || !find_in_directory(reader, entry, name)) return false;
    }
    return true;
}

void put_both_endian(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = uint8_t(value >> (8 * i));
        out[7 - i] = uint8_t(value >> (8 * i));
    }
}

// How opening the mounted disc and finding a file ended.
enum class FileRead { ok, no_disc, cannot_open, not_found };

FileRead open_and_find(const std::string& path, PS1::ISOReader& own, PS1::ISOReader*& reader, FileEntry& entry) {
    const std::string disc = mounted_disc_path();
    if (disc.empty()) return FileRead::no_disc;
    reader = mod_disc_read_reader(disc, own);
    if (reader == nullptr) return FileRead::cannot_open;
    if (!find_effective_file(*reader, path, entry) || entry.directory) return FileRead::not_found;
    return FileRead::ok;
}

}  // namespace

ModDiscReadSessionState& mod_disc_read_session_state() {
    thread_local ModDiscReadSessionState state;
    return state;
}

ModDiscReadSession::ModDiscReadSession() { ++mod_disc_read_session_state().depth; }

ModDiscReadSession::~ModDiscReadSession() {
    ModDiscReadSessionState& state = mod_disc_read_session_state();
    if (--state.depth > 0) return;
    state.depth = 0;
    state.reader.reset();
    state.path.clear();
}

bool mod_runtime_read_disc_file_sectors(const std::string& path, uint32_t max_bytes, std::vector<uint8_t>& out,
                                        uint32_t& lba, uint32_t& size, std::string* error) {
    out.clear();
    lba = 0;
    size = 0;
    const auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = path + ": " + reason;
        out.clear();
        return false;
    };
    try {
        PS1::ISOReader own;
        PS1::ISOReader* reader = nullptr;
        FileEntry entry;
        switch (open_and_find(path, own, reader, entry)) {
            case FileRead::no_disc: return fail("no disc mounted");
            case FileRead::cannot_open: return fail("cannot open disc");
            case FileRead::not_found: return fail("not found on the disc");
            case FileRead::ok: break;
        }
        lba = entry.lba;
        size = entry.size;
        if (entry.size == 0 || entry.size > kMaxDiscFileBytes || (max_bytes != 0 && entry.size > max_bytes))
            return fail("unsupported size " + std::to_string(entry.size));
        const uint32_t sectors = (entry.size + 2047) / 2048;
        out.resize(size_t(sectors) * 2048);
        for (uint32_t s = 0; s < sectors; ++s) {
            if (!read_effective_user_sector(*reader, entry.lba + s, out.data() + size_t(s) * 2048))
                return fail("unreadable sector " + std::to_string(entry.lba + s));
        }
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" {

int psx_mod_replace_disc_file(const char* path, const void* data, size_t size, uint32_t* start) {
    if (start != nullptr) *start = 0;
    RuntimeMods& mods = runtime_mods();
    if (!mods.activating || mods.current_plugin == nullptr || path == nullptr || *path == '\0' || start == nullptr ||
        data == nullptr || size < 1 || size > kMaxDiscFileBytes)
        return 0;
    PS1::ISOReader disc;
    FileEntry entry;
    if (!open_committed_disc(disc) || !find_effective_file(disc, path, entry) || entry.directory) return 0;
    uint32_t base = mods.base_sector_count;
    uint32_t first = 0;
    if (mods.disc_extents.empty()) {
        base = disc.GetSectorCount();
        if (base == 0) return 0;
        first = base;
    } else {
        first = mods.disc_extents.back().start_lba + mods.disc_extents.back().sector_count;
    }
    const uint32_t count = uint32_t((size + 2047) / 2048);
    if (uint64_t(first) + count > kDiscLbaLimit) return 0;
    // Bytes 2-17 of the record: extent and length, both-endian.
    const uint64_t patch_at = entry.record + 2;
    size_t same = mods.derived_disc_patches.size();
    for (size_t i = 0; i < mods.derived_disc_patches.size(); ++i) {
        const RuntimeMods::DerivedDiscPatch& patch = mods.derived_disc_patches[i];
        if (patch.offset >= patch_at + 16 || patch.offset + patch.bytes.size() <= patch_at) continue;
        if (patch.offset != patch_at || patch.bytes.size() != 16) return 0;
        same = i;
    }
    std::vector<uint8_t> sectors(size_t(count) * kExtentSectorBytes, 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t s = 0; s < count; ++s) {
        uint8_t* sector = sectors.data() + size_t(s) * kExtentSectorBytes;
        sector[2] = 0x08;
        sector[6] = 0x08;
        const size_t done = size_t(s) * 2048;
        std::memcpy(sector + 8, bytes + done, std::min<size_t>(2048, size - done));
        const uint32_t edc = cd_sector_edc(sector, 2056);
        for (int i = 0; i < 4; ++i) sector[2056 + i] = uint8_t(edc >> (8 * i));
    }
    RuntimeMods::DerivedDiscPatch patch;
    patch.offset = patch_at;
    patch.bytes.resize(16);
    put_both_endian(patch.bytes.data(), first);
    put_both_endian(patch.bytes.data() + 8, uint32_t(size));
    mods.replacement_sectors.reserve(mods.replacement_sectors.size() + 1);
    mods.disc_extents.reserve(mods.disc_extents.size() + 1);
    mods.derived_disc_patches.reserve(mods.derived_disc_patches.size() + 1);
    mods.replacement_sectors.push_back(std::move(sectors));
    mods.disc_extents.push_back({first, count, mods.replacement_sectors.back().data()});
    if (same < mods.derived_disc_patches.size()) {
        mods.derived_disc_patches[same] = std::move(patch);
    } else {
        mods.derived_disc_patches.push_back(std::move(patch));
    }
    mods.base_sector_count = base;
    *start = first;
    return 1;
}

int psx_mod_read_disc_file(const char* path, void* buffer, size_t size, size_t* out_size) {
    if (out_size != nullptr) *out_size = 0;
    if (path == nullptr || *path == '\0' || out_size == nullptr || (buffer == nullptr && size != 0)) return 0;
    PS1::ISOReader own;
    PS1::ISOReader* reader = nullptr;
    FileEntry entry;
    if (open_and_find(path, own, reader, entry) != FileRead::ok) return 0;
    if (entry.size == 0 || entry.size > kMaxDiscFileBytes) return 0;
    if (buffer == nullptr) {
        *out_size = entry.size;
        return 1;
    }
    if (size < entry.size) return 0;
    const uint32_t sectors = (entry.size + 2047) / 2048;
    const PsxModProgressFn progress = progress_hook();
    uint8_t sector[2048];
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (uint32_t s = 0; s < sectors; ++s) {
        if (progress != nullptr && s % 1024 == 0) progress();
        if (!read_effective_user_sector(*reader, entry.lba + s, sector)) return 0;
        const size_t done = size_t(s) * 2048;
        std::memcpy(out + done, sector, std::min<size_t>(2048, entry.size - done));
    }
    if (progress != nullptr) progress();
    *out_size = entry.size;
    return 1;
}

int psx_mod_disc_file_extent(const char* path, uint32_t* lba, uint32_t* size) {
    if (lba != nullptr) *lba = 0;
    if (size != nullptr) *size = 0;
    if (path == nullptr || *path == '\0' || lba == nullptr || size == nullptr) return 0;
    PS1::ISOReader own;
    PS1::ISOReader* reader = nullptr;
    FileEntry entry;
    if (open_and_find(path, own, reader, entry) != FileRead::ok) return 0;
    if (entry.size == 0 || entry.size > kMaxDiscFileBytes) return 0;
    *lba = entry.lba;
    *size = entry.size;
    return 1;
}

}  // extern "C"
