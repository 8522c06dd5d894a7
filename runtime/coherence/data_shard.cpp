// Data shards: capture of a guest function's inputs and outputs, lookup and replay.
#include "runtime/coherence/data_shard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/coherence/data_shard_file.h"
#include "runtime/crc32.h"
#include "runtime/exceptions/exception.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

extern "C" {
int32_t g_ds_recording = 0;
}

namespace {

constexpr uint32_t kScratchMark = 0x800000;  // mark offset of scratchpad byte 0
constexpr uint32_t kMarkBytes = 0x800400;
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kMarkPages = (kMarkBytes + kPageBytes - 1) / kPageBytes;  // 2,049
constexpr uint32_t kByteBudget = 0x400000;
constexpr uint32_t kBuckets = 64;
constexpr uint32_t kChargeChunk = 2048;

enum PoisonReason { POISON_MMIO, POISON_DMA, POISON_THREAD, POISON_BUDGET, POISON_STALE, POISON_REASONS };

struct Stats {
    uint64_t enters, replays, captures_armed, captures_ok, captures_poisoned, verify_fail;
    uint32_t shards;
    uint64_t bytes_replayed, cycles_credited;
    uint32_t last_key, last_poison_key;
    uint32_t poison[POISON_REASONS];
};

struct Capture {
    int poisoned;
    uint32_t key;
    CPUState* cpu;
    uint32_t sp, ra;
    uint32_t args[4];
    uint64_t start_cycle;
    uint32_t marked;  // bytes newly marked, reads and writes together
};

}  // namespace

static int s_enabled = 0;
static char s_folder[1024];
static Capture s_cap;
static Stats s_stats;
static DataShard* s_buckets[kBuckets];

// Indexed by mark offset; allocated by the first capture and kept.
static uint8_t* s_read_marks = nullptr;
static uint8_t* s_write_marks = nullptr;
static uint8_t* s_input_image = nullptr;
static uint8_t s_page_touched[kMarkPages];
static uint16_t s_pages[kMarkPages];
static uint32_t s_page_count = 0;

static void poison(PoisonReason reason) {
    if (!g_ds_recording || s_cap.poisoned) return;
    s_cap.poisoned = 1;
    ++s_stats.captures_poisoned;
    s_stats.last_poison_key = s_cap.key;
    ++s_stats.poison[reason];
}

// 1 with the mark offset for RAM and the scratchpad, 0 for BIOS ROM and above (ignored), -1 for
// everything else (a device or window the shard cannot reproduce).
static int mark_offset(uint32_t address, uint32_t* offset) {
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p < 0x800000u) {
        *offset = p & g_psx_ram_mask;
        return 1;
    }
    if ((address & 0x1FFFFC00u) == 0x1F800000u) {
        *offset = kScratchMark + (p - 0x1F800000u);
        return 1;
    }
    return p < 0x1FC00000u ? -1 : 0;
}

static uint8_t* mark_host(uint32_t offset) {
    return offset < kScratchMark ? memory_get_ram_ptr() + offset : memory_get_scratchpad_ptr() + (offset - kScratchMark);
}

static void note_page(uint32_t offset) {
    const uint32_t page = offset / kPageBytes;
    if (s_page_touched[page]) return;
    s_page_touched[page] = 1;
    s_pages[s_page_count++] = static_cast<uint16_t>(page);
}

static void clear_marks(void) {
    for (uint32_t i = 0; i < s_page_count; ++i) {
        const uint32_t start = s_pages[i] * kPageBytes;
        const uint32_t length = std::min(kPageBytes, kMarkBytes - start);
        std::memset(s_read_marks + start, 0, length);
        std::memset(s_write_marks + start, 0, length);
        s_page_touched[s_pages[i]] = 0;
    }
    s_page_count = 0;
}

static void note_access(uint32_t address, uint32_t size, bool write) {
    if (!g_ds_recording || s_cap.poisoned) return;
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t offset;
        const int kind = mark_offset(address + i, &offset);
        if (kind < 0) {
            poison(POISON_MMIO);
            return;
        }
        if (kind == 0) continue;
        if (write) {
            if (s_write_marks[offset]) continue;
            s_write_marks[offset] = 1;
        } else {
            // A byte written first is only an output: what it held before is not an input.
            if (s_write_marks[offset] || s_read_marks[offset]) continue;
            s_read_marks[offset] = 1;
            s_input_image[offset] = *mark_host(offset);
        }
        note_page(offset);
        if (++s_cap.marked > kByteBudget) {
            poison(POISON_BUDGET);
            return;
        }
    }
}

extern "C" void ds_note_read(uint32_t address, uint32_t size) { note_access(address, size, false); }
extern "C" void ds_note_write(uint32_t address, uint32_t size) { note_access(address, size, true); }
extern "C" void ds_note_dma_write(void) { poison(POISON_DMA); }
extern "C" void ds_note_thread_switch(void) { poison(POISON_THREAD); }
extern "C" void ds_note_mmio(void) { poison(POISON_MMIO); }

// ---- Closing a capture ----

// Runs of marked bytes over the touched pages in ascending order. A run never crosses from RAM
// into the scratchpad: their host bytes are not adjacent. False when memory ran out.
static bool ds_build_ranges(const uint8_t* marks, DsRange** out, uint32_t* count, uint32_t* total) {
    DsRange* ranges = nullptr;
    uint32_t n = 0, capacity = 0, sum = 0;
    bool open = false;
    for (uint32_t i = 0; i < s_page_count; ++i) {
        const uint32_t start = s_pages[i] * kPageBytes;
        const uint32_t end = std::min(start + kPageBytes, kMarkBytes);
        if (open && ranges[n - 1].offset + ranges[n - 1].length != start) open = false;
        for (uint32_t offset = start; offset < end; ++offset) {
            if (!marks[offset] || offset == kScratchMark) open = false;
            if (!marks[offset]) continue;
            ++sum;
            if (open) {
                ++ranges[n - 1].length;
                continue;
            }
            if (n == capacity) {
                capacity = capacity ? capacity * 2 : 64;
                DsRange* grown = static_cast<DsRange*>(std::realloc(ranges, capacity * sizeof(DsRange)));
                if (grown == nullptr) {
                    std::free(ranges);
                    return false;
                }
                ranges = grown;
            }
            ranges[n++] = {offset, 1};
            open = true;
        }
    }
    *out = ranges;
    *count = n;
    *total = sum;
    return true;
}

// The bytes of the ranges in order, from the input image or from memory as it is now.
static uint8_t* range_bytes(const DsRange* ranges, uint32_t count, uint32_t total, const uint8_t* image) {
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(total ? total : 1));
    if (bytes == nullptr) return nullptr;
    uint8_t* at = bytes;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* source = image ? image + ranges[i].offset : mark_host(ranges[i].offset);
        std::memcpy(at, source, ranges[i].length);
        at += ranges[i].length;
    }
    return bytes;
}

static void free_shard(DataShard* shard) {
    std::free(shard->inputs);
    std::free(shard->input_bytes);
    std::free(shard->outputs);
    std::free(shard->output_bytes);
    std::free(shard);
}

// A shard that cannot be built for lack of memory is dropped; the call ran correctly anyway.
static void store_shard(const CPUState* cpu) {
    DataShard* shard = static_cast<DataShard*>(std::calloc(1, sizeof(DataShard)));
    if (shard == nullptr) return;
    if (!ds_build_ranges(s_read_marks, &shard->inputs, &shard->input_count, &shard->input_total) ||
        !ds_build_ranges(s_write_marks, &shard->outputs, &shard->output_count, &shard->output_total)) {
        free_shard(shard);
        return;
    }
    shard->input_bytes = range_bytes(shard->inputs, shard->input_count, shard->input_total, s_input_image);
    shard->output_bytes = range_bytes(shard->outputs, shard->output_count, shard->output_total, nullptr);
    if (shard->input_bytes == nullptr || shard->output_bytes == nullptr) {
        free_shard(shard);
        return;
    }
    shard->key = s_cap.key;
    std::memcpy(shard->args, s_cap.args, sizeof shard->args);
    shard->input_crc = crc32_compute(shard->input_bytes, shard->input_total);
    for (int i = 0; i < 15; ++i) shard->regs[i] = cpu->r[i + 1];
    shard->regs[15] = cpu->r[24];
    shard->regs[16] = cpu->r[25];
    shard->regs[17] = cpu->hi;
    shard->regs[18] = cpu->lo;
    shard->elapsed = psx_get_cycle_count() - s_cap.start_cycle;
    DataShard** bucket = &s_buckets[(shard->key >> 2) & (kBuckets - 1)];
    shard->next = *bucket;
    *bucket = shard;
    ++s_stats.captures_ok;
    ++s_stats.shards;
    if (s_folder[0] != '\0') ds_file_write(s_folder, shard);
}

extern "C" void psx_datashard_ret(CPUState* cpu) {
    if (!g_ds_recording || cpu != s_cap.cpu || cpu->r[29] != s_cap.sp || cpu->r[31] != s_cap.ra) return;
    g_ds_recording = 0;
    if (!s_cap.poisoned) store_shard(cpu);
    clear_marks();
    s_cap.marked = 0;
    s_cap.poisoned = 0;
}

// ---- Entering a marked function ----

static bool inputs_match(const DataShard* shard) {
    const uint8_t* bytes = shard->input_bytes;
    for (uint32_t i = 0; i < shard->input_count; ++i) {
        const DsRange& range = shard->inputs[i];
        if (std::memcmp(mark_host(range.offset), bytes, range.length) != 0) return false;
        bytes += range.length;
    }
    return true;
}

static DataShard* find_shard(const CPUState* cpu, uint32_t key) {
    for (DataShard* shard = s_buckets[(key >> 2) & (kBuckets - 1)]; shard != nullptr; shard = shard->next) {
        if (shard->key != key || std::memcmp(shard->args, &cpu->r[4], sizeof shard->args) != 0) continue;
        if (inputs_match(shard)) return shard;
        ++s_stats.verify_fail;
    }
    return nullptr;
}

// Outputs, registers and cycles of the recorded call. The interrupt checks between the charges may
// deliver a handler nested here, so this frame holds plain data only.
static void ds_apply(CPUState* cpu, const DataShard* shard) {
    const uint8_t* bytes = shard->output_bytes;
    for (uint32_t i = 0; i < shard->output_count; ++i) {
        const DsRange& range = shard->outputs[i];
        const bool in_ram = range.offset < kScratchMark;
        const uint32_t base = (in_ram ? 0x80000000u : 0x1F000000u) + range.offset;
        for (uint32_t b = 0; b < range.length; ++b) psx_write_byte(base + b, *bytes++);
        if (in_ram) dirty_ram_mark_executable_range(range.offset, range.length);
    }
    for (int i = 0; i < 15; ++i) cpu->r[i + 1] = shard->regs[i];
    cpu->r[24] = shard->regs[15];
    cpu->r[25] = shard->regs[16];
    cpu->hi = shard->regs[17];
    cpu->lo = shard->regs[18];
    s_stats.bytes_replayed += shard->output_total;
    s_stats.cycles_credited += shard->elapsed;
    for (uint64_t left = shard->elapsed; left != 0;) {
        const uint32_t chunk = left < kChargeChunk ? static_cast<uint32_t>(left) : kChargeChunk;
        psx_advance_cycles(chunk);
        psx_check_interrupts_at(cpu, cpu->r[31]);
        left -= chunk;
    }
}

static bool alloc_marks(void) {
    if (s_read_marks == nullptr) s_read_marks = static_cast<uint8_t*>(std::calloc(kMarkBytes, 1));
    if (s_write_marks == nullptr) s_write_marks = static_cast<uint8_t*>(std::calloc(kMarkBytes, 1));
    if (s_input_image == nullptr) s_input_image = static_cast<uint8_t*>(std::malloc(kMarkBytes));
    return s_read_marks != nullptr && s_write_marks != nullptr && s_input_image != nullptr;
}

static void open_capture(CPUState* cpu, uint32_t key) {
    if (!alloc_marks()) return;
    clear_marks();  // pages of an earlier capture that never reached its return
    s_cap = Capture{};
    s_cap.key = key;
    s_cap.cpu = cpu;
    s_cap.sp = cpu->r[29];
    s_cap.ra = cpu->r[31];
    std::memcpy(s_cap.args, &cpu->r[4], sizeof s_cap.args);
    s_cap.start_cycle = psx_get_cycle_count();
    g_ds_recording = 1;
    ++s_stats.captures_armed;
}

extern "C" int psx_datashard_enter(CPUState* cpu, uint32_t key) {
    if (!s_enabled) return 0;
    ++s_stats.enters;
    s_stats.last_key = key;
    if (g_ds_recording) {
        // Another marked function called inside the capture is part of it; the captured one
        // re-entered (or another CPU context) cannot be reproduced.
        if (key != s_cap.key && cpu == s_cap.cpu) return 0;
        poison(POISON_STALE);
        return 0;
    }
    if (DataShard* shard = find_shard(cpu, key)) {
        ++shard->hits;
        ++s_stats.replays;
        ds_apply(cpu, shard);
        cpu->pc = cpu->r[31];
        return 1;
    }
    open_capture(cpu, key);
    return 0;
}

// ---- Switches, folder and statistics ----

extern "C" void ds_set_enabled(int enabled) { s_enabled = enabled != 0; }

// The title becomes one folder name: a separator or a dot name would place files elsewhere.
static bool title_is_one_component(const char* title) {
    if (title[0] == '\0' || std::strcmp(title, ".") == 0 || std::strcmp(title, "..") == 0) return false;
    return std::strpbrk(title, "/\\") == nullptr;
}

extern "C" void ds_init(const char* root, const char* title) {
    s_folder[0] = '\0';
    if (root == nullptr || title == nullptr || root[0] == '\0') return;
    if (!title_is_one_component(title)) {
        std::fprintf(stderr, "psxzorv: data shards: title identifier \"%s\" is not a folder name; no shard files\n",
                     title);
        return;
    }
    const int n = std::snprintf(s_folder, sizeof s_folder, "%s/%s/datashards", root, title);
    if (n < 0 || static_cast<size_t>(n) >= sizeof s_folder) {
        s_folder[0] = '\0';
        std::fprintf(stderr, "psxzorv: data shards: folder path longer than %zu bytes; no shard files\n",
                     sizeof s_folder - 1);
    }
}

extern "C" int ds_stats_json(char* buffer, size_t size) {
    using ull = unsigned long long;
    return std::snprintf(
        buffer, size,
        "\"enabled\":%d,\"enters\":%llu,\"replays\":%llu,\"captures_armed\":%llu,\"captures_ok\":%llu,"
        "\"captures_poisoned\":%llu,\"verify_fail\":%llu,\"shards\":%u,\"bytes_replayed\":%llu,"
        "\"cyc_credited\":%llu,\"recording\":%d,\"last_key\":\"0x%08X\",\"last_poison_key\":\"0x%08X\","
        "\"poison_mmio\":%u,\"poison_dma\":%u,\"poison_thread\":%u,\"poison_budget\":%u,\"poison_stale\":%u",
        s_enabled, ull(s_stats.enters), ull(s_stats.replays), ull(s_stats.captures_armed), ull(s_stats.captures_ok),
        ull(s_stats.captures_poisoned), ull(s_stats.verify_fail), s_stats.shards, ull(s_stats.bytes_replayed),
        ull(s_stats.cycles_credited), g_ds_recording, s_stats.last_key, s_stats.last_poison_key,
        s_stats.poison[POISON_MMIO], s_stats.poison[POISON_DMA], s_stats.poison[POISON_THREAD],
        s_stats.poison[POISON_BUDGET], s_stats.poison[POISON_STALE]);
}

extern "C" void ds_reset_for_test(void) {
    for (DataShard*& head : s_buckets) {
        while (head != nullptr) {
            DataShard* next = head->next;
            free_shard(head);
            head = next;
        }
    }
    if (s_read_marks != nullptr) clear_marks();
    g_ds_recording = 0;
    s_cap = Capture{};
    s_stats = Stats{};
    s_enabled = 0;
    s_folder[0] = '\0';
}
