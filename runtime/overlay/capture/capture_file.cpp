// Capture files: windows of executed pages as JSON, the content-addressed store and the latest
// file. Writer threads and the emulation thread share only the sequence counter and the capture
// lock; every buffer read here is a copy or belongs to the calling thread.
#include "runtime/overlay/capture/capture_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/atomic_write.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/capture/capture_history.h"
#include "runtime/path_trust.h"

namespace {

constexpr uint32_t kBitmapWords = 0x10000;
constexpr uint32_t kPage = 4096;
constexpr uint64_t kHashSeed = 0x14650FB0739D0383ull;

std::atomic<uint32_t> s_sequence{0};
std::mutex s_capture_lock;
std::mutex s_path_lock;
std::string s_path = "overlay_captures.json";
uint32_t s_latest_sequence = 0;
std::string s_error;
bool s_write_failure_reported = false;

bool bit(const uint32_t* bitmap, uint32_t word_index) { return (bitmap[word_index >> 5] >> (word_index & 31)) & 1; }

void set_error(const char* step) {
    char text[200];
    std::snprintf(text, sizeof text, "%s: errno %d (%s)", step, errno, std::strerror(errno));
    s_error = text;
}

std::string base64(const uint8_t* data, size_t length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        const uint32_t n = uint32_t(data[i]) << 16 | (i + 1 < length ? uint32_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < length ? uint32_t(data[i + 2]) : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < length ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < length ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// The words of [start, end) whose bit is set in `bitmap` (and in `also` when given), as addresses
// OR `segment`.
std::string pc_list(const uint32_t* bitmap, const uint32_t* also, uint32_t start, uint32_t end, uint32_t segment) {
    std::string out = "[";
    bool first = true;
    for (uint32_t a = start; a < end; a += 4) {
        const uint32_t w = a >> 2;
        if ((w >> 5) >= kBitmapWords || !bit(bitmap, w) || (also != nullptr && !bit(also, w))) continue;
        char item[16];
        std::snprintf(item, sizeof item, "%s\"0x%08X\"", first ? "" : ", ", unsigned(a | segment));
        out += item;
        first = false;
    }
    return out + "]";
}

struct Sources {
    const uint32_t* pages;
    const uint32_t* dispatch_pc;
    const uint32_t* dispatch_seg;
    const uint32_t* exec_pc;
    const uint8_t* ram;
    uint32_t ram_size;
};

// A window of n bytes at physical `off`; false when it holds no evidence (nothing written).
bool write_window(FILE* f, const Sources& s, uint32_t off, uint32_t n, bool* first) {
    bool evidence = false;
    for (uint32_t a = off; a < off + n && !evidence; a += 4) {
        const uint32_t w = a >> 2;
        evidence = (w >> 5) < kBitmapWords && (bit(s.exec_pc, w) || bit(s.dispatch_pc, w));
    }
    if (!evidence) return false;
    const uint32_t guard = off + n <= s.ram_size && s.ram_size - (off + n) >= 4 ? 4 : 0;
    const uint32_t size = n + guard;
    const std::string entries = pc_list(s.dispatch_pc, nullptr, off, off + n, 0x80000000u);
    std::fprintf(f, "%s  {\n", *first ? "" : ",\n");
    *first = false;
    std::fprintf(f, "    \"schema\": \"psxzorv overlay capture v3\",\n");
    std::fprintf(f, "    \"load_addr\": \"0x%08X\",\n", unsigned(0x80000000u | off));
    std::fprintf(f, "    \"size\": %u,\n", unsigned(size));
    std::fprintf(f, "    \"guard_bytes\": %u,\n", unsigned(guard));
    std::fprintf(f, "    \"bytes_b64\": \"%s\",\n", base64(s.ram + off, size).c_str());
    std::fprintf(f, "    \"executed_pcs\": %s,\n", pc_list(s.exec_pc, nullptr, off, off + n, 0x80000000u).c_str());
    std::fprintf(f, "    \"dispatch_entry_pcs\": %s,\n", entries.c_str());
    std::fprintf(f, "    \"dispatch_entry_segments\": {\"kuseg\": %s, \"kseg0\": %s, \"kseg1\": %s},\n",
                 pc_list(s.dispatch_pc, s.dispatch_seg, off, off + n, 0).c_str(),
                 pc_list(s.dispatch_pc, s.dispatch_seg + kBitmapWords, off, off + n, 0x80000000u).c_str(),
                 pc_list(s.dispatch_pc, s.dispatch_seg + 2 * kBitmapWords, off, off + n, 0xA0000000u).c_str());
    std::fprintf(f, "    \"function_entry_pcs\": [],\n");
    std::fprintf(f, "    \"seeds\": %s\n", entries.c_str());
    std::fprintf(f, "  }");
    return true;
}

// The windows of the marked pages in [first_page, end_page): maximal runs of marked pages.
void write_windows(FILE* f, const Sources& s, uint32_t page_words, uint32_t first_page, uint32_t end_page, bool* first) {
    end_page = std::min(end_page, page_words * 32);
    end_page = std::min(end_page, s.ram_size / kPage);
    uint32_t page = first_page;
    while (page < end_page) {
        if (!bit(s.pages, page)) {
            ++page;
            continue;
        }
        uint32_t last = page;
        while (last + 1 < end_page && bit(s.pages, last + 1)) ++last;
        write_window(f, s, page * kPage, (last - page + 1) * kPage, first);
        page = last + 1;
    }
}

bool files_equal(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool equal = fa != nullptr && fb != nullptr;
    while (equal) {
        char ba[8192], bb[8192];
        const size_t na = std::fread(ba, 1, sizeof ba, fa);
        const size_t nb = std::fread(bb, 1, sizeof bb, fb);
        if (na != nb || std::memcmp(ba, bb, na) != 0 || std::ferror(fa) || std::ferror(fb)) equal = false;
        if (na == 0) break;
    }
    if (fa != nullptr) std::fclose(fa);
    if (fb != nullptr) std::fclose(fb);
    return equal;
}

// Copies `from` to `to` through a temporary name, synced; false (nothing left behind) on failure.
bool copy_synced(const std::string& from, const std::string& to, const std::string& temporary) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) return set_error("open the snapshot to copy it"), false;
    FILE* out = path_create_file(temporary.c_str(), "wbx");
    if (out == nullptr) {
        set_error("create the history temp file");
        std::fclose(in);
        return false;
    }
    bool ok = true;
    char buffer[8192];
    for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        if (std::fwrite(buffer, 1, n, out) != n) ok = (set_error("write the history temp file"), false);
    }
    if (ok && std::ferror(in)) ok = (set_error("read the snapshot to copy it"), false);
    std::fclose(in);
    if (ok && file_flush_to_disk(out) != 1) ok = (set_error("flush the history temp file"), false);
    if (std::fclose(out) != 0 && ok) ok = (set_error("close the history temp file"), false);
    if (ok && std::rename(temporary.c_str(), to.c_str()) != 0) ok = (set_error("rename the history temp file into place"), false);
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

// A capture that could not be written at all (a full or read-only store): the error is latched and
// printed the first time only, since every writer retries and the game runs on.
void note_write_failure(const char* step, const std::string& path) {
    std::lock_guard<std::mutex> lock(s_capture_lock);
    set_error(step);
    if (s_write_failure_reported) return;
    s_write_failure_reported = true;
    std::fprintf(stderr, "psxzorv: ERROR: overlay capture could not be written: %s [%s] (further failures are not printed)\n",
                 path.c_str(), s_error.c_str());
}

std::string temporary_of(const std::string& path, uint32_t sequence) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lu.%llu.tmp", (unsigned long)getpid(), (unsigned long long)sequence);
    return path + suffix;
}

// Commits the written temporary into the store: the store file's path, or "" when it failed.
std::string store_commit(const std::string& temporary, uint64_t hash, uint32_t sequence) {
    const std::string folder = capture_store_folder();
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        set_error("create the store folder");
        std::fprintf(stderr, "psxzorv: ERROR: additive capture history write failed: %s [%s]\n", folder.c_str(), s_error.c_str());
        return "";
    }
    for (unsigned suffix = 0;; ++suffix) {
        char name[64];
        if (suffix == 0) std::snprintf(name, sizeof name, "/%016llX.json", (unsigned long long)hash);
        else std::snprintf(name, sizeof name, "/%016llX-%u.json", (unsigned long long)hash, suffix);
        const std::string candidate = folder + name;
        struct stat st;
        if (lstat(candidate.c_str(), &st) == 0) {
            if (files_equal(candidate, temporary)) return candidate;
            continue;
        }
        if (copy_synced(temporary, candidate, temporary_of(candidate, sequence))) return candidate;
        std::fprintf(stderr, "psxzorv: ERROR: additive capture history write failed: %s [%s]\n", candidate.c_str(),
                     s_error.c_str());
        return "";
    }
}

}  // namespace

uint64_t capture_content_hash(const void* data, size_t length, uint64_t hash) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
    return hash;
}

uint32_t capture_next_sequence(void) { return s_sequence.fetch_add(1) + 1; }

void capture_file_set_path(const std::string& path) {
    std::lock_guard<std::mutex> lock(s_path_lock);
    s_path = path;
}

std::string capture_file_path(void) {
    std::lock_guard<std::mutex> lock(s_path_lock);
    return s_path;
}

std::string capture_store_folder(void) { return capture_file_path() + ".d"; }

void capture_file_reset(void) {
    std::lock_guard<std::mutex> lock(s_capture_lock);
    s_latest_sequence = 0;
    s_error.clear();
    s_write_failure_reported = false;
}

void capture_executed_pages(const uint32_t* exec_pc, uint32_t first, uint32_t end, bool neighbours, uint32_t* pages,
                            uint32_t page_words) {
    std::memset(pages, 0, size_t(page_words) * 4);
    const uint32_t ram_pages = std::min(page_words * 32, uint32_t(g_psx_ram_size / kPage));
    end = std::min(end, ram_pages * kPage);
    if (first >= end) return;
    uint32_t first_page = first / kPage;
    uint32_t last_page = (end - 1) / kPage;
    if (neighbours) {
        if (last_page + 1 < ram_pages) ++last_page;
        if (first_page > 0) --first_page;
    }
    for (uint32_t page = first_page; page <= last_page; ++page) {
        for (uint32_t w = page * 32; w < page * 32 + 32; ++w) {
            if (exec_pc[w] != 0) {
                pages[page >> 5] |= 1u << (page & 31);
                break;
            }
        }
    }
}

uint64_t capture_write_and_commit(uint32_t page_words, const uint32_t* pages, const uint32_t* dispatch_pc,
                                  const uint32_t* dispatch_seg, const uint32_t* exec_pc, const uint8_t* ram,
                                  const char* reason, uint32_t sequence) {
    const std::string path = capture_file_path();
    const std::string temporary = temporary_of(path, sequence);
    FILE* f = path_create_file(temporary.c_str(), "wbx");
    if (f == nullptr) {
        note_write_failure("create the capture temp file", temporary);
        return 0;
    }
    const Sources s = {pages, dispatch_pc, dispatch_seg, exec_pc, ram, g_psx_ram_size};
    // Kernel RAM, the game's text up to the overlay region floor, and the rest: a window never
    // crosses from one into the next.
    const uint32_t floor_page = std::max<uint32_t>(16, g_overlay_region_floor / kPage);
    bool first = true;
    std::fputs("[\n", f);
    write_windows(f, s, page_words, 0, 16, &first);
    write_windows(f, s, page_words, 16, floor_page, &first);
    write_windows(f, s, page_words, floor_page, page_words * 32, &first);
    std::fputs("\n]\n", f);
    const bool written = !std::ferror(f) && file_flush_to_disk(f) == 1;
    if (std::fclose(f) != 0 || !written) {
        note_write_failure("write the capture temp file", temporary);
        std::remove(temporary.c_str());
        return 0;
    }
    uint64_t hash = kHashSeed;
    FILE* in = std::fopen(temporary.c_str(), "rb");
    bool read_ok = in != nullptr;
    char buffer[8192];
    for (size_t n; read_ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) hash = capture_content_hash(buffer, n, hash);
    if (in != nullptr) {
        read_ok = read_ok && !std::ferror(in);
        std::fclose(in);
    }
    if (!read_ok || hash == 0) {
        if (!read_ok) note_write_failure("read the capture temp file", temporary);
        std::remove(temporary.c_str());
        return 0;
    }
    std::string stored;
    {
        std::lock_guard<std::mutex> lock(s_capture_lock);
        stored = store_commit(temporary, hash, sequence);
        if (sequence < s_latest_sequence) {
            std::remove(temporary.c_str());  // a newer capture already replaced the latest file
        } else if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            set_error("replace the latest file");
            std::remove(temporary.c_str());
            std::fprintf(stderr, "psxzorv: ERROR: latest capture write failed: %s [%s]\n", path.c_str(), s_error.c_str());
        } else {
            s_latest_sequence = sequence;
        }
    }
    if (stored.empty()) return 0;
    capture_history_after_commit(stored, hash, reason);
    return hash;
}

CaptureSnapshot* capture_snapshot_create(uint32_t first, uint32_t end) {
    CaptureSnapshot* s = static_cast<CaptureSnapshot*>(std::calloc(1, sizeof(CaptureSnapshot)));
    if (s == nullptr) return nullptr;
    s->page_words = dirty_ram_get_bitmap_word_count();
    s->ram = static_cast<uint8_t*>(std::malloc(g_psx_ram_size));
    s->dispatch_pc = static_cast<uint32_t*>(std::malloc(kBitmapWords * 4));
    s->dispatch_seg = static_cast<uint32_t*>(std::malloc(3 * kBitmapWords * 4));
    s->exec_pc = static_cast<uint32_t*>(std::malloc(kBitmapWords * 4));
    s->pages = static_cast<uint32_t*>(std::calloc(s->page_words ? s->page_words : 1, 4));
    if (s->ram == nullptr || s->dispatch_pc == nullptr || s->dispatch_seg == nullptr || s->exec_pc == nullptr ||
        s->pages == nullptr) {
        capture_snapshot_free(s);
        return nullptr;
    }
    std::memcpy(s->ram, g_psx_ram, g_psx_ram_size);
    std::memcpy(s->dispatch_pc, g_dirty_ram_dispatch_pc_bitmap, kBitmapWords * 4);
    std::memcpy(s->dispatch_seg, g_dirty_ram_dispatch_seg_bitmap, 3 * kBitmapWords * 4);
    std::memcpy(s->exec_pc, g_dirty_ram_exec_pc_bitmap, kBitmapWords * 4);
    capture_executed_pages(s->exec_pc, first, end, true, s->pages, s->page_words);
    s->sequence = capture_next_sequence();
    return s;
}

void capture_snapshot_free(CaptureSnapshot* s) {
    if (s == nullptr) return;
    std::free(s->ram);
    std::free(s->dispatch_pc);
    std::free(s->dispatch_seg);
    std::free(s->exec_pc);
    std::free(s->pages);
    std::free(s);
}

uint64_t capture_snapshot_write(const CaptureSnapshot* s, const char* reason) {
    return capture_write_and_commit(s->page_words, s->pages, s->dispatch_pc, s->dispatch_seg, s->exec_pc, s->ram, reason,
                                    s->sequence);
}
