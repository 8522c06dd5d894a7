// Replay writer: composes the entries of one recording, writes them under a temporary name, reads
// the result back with the replay reader and only then links it to the target name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/bounded_file.h"
#include "runtime/sha256.h"
#include "state/replays/replay_file.h"

namespace {

constexpr uint32_t kRamBytes = 2u << 20;
constexpr const char* kExists = "the file already exists or cannot be created";

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void put64(std::vector<uint8_t>* out, uint64_t v) {
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

struct Entry {
    uint32_t tag;
    const void* payload;
    uint32_t length;
    const char* error;
};

uint64_t entry_size(uint32_t length) { return 8 + ((uint64_t(length) + 3) & ~uint64_t(3)); }

// The END checkpoint: frame, reserved, cycle, RAM SHA-256, FNV-1a 64 of each 4 KiB page.
std::vector<uint8_t> end_checkpoint(const ReplayRecording& r) {
    std::vector<uint8_t> out;
    out.reserve(sizeof(InputRouteCheckpoint));
    put32(&out, r.frames);
    put32(&out, 0);
    put64(&out, r.cycle);
    uint8_t sha[32];
    psx_sha256_compute(r.ram, kRamBytes, sha);
    out.insert(out.end(), sha, sha + 32);
    for (uint32_t page = 0; page < 512; ++page) {
        uint64_t h = 0xCBF29CE484222325ull;
        for (uint32_t i = 0; i < 4096; ++i) h = (h ^ r.ram[page * 4096 + i]) * 0x100000001B3ull;
        put64(&out, h);
    }
    return out;
}

bool name_ok(const char* name) {
    const size_t length = std::strlen(name);
    if (length < 1 || length > 96) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = uint8_t(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool write_records(FILE* file, const ReplayRecording& r) {
    for (uint32_t i = 0; i < r.frames; ++i) {
        const uint8_t* e = r.entries + 6 * size_t(i);
        const uint32_t frame = i + 1;
        const uint8_t rec[12] = {uint8_t(frame), uint8_t(frame >> 8), uint8_t(frame >> 16), uint8_t(frame >> 24),
                                 e[0], e[1], e[2], e[3], e[4], e[5], 0, 0};
        if (std::fwrite(rec, 1, sizeof rec, file) != sizeof rec) return false;
    }
    return true;
}

// The header, the entries and the records; null or the first failure.
const char* write_body(FILE* file, const ReplayRecording& r, const std::vector<Entry>& entries) {
    uint64_t extension = 0;
    for (const Entry& e : entries) extension += entry_size(e.length);
    std::vector<uint8_t> header{'P', 'S', 'X', 'R', 'T', 'I', '3', 0};
    put32(&header, 3);
    put32(&header, 12);
    put32(&header, r.frames);
    put32(&header, 0);
    put32(&header, uint32_t(extension));
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return "write header";
    for (const Entry& e : entries) {
        if (!input_route_v3_put_entry(file, e.tag, e.payload, e.length)) return e.error;
    }
    if (!write_records(file, r)) return "write record";
    if (std::fflush(file) != 0 || std::ferror(file) != 0) return "write error";
    return nullptr;
}

const char* read_back(const char* path, const ReplayRecording& r) {
    FILE* file = bounded_file_open(path, UINT64_MAX, nullptr);
    if (file == nullptr) return "cannot reopen the replay";
    std::unique_ptr<InputRouteV3Description> d(new (std::nothrow) InputRouteV3Description);
    std::unique_ptr<InputDualshockStep[]> steps(new (std::nothrow) InputDualshockStep[kInputRouteSteps]);
    std::unique_ptr<InputRouteMarker[]> markers(new (std::nothrow) InputRouteMarker[kInputRouteMarkers]);
    std::unique_ptr<InputRouteCheckpoint[]> checkpoints(
        new (std::nothrow) InputRouteCheckpoint[kInputRouteCheckpoints]);
    std::unique_ptr<ReplayFileInfo> info(new (std::nothrow) ReplayFileInfo);
    if (!d || !steps || !markers || !checkpoints || !info) {
        std::fclose(file);
        return "cannot reopen the replay";
    }
    const char* error =
        input_route_v3_read_ex(file, d.get(), steps.get(), markers.get(), checkpoints.get(), info.get());
    std::fclose(file);
    if (error != nullptr) return error;
    const bool same = d->frames == r.frames && info->anchor_length == (r.power_on ? 0 : r.anchor_size) &&
                      info->digest_count == r.digest_count && info->power_on == (r.power_on ? 1 : 0) &&
                      info->card_mask == (r.power_on ? r.card_mask : 0);
    return same ? nullptr : "the replay does not read back identically";
}

const char* compose_and_write(FILE* file, const ReplayRecording& r) {
    std::vector<uint8_t> checkpoint = end_checkpoint(r);
    std::vector<uint8_t> digests;
    if (r.digest_count > 0) {
        put32(&digests, r.digest_count);
        for (uint32_t i = 0; i < r.digest_count; ++i) {
            const ReplayStateDigest& s = r.digests[i];
            for (uint32_t v : {s.frame, s.core, s.audio_video, s.auxiliary, s.extension}) put32(&digests, v);
        }
    }
    char name[97];
    replay_file_compose_name(r.title, r.frames, r.frame_rate, r.start_time, name);
    if (r.frames < 1 || r.frames > kReplayMaxFrames) return "frame count";
    if (!name_ok(name)) return "replay name";

    const InputRouteIdentity& id = *r.identity;
    std::vector<uint8_t> disc{id.digest_kind, 0, 0, 0};
    disc.insert(disc.end(), id.digest, id.digest + 32);
    const uint8_t zero[4] = {};
    std::vector<uint8_t> cards;
    std::vector<uint8_t> thumbnail;
    if (r.power_on) {
        put32(&cards, r.card_mask);
        if (r.card_mask & 1) cards.insert(cards.end(), r.cards, r.cards + kReplayCardBytes);
        if (r.card_mask & 2) cards.insert(cards.end(), r.cards + kReplayCardBytes, r.cards + 2 * kReplayCardBytes);
    } else if (r.thumbnail != nullptr) {
        put32(&thumbnail, kReplayThumbWidth | kReplayThumbHeight << 16);
        for (uint32_t i = 0; i < kReplayThumbWidth * kReplayThumbHeight; ++i) put32(&thumbnail, r.thumbnail[i]);
    }
    const uint8_t marker[8] = {uint8_t(r.frames), uint8_t(r.frames >> 8), uint8_t(r.frames >> 16),
                               uint8_t(r.frames >> 24), 3, 0, 0, 0};
    auto text = [](uint32_t tag, const char* s, const char* error) {
        return Entry{tag, s, uint32_t(std::strlen(s)), error};
    };
    std::vector<Entry> entries{text(0x80000101, id.pin, "write identity"),
                               text(0x80000102, id.serial, "write identity"),
                               text(0x80000104, id.bios, "write identity"),
                               text(0x80000105, id.boot_mode, "write identity"),
                               Entry{0x80000103, disc.data(), uint32_t(disc.size()), "write identity"}};
    if (!r.power_on) entries.push_back(Entry{0x301, r.anchor, r.anchor_size, "write replay anchor"});
    if (r.power_on) {
        entries.push_back(Entry{0x306, zero, 4, "write replay power-on"});
        entries.push_back(Entry{0x307, cards.data(), uint32_t(cards.size()), "write replay cards"});
        if (r.product != nullptr && r.product[0] != '\0') {
            entries.push_back(text(0x80000308, r.product, "write replay product"));
        }
    }
    if (r.settings != nullptr && r.settings[0] != '\0') {
        entries.push_back(text(0x302, r.settings, "write replay settings"));
    }
    if (!digests.empty()) {
        entries.push_back(Entry{0x303, digests.data(), uint32_t(digests.size()), "write replay digests"});
    }
    if (!thumbnail.empty()) {
        entries.push_back(Entry{0x80000304, thumbnail.data(), uint32_t(thumbnail.size()), "write replay thumbnail"});
    }
    entries.push_back(text(0x80000305, name, "write replay name"));
    entries.push_back(Entry{0x80000110, marker, 8, "write marker"});
    entries.push_back(Entry{0x80000111, checkpoint.data(), uint32_t(checkpoint.size()), "write checkpoint"});
    return write_body(file, r, entries);
}

}  // namespace

extern "C" int input_route_v3_put_entry(FILE* file, uint32_t tag, const void* payload, uint32_t length) {
    const uint8_t head[8] = {uint8_t(tag),    uint8_t(tag >> 8),    uint8_t(tag >> 16),    uint8_t(tag >> 24),
                             uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    if (std::fwrite(head, 1, 8, file) != 8) return 0;
    if (length > 0 && std::fwrite(payload, 1, length, file) != length) return 0;
    const uint8_t pad[3] = {};
    const size_t padding = (4 - length % 4) % 4;
    return std::fwrite(pad, 1, padding, file) == padding ? 1 : 0;
}

void replay_file_compose_name(const char* title, uint32_t frames, double frame_rate, time_t start, char out[97]) {
    const double rate = frame_rate < 1.0 ? 60.0 : frame_rate;
    const uint32_t seconds = uint32_t(double(frames) / rate);
    char when[32] = {};
    struct tm local = {};
    if (localtime_r(&start, &local) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, " \xC2\xB7 %u:%02u \xC2\xB7 %s", seconds / 60, seconds % 60, when);
    const char* base = title != nullptr && title[0] != '\0' ? title : "Replay";
    const size_t suffix_length = std::strlen(suffix);
    size_t cut = std::strlen(base);
    if (cut + suffix_length > 96) {
        cut = suffix_length >= 96 ? 0 : 96 - suffix_length;
        while (cut > 0 && (uint8_t(base[cut]) & 0xC0) == 0x80) --cut;
    }
    std::memcpy(out, base, cut);
    std::memcpy(out + cut, suffix, std::min<size_t>(suffix_length, 96 - cut));
    out[cut + std::min<size_t>(suffix_length, 96 - cut)] = '\0';
}

const char* replay_file_write(const char* path, const ReplayRecording& r) {
    struct stat st;
    if (path == nullptr || path[0] == '\0' || ::lstat(path, &st) == 0) return kExists;
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return kExists;
    ::fchmod(fd, 0644);
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temp.c_str());
        return kExists;
    }
    const char* error = nullptr;
    try {
        error = compose_and_write(file, r);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    if (std::fclose(file) != 0 && error == nullptr) error = "close error";
    if (error == nullptr) error = read_back(temp.c_str(), r);
    // link() refuses an existing name: a file that appeared meanwhile is never replaced.
    if (error == nullptr && ::link(temp.c_str(), path) != 0) error = kExists;
    ::unlink(temp.c_str());
    return error;
}
