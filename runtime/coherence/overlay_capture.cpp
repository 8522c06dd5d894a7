// Overlay capture: the table of CD-ROM DMA loads, the capture latch, preservation of executed code
// before a DMA overwrites it, and synchronous captures of the whole RAM.
#include "runtime/coherence/overlay_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/host_span_hooks.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/capture/autocapture.h"
#include "runtime/overlay/capture/capture_file.h"
#include "runtime/overlay/capture/capture_queue.h"
#include "runtime/trace/fntrace.h"

namespace {

constexpr size_t kPathLimit = 768;
constexpr size_t kMaxEntries = 4096;
constexpr uint32_t kPage = 4096;

struct LoadEntry {
    uint32_t address;
    uint32_t length;
    std::unique_ptr<uint8_t[]> bytes;
};

std::vector<LoadEntry> s_entries;
bool s_enabled = false;
bool s_latch = false;

// A copy of `length` bytes, or null when it cannot be allocated.
std::unique_ptr<uint8_t[]> copy_of(const uint8_t* bytes, uint32_t length) {
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (copy) std::memcpy(copy.get(), bytes, length);
    return copy;
}

void clear_bit_range(uint32_t* bitmap, uint32_t first_word, uint32_t end_word) {
    for (uint32_t w = first_word; w < end_word; ++w) bitmap[w >> 5] &= ~(1u << (w & 31));
}

// Clears the execution evidence of the pages [first_page, end_page).
void clear_evidence(uint32_t first_page, uint32_t end_page) {
    const uint32_t bitmap_words = 0x10000u * 32u;  // word addresses the 256 KiB bitmaps cover
    const uint32_t first = first_page * (kPage / 4);
    const uint32_t end = std::min(end_page * (kPage / 4), bitmap_words);
    clear_bit_range(g_dirty_ram_exec_pc_bitmap, first, end);
    ++g_dirty_ram_exec_marks_cleared;
    clear_bit_range(g_dirty_ram_dispatch_pc_bitmap, first, end);
    for (auto& seg : g_dirty_ram_dispatch_seg_bitmap) clear_bit_range(seg, first, end);
    for (uint32_t page = first_page; page < end_page && page < 64u * 32u; ++page) {
        g_dirty_ram_exec_page_bitmap[page >> 5] &= ~(1u << (page & 31));
    }
}

// Preserves the executed code of the pages [first, end) once: queued for the writer, or written at
// once at the cap or when queueing fails.
void preserve(uint32_t first, uint32_t end) {
    if (capture_queue_counters().held_now >= CAPTURE_QUEUE_CAP) {
        const bool committed = overlay_capture_write_current("preserve-sync-fallback", first, end, true) != 0;
        capture_queue_note_at_cap(committed);
        if (!committed) capture_queue_note_drop();
        return;
    }
    CaptureSnapshot* snapshot = capture_queue_start() ? capture_snapshot_create(first, end) : nullptr;
    if (snapshot != nullptr && capture_queue_enqueue(snapshot)) return;
    capture_snapshot_free(snapshot);
    if (overlay_capture_write_current("preserve-sync-fallback", first, end, true) == 0) capture_queue_note_drop();
}

// Keeps a copy of a CD-ROM DMA load; true when the copy is new or changed.
bool record_load(uint32_t offset, uint32_t length, const uint8_t* bytes) {
    if (length == 0 || !s_enabled || bytes == nullptr) return false;
    if (!s_latch) {
        if (fntrace_is_game_started() == 0) return false;
        s_latch = true;
    }
    for (LoadEntry& e : s_entries) {
        if (e.address != offset) continue;
        if (e.length == length && std::memcmp(e.bytes.get(), bytes, length) == 0) return false;
        std::unique_ptr<uint8_t[]> copy = copy_of(bytes, length);
        if (!copy) return false;
        e.bytes = std::move(copy);
        e.length = length;
        return true;
    }
    if (s_entries.size() >= kMaxEntries) return false;
    std::unique_ptr<uint8_t[]> copy = copy_of(bytes, length);
    if (!copy) return false;
    s_entries.push_back({offset, length, std::move(copy)});
    return true;
}

// Preserves the executed code that a CD-ROM DMA is about to overwrite.
void preserve_before_dma(uint32_t offset, uint32_t length) {
    if (length == 0 || !s_enabled || !s_latch) return;
    const uint32_t off = offset & g_psx_ram_mask & 0x7FFFFFu;
    if (off >= g_psx_ram_size) return;
    const uint64_t stop = std::min<uint64_t>(uint64_t(off) + length, g_psx_ram_size);
    const uint32_t first = off & ~(kPage - 1);
    const uint32_t end = (uint32_t(stop - 1) & ~(kPage - 1)) + kPage;
    bool executed = false;
    for (uint32_t w = first >> 7; w < (end >> 7) && !executed; ++w) executed = g_dirty_ram_exec_pc_bitmap[w] != 0;
    if (!executed) return;
    preserve(first, end);
    clear_evidence(first / kPage, end / kPage);
}

}  // namespace

extern "C" void overlay_capture_on_dma(uint32_t offset, uint32_t length, const uint8_t* bytes) {
    const uint64_t start = psx_host_span_begin();
    if (record_load(offset, length, bytes)) overlay_loader_check_cache(offset, length, bytes);
    psx_host_span_end(PSX_HOST_SPAN_CAPTURE_ON_DMA, start, offset);
}

extern "C" void overlay_capture_before_dma(uint32_t offset, uint32_t length) {
    const uint64_t start = psx_host_span_begin();
    preserve_before_dma(offset, length);
    psx_host_span_end(PSX_HOST_SPAN_CAPTURE_BEFORE_DMA, start, offset);
}

extern "C" int overlay_capture_set_path(const char* path) {
    const size_t length = path ? std::strlen(path) : 0;
    if (length >= kPathLimit) {
        std::fprintf(stderr, "psxzorv: overlay capture path is too long (%zu bytes)\n", length);
        return 0;
    }
    capture_file_set_path(length == 0 ? "overlay_captures.json" : path);
    capture_queue_start();
    return 1;
}

extern "C" void overlay_capture_set_enabled(int enabled) { s_enabled = enabled != 0; }

extern "C" int overlay_capture_active(void) { return s_latch ? 1 : 0; }

uint64_t overlay_capture_write_current(const char* reason, uint32_t first, uint32_t end, bool neighbours) {
    if (!s_latch) return 0;
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    std::unique_ptr<uint32_t[]> pages(new (std::nothrow) uint32_t[words ? words : 1]);
    if (!pages) return 0;
    capture_executed_pages(g_dirty_ram_exec_pc_bitmap, first, end, neighbours, pages.get(), words);
    return capture_write_and_commit(words, pages.get(), g_dirty_ram_dispatch_pc_bitmap, &g_dirty_ram_dispatch_seg_bitmap[0][0],
                                    g_dirty_ram_exec_pc_bitmap, g_psx_ram, reason, capture_next_sequence());
}

extern "C" uint64_t overlay_capture_write_json(void) {
    return overlay_capture_write_current("shutdown-or-manual", 0, g_psx_ram_size, false);
}

extern "C" int overlay_capture_count(void) { return int(s_entries.size()); }

extern "C" uint32_t overlay_capture_get_region_crc(uint32_t start, uint32_t size) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size ? size : 1]());
    if (!buffer) return 0;
    for (const LoadEntry& e : s_entries) {
        if (e.address < start || e.address - start >= size) continue;
        const uint32_t at = e.address - start;
        std::memcpy(buffer.get() + at, e.bytes.get(), std::min(e.length, size - at));
    }
    return crc32_compute(buffer.get(), size);
}

extern "C" void overlay_capture_wait_pending(void) {
    CaptureSnapshot* pending = autocapture_take_pending();
    if (pending != nullptr) {
        if (pending->hash != 0) {
            capture_snapshot_free(pending);
        } else if (!capture_queue_enqueue(pending)) {
            std::fprintf(stderr, "psxzorv: ERROR: periodic overlay snapshot could not be queued for shutdown retry\n");
            capture_snapshot_free(pending);
        }
    }
    capture_queue_stop();
}

void overlay_capture_reset(void) {
    capture_queue_stop();
    capture_queue_reset();
    s_entries.clear();
    s_latch = false;
    s_enabled = false;
    capture_file_reset();
    autocapture_reset();
}
