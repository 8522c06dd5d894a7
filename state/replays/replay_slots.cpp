// Replay slot files: paths beside the savestate slots, lookup, deletion and renaming.
#include "state/replays/replay_slots.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/bounded_file.h"
#include "state/replays/replay_session.h"
#include "state/savestates/savestate_slots.h"

namespace {

constexpr int kSlots = 12;
constexpr size_t kPathMax = 1024;
constexpr uint32_t kTagName = 0x80000305;
constexpr uint32_t kMaxExtension = 16u << 20;

bool name_ok(const char* name) {
    const size_t length = name == nullptr ? 0 : std::strlen(name);
    if (length < 1 || length > 96) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = uint8_t(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

uint32_t padded(uint32_t length) { return (length + 3) & ~3u; }

bool copy_bytes(FILE* from, FILE* to, uint64_t count) {
    std::vector<uint8_t> block(64 * 1024);
    while (count > 0) {
        const size_t n = size_t(count < block.size() ? count : block.size());
        if (std::fread(block.data(), 1, n, from) != n || std::fwrite(block.data(), 1, n, to) != n) return false;
        count -= n;
    }
    return true;
}

bool copy_to_end(FILE* from, FILE* to) {
    std::vector<uint8_t> block(64 * 1024);
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), from)) > 0) {
        if (std::fwrite(block.data(), 1, n, to) != n) return false;
    }
    return std::ferror(from) == 0;
}

const char* read_replay(const char* path, ReplayFileInfo* info) {
    FILE* file = bounded_file_open(path, UINT64_MAX, nullptr);
    if (file == nullptr) return "cannot open the file";
    std::unique_ptr<InputRouteV3Description> d(new (std::nothrow) InputRouteV3Description);
    std::unique_ptr<InputDualshockStep[]> steps(new (std::nothrow) InputDualshockStep[kInputRouteSteps]);
    std::unique_ptr<InputRouteMarker[]> markers(new (std::nothrow) InputRouteMarker[kInputRouteMarkers]);
    std::unique_ptr<InputRouteCheckpoint[]> checkpoints(
        new (std::nothrow) InputRouteCheckpoint[kInputRouteCheckpoints]);
    const char* error = "out of memory";
    if (d && steps && markers && checkpoints) {
        error = input_route_v3_read_ex(file, d.get(), steps.get(), markers.get(), checkpoints.get(), info);
    }
    std::fclose(file);
    return error;
}

// Header with the new extension size, every entry but the names, the new name, then the records.
bool write_renamed(FILE* in, FILE* out, const char* name) {
    uint8_t h[28];
    if (std::fread(h, 1, sizeof h, in) != sizeof h) return false;
    const uint32_t old_size = route_u32_at(h + 24);
    const long area = std::ftell(in);
    uint64_t size = old_size;
    for (uint32_t at = 0; at < old_size;) {
        uint8_t e[8];
        if (std::fread(e, 1, 8, in) != 8) return false;
        const uint32_t length = padded(route_u32_at(e + 4));
        if (route_u32_at(e) == kTagName) size -= 8 + length;
        if (std::fseek(in, long(length), SEEK_CUR) != 0) return false;
        at += 8 + length;
    }
    const uint32_t name_length = uint32_t(std::strlen(name));
    size += 8 + padded(name_length);
    if (size > kMaxExtension || std::fseek(in, area, SEEK_SET) != 0) return false;
    for (int i = 0; i < 4; ++i) h[24 + i] = uint8_t(size >> (8 * i));
    if (std::fwrite(h, 1, sizeof h, out) != sizeof h) return false;
    for (uint32_t at = 0; at < old_size;) {
        uint8_t e[8];
        if (std::fread(e, 1, 8, in) != 8) return false;
        const uint32_t length = padded(route_u32_at(e + 4));
        at += 8 + length;
        if (route_u32_at(e) == kTagName) {
            if (std::fseek(in, long(length), SEEK_CUR) != 0) return false;
            continue;
        }
        if (std::fwrite(e, 1, 8, out) != 8 || !copy_bytes(in, out, length)) return false;
    }
    return input_route_v3_put_entry(out, kTagName, name, name_length) == 1 && copy_to_end(in, out);
}

std::string numbered_slot_file(const char* folder, const char* base, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "_slot%02d.psxrpl", number);
    return std::string(folder) + "/" + base + name;
}

// Earlier builds numbered the slot files from 00 where the menu and the launcher count from 01: a
// folder that still holds a "_slot00" file has its files renamed up by one, from the last down, so
// that each replay keeps the number the menu showed for it. A name that is taken is left alone.
void adopt_zero_based_slots(const char* folder, const char* base) {
    if (access(numbered_slot_file(folder, base, 0).c_str(), F_OK) != 0) return;
    for (int number = kSlots - 1; number >= 0; --number) {
        const std::string from = numbered_slot_file(folder, base, number);
        const std::string to = numbered_slot_file(folder, base, number + 1);
        renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    }
}

}  // namespace

extern "C" int replay_host_slot_base(char* folder, size_t folder_size, char* base, size_t base_size) {
    char slot0[600];
    if (!savestate_slot_path(0, slot0, sizeof slot0)) return 0;
    const std::string path = slot0;
    const size_t cut = path.find_last_of("/\\");
    const std::string dir = cut == std::string::npos ? "." : path.substr(0, cut);
    const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t slot = file.rfind("_slot");
    if (file.rfind("state_", 0) != 0 || slot == std::string::npos || slot < 6) return 0;
    const std::string stem = "replay_" + file.substr(6, slot - 6);
    if (dir.size() >= folder_size || stem.size() >= base_size) return 0;
    std::memcpy(folder, dir.c_str(), dir.size() + 1);
    std::memcpy(base, stem.c_str(), stem.size() + 1);
    return 1;
}

extern "C" int replay_session_slot_path(int slot, char* buffer, size_t size) {
    char folder[kPathMax], base[kPathMax];
    if (slot < 0 || slot >= kSlots || !replay_host_slot_base(folder, sizeof folder, base, sizeof base)) return 0;
    adopt_zero_based_slots(folder, base);
    const int n = std::snprintf(buffer, size, "%s/%s_slot%02d.psxrpl", folder, base, slot + 1);
    return n > 0 && size_t(n) < size && size_t(n) < kPathMax ? 1 : 0;
}

extern "C" int replay_session_slot_exists(int slot) {
    char path[kPathMax];
    if (!replay_session_slot_path(slot, path, sizeof path)) return 0;
    FILE* file = bounded_file_open(path, UINT64_MAX, nullptr);
    if (file == nullptr) return 0;
    std::fclose(file);
    return 1;
}

extern "C" int replay_session_next_free_slot(void) {
    char path[kPathMax];
    if (!replay_session_slot_path(0, path, sizeof path)) return 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!replay_session_slot_exists(slot)) return slot;
    }
    return -1;
}

extern "C" int replay_session_delete_slot(int slot) {
    char path[kPathMax];
    return replay_session_slot_path(slot, path, sizeof path) && std::remove(path) == 0 ? 1 : 0;
}

extern "C" int read_slot_replay(int slot, ReplayFileInfo* info, char* path) {
    if (!replay_session_slot_path(slot, path, kPathMax)) return 0;
    return read_replay(path, info) == nullptr ? 1 : 0;
}

extern "C" int replay_session_slot_info(int slot, char* name, size_t name_size, uint32_t* thumbnail) {
    std::unique_ptr<ReplayFileInfo> info(new (std::nothrow) ReplayFileInfo);
    char path[kPathMax];
    if (!info || !read_slot_replay(slot, info.get(), path)) return 0;
    if (name != nullptr && name_size > 0) std::snprintf(name, name_size, "%s", info->name);
    if (thumbnail == nullptr || info->thumbnail_width != kReplayThumbWidth ||
        info->thumbnail_height != kReplayThumbHeight) {
        return 1;
    }
    FILE* file = bounded_file_open(path, UINT64_MAX, nullptr);
    if (file == nullptr) return 1;
    std::vector<uint8_t> bytes(4 * kReplayThumbWidth * kReplayThumbHeight);
    const bool read = std::fseek(file, long(info->thumbnail_offset), SEEK_SET) == 0 &&
                      std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (read) {
        for (size_t i = 0; i < bytes.size() / 4; ++i) thumbnail[i] = route_u32_at(&bytes[4 * i]);
    }
    return 1;
}

extern "C" int replay_session_rename_slot(int slot, const char* name) {
    if (replay_session_state() != 0 || !name_ok(name)) return 0;
    std::unique_ptr<ReplayFileInfo> info(new (std::nothrow) ReplayFileInfo);
    char path[kPathMax];
    if (!info || !read_slot_replay(slot, info.get(), path)) return 0;
    const std::string copy = std::string(path) + ".rename";
    FILE* in = bounded_file_open(path, UINT64_MAX, nullptr);
    if (in == nullptr) return 0;
    ::unlink(copy.c_str());
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    FILE* out = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (out == nullptr) {
        if (fd >= 0) ::close(fd);
        std::fclose(in);
        ::unlink(copy.c_str());
        return 0;
    }
    bool ok = write_renamed(in, out, name);
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    ok = ok && read_replay(copy.c_str(), info.get()) == nullptr && std::strcmp(info->name, name) == 0;
    ok = ok && std::rename(copy.c_str(), path) == 0;
    if (!ok) ::unlink(copy.c_str());
    return ok ? 1 : 0;
}

extern "C" int replay_session_partial_path(const char* path, char* buffer, size_t size) {
    if (path == nullptr || path[0] == '\0') return 0;
    std::string stem = path;
    const std::string suffix = ".psxrpl";
    if (stem.size() >= suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0) {
        stem.resize(stem.size() - suffix.size());
    }
    stem += ".partial.psxrpl";
    if (stem.size() >= size || stem.size() >= kPathMax) return 0;
    std::memcpy(buffer, stem.c_str(), stem.size() + 1);
    return 1;
}
