// Disc asset digests and the cache of file digests ("size, time, fingerprint, SHA-256, path" lines).
#include "state/savestates/disc_digest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/bounded_file.h"
#include "runtime/path_trust.h"
#include "runtime/sha256.h"

namespace {

constexpr size_t kBlock = 1u << 20;
constexpr size_t kMaxCue = 1u << 20;
constexpr size_t kEdge = 65536;
constexpr size_t kMaxCachePath = 1023;
constexpr size_t kMaxName = 4095;
// The digest cache holds one short line per disc file hashed; a larger file is not the program's.
constexpr uint64_t kMaxCacheBytes = uint64_t(16) << 20;

constexpr const char* kCueLineError = "cue FILE line is not a quoted BINARY track";

std::string s_cache_path;
// Written by the emulation thread, read between blocks by the hashing thread.
std::atomic<int> s_cancel{0};

typedef int (*FileHash)(const char*, uint8_t*);

bool ends_with_cue(const std::string& path) {
    if (path.size() < 4) return false;
    const std::string tail = path.substr(path.size() - 4);
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'c' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'u' &&
           std::tolower(static_cast<unsigned char>(tail[3])) == 'e';
}

bool read_cue(const std::string& path, std::string* text) {
    return bounded_file_read_text(path, kMaxCue, text, nullptr);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool word_is(const std::string& line, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    if (line.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::toupper(static_cast<unsigned char>(line[at + i])) != word[i]) return false;
    }
    return true;
}

// -1 not a track line, 0 a valid track line with `name` set, 1 a malformed FILE line.
int parse_cue_line(const std::string& line, std::string* name) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (!word_is(line, i, "FILE")) return -1;
    i += 4;
    if (i < line.size() && is_word(line[i])) return -1;
    if (i < line.size() && !is_blank(line[i])) return 1;
    const size_t blanks = i;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == blanks || i == line.size() || line[i] != '"') return 1;
    const size_t close = line.find('"', i + 1);
    if (close == std::string::npos || close == i + 1 || close - i - 1 > kMaxName) return 1;
    *name = line.substr(i + 1, close - i - 1);
    i = close + 1;
    const size_t gap = i;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == gap || !word_is(line, i, "BINARY")) return 1;
    i += 6;
    while (i < line.size() && is_blank(line[i])) ++i;
    return i == line.size() ? 0 : 1;
}

const char* cue_composite(const std::string& path, uint8_t digest[32], FileHash hash) {
    uint8_t own[32];
    if (!hash(path.c_str(), own)) return "cannot read the disc image";
    std::string text;
    if (!read_cue(path, &text)) return "cannot read the cue sheet";
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    char hex[65];
    psx_sha256_hex(own, hex);
    psx_sha256_update(&ctx, hex, 64);
    int tracks = 0;
    while (at <= text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string name;
        const int kind = parse_cue_line(text.substr(at, end - at), &name);
        if (kind == 1) return kCueLineError;
        if (kind == 0) {
            const std::string track = folder + name;
            if (track.size() > kMaxName) return "cue track path too long";
            uint8_t track_digest[32];
            if (!hash(track.c_str(), track_digest)) return "cannot read a cue track";
            psx_sha256_hex(track_digest, hex);
            psx_sha256_update(&ctx, "\n", 1);
            psx_sha256_update(&ctx, hex, 64);
            ++tracks;
        }
        at = end + 1;
    }
    if (tracks == 0) return "cue sheet has no tracks";
    psx_sha256_final(&ctx, digest);
    return nullptr;
}

// First 8 bytes of the SHA-256 over the first and (for longer files) the last 64 KiB.
bool fast_fingerprint(const char* path, uint64_t size, uint64_t* out) {
    FILE* f = bounded_file_open(path, UINT64_MAX, nullptr);
    if (f == nullptr) return false;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kEdge]);
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    const size_t head = size < kEdge ? size_t(size) : kEdge;
    bool ok = std::fread(buffer.get(), 1, head, f) == head;
    psx_sha256_update(&ctx, buffer.get(), head);
    if (ok && size > kEdge) {
        ok = fseeko(f, off_t(size - kEdge), SEEK_SET) == 0 && std::fread(buffer.get(), 1, kEdge, f) == kEdge;
        psx_sha256_update(&ctx, buffer.get(), kEdge);
    }
    std::fclose(f);
    if (!ok) return false;
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    *out = 0;
    for (int i = 0; i < 8; ++i) *out = *out << 8 | digest[i];
    return true;
}

bool parse_lower_hex(const char* text, size_t length, uint64_t* value) {
    *value = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        if (length <= 16) *value = *value << 4 | uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return true;
}

bool parse_decimal(const char* text, size_t length, unsigned long long* value) {
    if (length == 0) return false;
    *value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + unsigned(text[i] - '0');
    }
    return true;
}

// The digest of a matching cache line.
bool cache_line_matches(const char* line, uint64_t size, long long mtime, uint64_t fingerprint, const char* path,
                        uint8_t digest[32]) {
    const char* fields[4];
    size_t lengths[4];
    const char* at = line;
    for (int i = 0; i < 4; ++i) {
        const char* tab = std::strchr(at, '\t');
        if (tab == nullptr) return false;
        fields[i] = at;
        lengths[i] = size_t(tab - at);
        at = tab + 1;
    }
    unsigned long long file_size = 0, file_time = 0;
    uint64_t print = 0, unused = 0;
    if (!parse_decimal(fields[0], lengths[0], &file_size) || !parse_decimal(fields[1], lengths[1], &file_time)) {
        return false;
    }
    if (lengths[2] < 1 || lengths[2] > 16 || !parse_lower_hex(fields[2], lengths[2], &print)) return false;
    if (lengths[3] < 1 || lengths[3] > 64 || !parse_lower_hex(fields[3], lengths[3], &unused)) return false;
    if (file_size != size || (long long)file_time != mtime || print != fingerprint || lengths[3] != 64) return false;
    if (std::strcmp(at, path) != 0) return false;
    for (int i = 0; i < 32; ++i) {
        uint64_t byte = 0;
        parse_lower_hex(fields[3] + 2 * i, 2, &byte);
        digest[i] = uint8_t(byte);
    }
    return true;
}

// The digest cache opened for adding a line, when it is a regular file or can be made one. Opening
// never waits: a FIFO under its name, which has no reader, gets nothing.
FILE* open_cache_for_append() {
    return path_create_file(s_cache_path.c_str(), "a");
}

}  // namespace

extern "C" int sha256_file(const char* path, uint8_t digest[32]) {
    // Regular files only: a FIFO would hold the caller, a device such as /dev/zero never ends.
    FILE* f = bounded_file_open(path, UINT64_MAX, nullptr);
    if (f == nullptr) return 0;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlock]);
    if (!block) {
        std::fclose(f);
        return 0;
    }
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    bool cancelled = false;
    for (;;) {
        if (s_cancel.load() != 0) {
            cancelled = true;
            break;
        }
        const size_t n = std::fread(block.get(), 1, kBlock, f);
        if (n == 0) break;
        psx_sha256_update(&ctx, block.get(), n);
    }
    const bool read_ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !read_ok || cancelled || s_cancel.load() != 0) return 0;
    psx_sha256_final(&ctx, digest);
    return 1;
}

extern "C" void disc_digest_cache_set_path(const char* path) {
    s_cache_path = path ? std::string(path).substr(0, kMaxCachePath) : std::string();
}

extern "C" void disc_digest_cache_cancel(int flag) { s_cancel.store(flag != 0 ? 1 : 0); }

extern "C" int disc_digest_full_sha256(const char* path, uint8_t digest[32]) {
    if (path == nullptr || path[0] == '\0') return 0;
    return sha256_file(path, digest);
}

extern "C" int disc_digest_cache_sha256(const char* path, uint8_t digest[32]) {
    if (path == nullptr || path[0] == '\0') return 0;
    if (s_cache_path.empty()) return sha256_file(path, digest);
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    const uint64_t size = uint64_t(st.st_size);
    const long long mtime = (long long)st.st_mtime;
    uint64_t fingerprint = 0;
    if (!fast_fingerprint(path, size, &fingerprint)) return 0;
    bool found = false;
    std::string reason;
    if (FILE* cache = bounded_file_open(s_cache_path.c_str(), kMaxCacheBytes, &reason)) {
        char line[1152];
        while (std::fgets(line, sizeof line, cache) != nullptr) {
            size_t n = std::strlen(line);
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
            uint8_t candidate[32];
            if (cache_line_matches(line, size, mtime, fingerprint, path, candidate)) {
                std::memcpy(digest, candidate, 32);
                found = true;
            }
        }
        std::fclose(cache);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        std::fprintf(stderr, "psxzorv: disc digest cache %s ignored: %s\n", s_cache_path.c_str(), reason.c_str());
        return sha256_file(path, digest);
    }
    if (found) return 1;
    if (!sha256_file(path, digest)) return 0;
    if (FILE* cache = open_cache_for_append()) {
        char hex[65];
        psx_sha256_hex(digest, hex);
        std::fprintf(cache, "%llu\t%lld\t%016llx\t%s\t%s\n", (unsigned long long)size, mtime,
                     (unsigned long long)fingerprint, hex, path);
        std::fclose(cache);
    }
    return 1;
}

extern "C" const char* disc_digest_path(const char* path, uint8_t* kind, uint8_t digest[32], int allow_cached) {
    if (path == nullptr || path[0] == '\0') return "no disc is mounted";
    const FileHash hash = allow_cached ? disc_digest_cache_sha256 : disc_digest_full_sha256;
    const std::string p(path);
    if (!ends_with_cue(p)) {
        if (!hash(path, digest)) return "cannot read the disc image";
        *kind = 2;
        return nullptr;
    }
    if (const char* error = cue_composite(p, digest, hash)) return error;
    *kind = 1;
    return nullptr;
}
