// Resident pack registry: preparing a pack of (title, format) from its cache file or the effective
// disc, keeping replaced packs readable until the session ends, and the registry's status text.
#include "mods/runtime/resident_packs/resident_packs.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#include "mods/runtime/disc/disc_files.h"
#include "mods/runtime/mod_counters.h"
#include "mods/package_store/selection/plan_fingerprint.h"
#include "mods/runtime/resident_packs/resident_cache.h"
#include "mods/runtime/resident_packs/resident_pack_model.h"
#include "runtime/sha256.h"

namespace PSXZorvV4 {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMinSpecSize = 72;

struct Record {
    std::string title;
    std::string format;
    std::string state;
    std::string error;
    std::string path;
    std::unique_ptr<PSXResidentPack> pack;
    double ms = 0;
};

// In order of first preparation; a deque keeps a record in place while a derive callback
// prepares another pack.
std::deque<Record> s_records;
// Packs replaced by a later preparation: plugins may still hold their handles this session.
std::vector<std::unique_ptr<PSXResidentPack>> s_retired;

bool title_valid(const char* title) {
    return title != nullptr && *title != '\0' && std::strpbrk(title, ".:/\\") == nullptr;
}

bool format_valid(const char* format) {
    if (format == nullptr || *format == '\0') return false;
    for (const char* c = format; *c != '\0'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '.' && *c != '_') return false;
    }
    return true;
}

bool spec_valid(const PSXResidentSpec* spec) {
    if (spec == nullptr || spec->struct_size < kMinSpecSize || !title_valid(spec->title) ||
        !format_valid(spec->format) || spec->files == nullptr || spec->file_count == 0 || spec->require_stock > 1)
        return false;
    for (uint32_t i = 0; i < spec->file_count; ++i) {
        const PSXResidentFileSpec& file = spec->files[i];
        if (file.path == nullptr || *file.path == '\0') return false;
        if (file.stock_sha256 != nullptr && std::strlen(file.stock_sha256) != 64) return false;
    }
    return true;
}

Record& find_or_add(const PSXResidentSpec& spec) {
    for (Record& record : s_records) {
        if (record.title == spec.title && record.format == spec.format) return record;
    }
    Record& record = s_records.emplace_back();
    record.title = spec.title;
    record.format = spec.format;
    return record;
}

// Thrown once the record's `error` holds the reason.
struct PrepareFailed : std::runtime_error {
    PrepareFailed() : std::runtime_error("prepare failed") {}
};

// Reads, checks and stores every file `spec` lists, with the plugin's derived blobs.
std::unique_ptr<PSXResidentPack> build_pack(const PSXResidentSpec& spec, std::string& error) {
    auto pack = std::make_unique<PSXResidentPack>();
    pack->kept_apart = true;
    PSXResidentSink sink;
    sink.pack = pack.get();
    sink.file_count = spec.file_count;
    const uint32_t max_bytes = spec.max_file_bytes != 0 ? spec.max_file_bytes : kMaxDiscFileBytes;
    for (uint32_t i = 0; i < spec.file_count; ++i) {
        const PSXResidentFileSpec& entry = spec.files[i];
        const std::string path = entry.path;
        std::vector<uint8_t> bytes;
        uint32_t lba = 0, size = 0;
        if (!mod_runtime_read_disc_file_sectors(path, max_bytes, bytes, lba, size, &error)) throw PrepareFailed();
        ResidentDigest digest;
        psx_sha256_compute(bytes.data(), bytes.size(), digest.data());
        char hex[65];
        psx_sha256_hex(digest.data(), hex);
        const bool stock = entry.stock_sha256 != nullptr &&
                           (entry.expected_size == 0 || entry.expected_size == size) &&
                           std::strcmp(hex, entry.stock_sha256) == 0;
        if (!stock && spec.require_stock == 1 && entry.stock_sha256 != nullptr) {
            error = path + ": differs from the original disc";
            throw PrepareFailed();
        }
        const uint32_t stored = uint32_t(bytes.size());
        const uint32_t blob = resident_add_blob(sink, std::move(bytes), &digest);
        pack->files.push_back({lba, size, stored, stock ? 1u : 0u, blob});
        if (spec.derive == nullptr) continue;
        const size_t before = pack->derived.size();
        if (spec.derive(&sink, i, resident_blob_bytes(*pack, blob), stored, stock ? 1 : 0, spec.user) == 0) {
            error = sink.error.empty() ? path + ": derive failed" : sink.error;
            throw PrepareFailed();
        }
        for (size_t d = before; d < pack->derived.size(); ++d) {
            if (pack->derived[d].file != i) {
                error = path + ": derived blob names another file";
                throw PrepareFailed();
            }
        }
    }
    resident_build_lba_index(*pack);
    return pack;
}

void retire(Record& record) {
    if (record.pack) s_retired.push_back(std::move(record.pack));
}

double elapsed_ms(std::chrono::steady_clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    return double(ns.count()) / 1000000.0;
}

// The record's pack, from its cache file when one passes every check, else built from the disc
// (and then cached when a mod plan is committed).
std::unique_ptr<PSXResidentPack> load_or_build(const PSXResidentSpec& spec, Record& record) {
    const std::string& fingerprint = mod_runtime_fingerprint();
    const ResidentDigest key = resident_cache_key(spec, fingerprint);
    bool caching = !fingerprint.empty();
    std::string cache_error;
    fs::path path;
    if (caching) {
        try {
            path = resident_cache_path(spec, key);
            record.path = path.string();
            std::unique_ptr<PSXResidentPack> cached;
            const ResidentCacheLoad load = resident_cache_load(path, spec, key, cached);
            if (load == ResidentCacheLoad::loaded) {
                std::error_code ignored;
                fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
                resident_cache_prune(path, spec.format, spec.keep);
                record.state = "verified";
                psx_mod_counter_add("resident.verified", 1);
                return cached;
            }
            if (load == ResidentCacheLoad::rejected) psx_mod_counter_add("resident.cache_rejected", 1);
        } catch (const std::exception& e) {
            cache_error = e.what();
            caching = false;
        }
    }
    std::unique_ptr<PSXResidentPack> pack = build_pack(spec, record.error);
    if (caching) {
        try {
            resident_cache_write(path, key, *pack);
            resident_cache_prune(path, spec.format, spec.keep);
        } catch (const std::exception& e) {
            cache_error = e.what();
        }
    }
    if (!cache_error.empty()) {
        record.state = "prepared (memory only: " + cache_error + ")";
        psx_mod_counter_add("resident.cache_write_failed", 1);
    } else {
        record.state = caching ? "prepared" : "prepared (uncached: no mod plan)";
    }
    psx_mod_counter_add("resident.prepared", 1);
    return pack;
}

void append_quoted(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

void resident_json_quote(std::string& out, const char* text) { append_quoted(out, text); }

int resident_json_copy(const std::string& text, char* buffer, size_t size) {
    if (buffer == nullptr || text.size() >= size) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

void resident_packs_session_reset() { s_retired.clear(); }

void resident_packs_clear_for_tests() {
    s_records.clear();
    s_retired.clear();
    resident_events_clear_for_tests();
}

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" {

PSXResidentPack* psx_resident_prepare(const PSXResidentSpec* spec) {
    if (!spec_valid(spec)) {
        psx_mod_counter_add("resident.invalid_spec", 1);
        return nullptr;
    }
    ModDiscReadSession session;
    const auto start = std::chrono::steady_clock::now();
    Record* record = nullptr;
    try {
        record = &find_or_add(*spec);
        retire(*record);
        record->error.clear();
        record->path.clear();
        std::unique_ptr<PSXResidentPack> pack = load_or_build(*spec, *record);
        retire(*record);  // a derive callback may have prepared this title and format meanwhile
        record->pack = std::move(pack);
        record->error.clear();  // a failed preparation from inside derive may have left its reason
        record->ms = elapsed_ms(start);
        return record->pack.get();
    } catch (const std::exception& e) {
        if (record != nullptr) {
            retire(*record);
            record->state = "failed";
            if (record->error.empty()) record->error = e.what();
            record->ms = elapsed_ms(start);
        }
        psx_mod_counter_add("resident.prepare_failed", 1);
        return nullptr;
    }
}

int psx_resident_status_json(char* buffer, size_t size) {
    std::string out = "[";
    for (const Record& record : s_records) {
        if (out.size() > 1) out += ',';
        out += "{\"title\":";
        append_quoted(out, record.title);
        out += ",\"format\":";
        append_quoted(out, record.format);
        out += ",\"state\":";
        append_quoted(out, record.state);
        out += ",\"error\":";
        append_quoted(out, record.error);
        out += ",\"path\":";
        append_quoted(out, record.path);
        const PSXResidentPack* pack = record.pack.get();
        char numbers[256];
        std::snprintf(numbers, sizeof numbers,
                      ",\"files\":%u,\"modified\":%u,\"derived\":%u,\"blobs\":%u,\"bytes\":%llu,\"ms\":%.1f}",
                      pack ? unsigned(pack->files.size()) : 0u, pack ? pack->modified : 0u,
                      pack ? unsigned(pack->derived.size()) : 0u, pack ? unsigned(pack->blobs.size()) : 0u,
                      pack ? (unsigned long long)resident_data_length(*pack) : 0ull, record.ms);
        out += numbers;
    }
    out += ']';
    return resident_json_copy(out, buffer, size);
}

}  // extern "C"
