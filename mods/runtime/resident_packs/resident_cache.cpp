// Resident pack cache files: where they live, their little-endian layout, the checks a file passes
// before its pack is used, the write under a temporary name and the pruning of old files.
#include "mods/runtime/resident_packs/resident_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "mods/runtime/disc/disc_files.h"
#include "runtime/env_switch.h"
#include "runtime/path_trust.h"
#include "runtime/sha256.h"

namespace PSXZorvV4 {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'P', 'S', 'X', 'R', 'E', 'S', '0', '1'};
constexpr uint32_t kVersion = 1;
constexpr uint64_t kHeaderBytes = 64;
constexpr uint64_t kFileRecord = 20;
constexpr uint64_t kDerivedRecord = 28;
constexpr uint64_t kBlobRecord = 48;

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void put64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

void hash_text(PsxSha256Context& ctx, const std::string& text) {
    psx_sha256_update(&ctx, text.c_str(), text.size() + 1);  // with its NUL
}

// Whether `value` names an absolute folder: an empty or relative one would put the cache under
// whatever folder the process runs in, so it names none.
bool absolute_folder(const char* value) { return fs::path(value).is_absolute(); }

// The base folder of the per-user cache; empty when the environment names none.
std::string cache_base() {
    // A set XDG_CACHE_HOME decides alone, even when empty.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME")) return absolute_folder(xdg) ? xdg : "";
    const char* home = std::getenv("HOME");
    if (home == nullptr || !absolute_folder(home)) return {};
    return (fs::path(home) / ".cache").string();
}

bool read_exact(std::FILE* file, void* out, size_t size) { return std::fread(out, 1, size, file) == size; }

// Whether the SHA-256 of the `size` bytes at `data` is the stored `digest`.
bool digest_matches(const uint8_t* data, uint64_t size, const uint8_t* digest) {
    uint8_t actual[32];
    psx_sha256_compute(data, size, actual);
    return std::memcmp(actual, digest, 32) == 0;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Whether `name` is a cache file of exactly `format`: format, "-", 32 lowercase hex digits, ".pack".
bool cache_file_of_format(const std::string& name, const std::string& format) {
    const size_t length = format.size() + 1 + 32 + 5;
    if (name.size() != length || name.compare(0, format.size(), format) != 0 || name[format.size()] != '-' ||
        name.compare(length - 5, 5, ".pack") != 0)
        return false;
    for (size_t i = format.size() + 1; i < length - 5; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

ResidentDigest resident_cache_key(const PSXResidentSpec& spec, const std::string& fingerprint) {
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    hash_text(ctx, "PSXRES01");
    hash_text(ctx, fingerprint);
    hash_text(ctx, spec.title);
    hash_text(ctx, spec.format);
    hash_text(ctx, std::to_string(spec.require_stock) + "/" + std::to_string(spec.max_file_bytes));
    for (uint32_t i = 0; i < spec.file_count; ++i) {
        const PSXResidentFileSpec& file = spec.files[i];
        hash_text(ctx, file.path);
        hash_text(ctx, std::to_string(file.expected_size));
        hash_text(ctx, file.stock_sha256 != nullptr ? file.stock_sha256 : "");
    }
    ResidentDigest key;
    psx_sha256_final(&ctx, key.data());
    return key;
}

fs::path resident_cache_path(const PSXResidentSpec& spec, const ResidentDigest& key) {
    fs::path folder;
    if (const char* own = env_switch_value("PSX_RESIDENT_CACHE")) {
        if (!absolute_folder(own)) throw std::runtime_error("no cache directory");
        folder = fs::path(own) / spec.title;
    } else {
        const std::string base = cache_base();
        if (base.empty()) throw std::runtime_error("no cache directory");
        folder = fs::path(base) / spec.title / "seamless";
    }
    char hex[65];
    psx_sha256_hex(key.data(), hex);
    return folder / (std::string(spec.format) + "-" + std::string(hex, 32) + ".pack");
}

ResidentCacheLoad resident_cache_load(const fs::path& path, const PSXResidentSpec& spec, const ResidentDigest& key,
                                      std::unique_ptr<PSXResidentPack>& out) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return ResidentCacheLoad::missing;
    const uint64_t file_size = fs::file_size(path, ec);
    if (ec || file_size < kHeaderBytes || file_size > kResidentPackLimit) return ResidentCacheLoad::rejected;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return ResidentCacheLoad::rejected;

    std::vector<uint8_t> head(kHeaderBytes);
    if (!read_exact(file.get(), head.data(), head.size())) return ResidentCacheLoad::rejected;
    const uint32_t files = get32(&head[12]);
    const uint32_t derived = get32(&head[16]);
    const uint32_t blobs = get32(&head[20]);
    const uint64_t data_length = get64(&head[56]);
    if (std::memcmp(head.data(), kMagic, 8) != 0 || get32(&head[8]) != kVersion || files != spec.file_count ||
        std::memcmp(&head[24], key.data(), key.size()) != 0)
        return ResidentCacheLoad::rejected;
    const uint64_t tables = kFileRecord * files + kDerivedRecord * derived + kBlobRecord * blobs;
    if (file_size < kHeaderBytes + 32 + tables || file_size - (kHeaderBytes + 32 + tables) != data_length)
        return ResidentCacheLoad::rejected;

    head.resize(kHeaderBytes + tables + 32);
    if (!read_exact(file.get(), head.data() + kHeaderBytes, tables + 32)) return ResidentCacheLoad::rejected;
    if (!digest_matches(head.data(), kHeaderBytes + tables, head.data() + kHeaderBytes + tables))
        return ResidentCacheLoad::rejected;

    auto pack = std::make_unique<PSXResidentPack>();
    const uint8_t* at = head.data() + kHeaderBytes;
    pack->files.resize(files);
    for (ResidentFile& f : pack->files) {
        f = {get32(at), get32(at + 4), get32(at + 8), get32(at + 12), get32(at + 16)};
        at += kFileRecord;
    }
    pack->derived.resize(derived);
    for (ResidentDerivedBlob& d : pack->derived) {
        d.file = get32(at);
        d.tag = get32(at + 4);
        std::memcpy(d.meta.data(), at + 8, 16);
        d.blob = get32(at + 24);
        at += kDerivedRecord;
    }
    pack->blobs.resize(blobs);
    for (ResidentBlob& b : pack->blobs) {
        b.offset = get64(at);
        b.length = get32(at + 8);
        std::memcpy(b.sha256.data(), at + 16, 32);
        at += kBlobRecord;
        if (b.offset > data_length || b.length > data_length - b.offset) return ResidentCacheLoad::rejected;
    }
    for (const ResidentFile& f : pack->files) {
        if (f.blob >= blobs || pack->blobs[f.blob].length != f.stored || f.stored % 2048 != 0 || f.size > f.stored ||
            f.stored - f.size > 2047)
            return ResidentCacheLoad::rejected;
    }
    for (const ResidentDerivedBlob& d : pack->derived) {
        if (d.blob >= blobs || d.file >= files) return ResidentCacheLoad::rejected;
    }

    pack->data.resize(data_length);
    if (!read_exact(file.get(), pack->data.data(), data_length)) return ResidentCacheLoad::rejected;
    for (const ResidentBlob& b : pack->blobs) {
        if (!digest_matches(pack->data.data() + b.offset, b.length, b.sha256.data())) return ResidentCacheLoad::rejected;
    }
    resident_build_lba_index(*pack);
    // The disc must still place every file where the pack says (a moved file makes it stale).
    for (uint32_t i = 0; i < files; ++i) {
        uint32_t lba = 0, size = 0;
        if (!psx_mod_disc_file_extent(spec.files[i].path, &lba, &size) || lba != pack->files[i].lba ||
            size != pack->files[i].size)
            return ResidentCacheLoad::rejected;
    }
    out = std::move(pack);
    return ResidentCacheLoad::loaded;
}

void resident_cache_write(const fs::path& path, const ResidentDigest& key, const PSXResidentPack& pack) {
    fs::create_directories(path.parent_path());
    const fs::path temp = path.string() + "." + std::to_string(getpid()) + ".tmp";

    std::vector<uint8_t> head(kMagic, kMagic + 8);
    put32(head, kVersion);
    put32(head, uint32_t(pack.files.size()));
    put32(head, uint32_t(pack.derived.size()));
    put32(head, uint32_t(pack.blobs.size()));
    head.insert(head.end(), key.begin(), key.end());
    put64(head, resident_data_length(pack));
    for (const ResidentFile& f : pack.files) {
        for (uint32_t v : {f.lba, f.size, f.stored, f.stock, f.blob}) put32(head, v);
    }
    for (const ResidentDerivedBlob& d : pack.derived) {
        put32(head, d.file);
        put32(head, d.tag);
        head.insert(head.end(), d.meta.begin(), d.meta.end());
        put32(head, d.blob);
    }
    for (const ResidentBlob& b : pack.blobs) {
        put64(head, b.offset);
        put32(head, b.length);
        put32(head, 0);
        head.insert(head.end(), b.sha256.begin(), b.sha256.end());
    }
    uint8_t digest[32];
    psx_sha256_compute(head.data(), head.size(), digest);
    head.insert(head.end(), digest, digest + 32);

    std::FILE* file = path_create_file(temp.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(head.data(), 1, head.size(), file) == head.size();
    if (ok && pack.kept_apart) {
        static const uint8_t zeros[16] = {};
        uint64_t written = 0;
        for (size_t i = 0; ok && i < pack.blobs.size(); ++i) {
            const ResidentBlob& b = pack.blobs[i];
            const size_t gap = size_t(b.offset - written);
            ok = std::fwrite(zeros, 1, gap, file) == gap &&
                 std::fwrite(pack.blob_buffers[i].data(), 1, b.length, file) == b.length;
            written = b.offset + b.length;
        }
    } else if (ok) {
        ok = std::fwrite(pack.data.data(), 1, pack.data.size(), file) == pack.data.size();
    }
    if (file != nullptr && std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw std::runtime_error("cannot write " + temp.string());
    }
    try {
        fs::rename(temp, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

void resident_cache_prune(const fs::path& path, const std::string& format, uint32_t keep) {
    if (keep == 0) keep = 3;
    std::vector<std::pair<fs::file_time_type, fs::path>> older;
    std::error_code ec;
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        // Only this format's own names: format "a" must not take the files of format "a-b".
        if (entry.filename() == path.filename() || !cache_file_of_format(entry.filename().string(), format)) continue;
        std::error_code time_error;
        const fs::file_time_type time = fs::last_write_time(entry, time_error);
        if (!time_error) older.emplace_back(time, entry);
    }
    if (older.size() <= keep) return;
    std::sort(older.begin(), older.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = keep; i < older.size(); ++i) fs::remove(older[i].second, ec);
}

}  // namespace PSXZorvV4
