// Mod memory windows: bump allocation, bus access, host writes, render-pass journal and rollback,
// savestate section and layout cookie.
#include "runtime/memory/mod_memory.h"

#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "runtime/pst_writer.h"

extern "C" {
uint64_t g_render_pass_dropped_writes[6];
uint64_t g_render_pass_mod_pages = 0;
}

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kModPages = PSX_MOD_MEMORY_BYTES / kPage;                        // 256
constexpr uint32_t kJournalPages = kModPages + PSX_MOD_GPU_DMA_MEMORY_BYTES / kPage;  // 2,304

struct JournalEntry {
    uint8_t* page;
    uint32_t page_index;
    uint8_t bytes[kPage];
};

}  // namespace

static uint8_t mod_memory[PSX_MOD_MEMORY_BYTES];
static uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_DMA_MEMORY_BYTES];
static uint32_t s_mod_memory_used = 0;
static uint32_t s_mod_gpu_dma_used = 0;

static uint8_t s_journal_bits[kJournalPages / 8];
static JournalEntry* s_journal = nullptr;
static uint32_t s_journal_count = 0;
static uint32_t s_journal_capacity = 0;
static RenderPassStoreToFn s_store_to_hook = nullptr;

static uint32_t window_alloc(uint8_t* window, uint32_t size, uint32_t* used, uint32_t length, uint32_t alignment) {
    if (length == 0) return UINT32_MAX;
    if (alignment <= 1) alignment = 1;
    if (alignment > 4096 || (alignment & (alignment - 1)) != 0) return UINT32_MAX;
    const uint32_t offset = (*used + alignment - 1) & ~(alignment - 1);
    if (offset > size || length > size - offset) return UINT32_MAX;
    std::memset(window + *used, 0, offset + length - *used);  // the alignment gap is readable too
    *used = offset + length;
    return offset;
}

extern "C" uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment) {
    const uint32_t offset = window_alloc(mod_memory, PSX_MOD_MEMORY_BYTES, &s_mod_memory_used, length, alignment);
    return offset == UINT32_MAX ? 0 : (0x9F000000u | offset);
}

extern "C" uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment) {
    const uint32_t offset =
        window_alloc(mod_gpu_dma_memory, PSX_MOD_GPU_DMA_MEMORY_BYTES, &s_mod_gpu_dma_used, length, alignment);
    return offset == UINT32_MAX ? 0 : 0x80800000u + offset;
}

uint8_t* mod_memory_window_bytes(uint32_t offset, uint32_t width) {
    if (offset >= s_mod_memory_used || s_mod_memory_used - offset < width) return nullptr;
    return mod_memory + offset;
}

uint8_t* mod_gpu_dma_window_bytes(uint32_t offset, uint32_t width) {
    if (s_mod_gpu_dma_used > PSX_MOD_GPU_DMA_MEMORY_BYTES) return nullptr;
    if (offset >= s_mod_gpu_dma_used || s_mod_gpu_dma_used - offset < width) return nullptr;
    return mod_gpu_dma_memory + offset;
}

extern "C" int rp_mod_journal(uint8_t* window_base, uint32_t page_index_base, uint32_t offset, uint32_t length) {
    if (length == 0) return 1;
    const uint32_t first = offset / kPage;
    const uint32_t last = (offset + length - 1) / kPage;
    for (uint32_t page = first; page <= last; ++page) {
        const uint32_t index = page_index_base + page;
        if (index >= kJournalPages) return 0;
        uint8_t& bits = s_journal_bits[index >> 3];
        const uint8_t bit = static_cast<uint8_t>(1u << (index & 7));
        if (bits & bit) continue;
        if (s_journal_count == s_journal_capacity) {
            const uint32_t capacity = s_journal_capacity ? s_journal_capacity * 2 : 64;
            void* grown = std::realloc(s_journal, sizeof(JournalEntry) * capacity);
            if (!grown) return 0;
            s_journal = static_cast<JournalEntry*>(grown);
            s_journal_capacity = capacity;
        }
        JournalEntry& entry = s_journal[s_journal_count++];
        entry.page = window_base + page * kPage;
        entry.page_index = index;
        std::memcpy(entry.bytes, entry.page, kPage);
        bits |= bit;
        ++g_render_pass_mod_pages;
    }
    return 1;
}

extern "C" void render_pass_mod_arenas_rollback(void) {
    for (uint32_t i = s_journal_count; i-- > 0;) {
        const JournalEntry& entry = s_journal[i];
        std::memcpy(entry.page, entry.bytes, kPage);
        s_journal_bits[entry.page_index >> 3] &= static_cast<uint8_t>(~(1u << (entry.page_index & 7)));
    }
    s_journal_count = 0;
}

extern "C" uint64_t render_pass_mod_arenas_hash(void) {
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint32_t i = 0; i < s_mod_memory_used; ++i) h = (h ^ mod_memory[i]) * 0x100000001B3ull;
    for (uint32_t i = 0; i < s_mod_gpu_dma_used; ++i) h = (h ^ mod_gpu_dma_memory[i]) * 0x100000001B3ull;
    return h;
}

extern "C" int psx_mod_memory_reset_session(void) {
    if (g_psx_render_pass_active) return 0;
    render_pass_mod_arenas_rollback();
    std::memset(s_journal_bits, 0, sizeof s_journal_bits);
    // Every byte past the used part is zero (allocations zero from the old end on), so wiping the used
    // part is enough and the untouched rest of the windows stays unmapped.
    std::memset(mod_memory, 0, s_mod_memory_used);
    std::memset(mod_gpu_dma_memory, 0, s_mod_gpu_dma_used);
    s_mod_memory_used = 0;
    s_mod_gpu_dma_used = 0;
    g_render_pass_mod_pages = 0;
    return 1;
}

extern "C" int psx_mod_memory_begin_session(int flag) { return flag ? psx_mod_memory_reset_session() : 1; }

// ---- Savestate section: version, marker, both used lengths, then the used bytes of each window ----

namespace {
constexpr uint32_t kSnapshotVersion = 1;
constexpr uint32_t kSnapshotMarker = 0x800000;
constexpr uint32_t kSnapshotHeader = 16;
}  // namespace

// 0 while both windows are empty: the container then writes no section.
extern "C" uint32_t psx_mod_memory_snapshot_bytes(void) {
    const uint32_t used = s_mod_memory_used + s_mod_gpu_dma_used;
    return used == 0 ? 0 : kSnapshotHeader + used;
}

extern "C" void psx_mod_memory_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr || psx_mod_memory_snapshot_bytes() == 0) return;
    pst_store_u32(buffer, kSnapshotVersion);
    pst_store_u32(buffer + 4, kSnapshotMarker);
    pst_store_u32(buffer + 8, s_mod_memory_used);
    pst_store_u32(buffer + 12, s_mod_gpu_dma_used);
    std::memcpy(buffer + kSnapshotHeader, mod_memory, s_mod_memory_used);
    std::memcpy(buffer + kSnapshotHeader + s_mod_memory_used, mod_gpu_dma_memory, s_mod_gpu_dma_used);
}

// Only a section laid out for the windows as they are allocated now: both stored lengths must
// equal the current used lengths.
extern "C" int psx_mod_memory_snapshot_validate(const uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr || size < kSnapshotHeader || size != psx_mod_memory_snapshot_bytes()) return 0;
    if (pst_load_u32(buffer) != kSnapshotVersion || pst_load_u32(buffer + 4) != kSnapshotMarker) return 0;
    return pst_load_u32(buffer + 8) == s_mod_memory_used && pst_load_u32(buffer + 12) == s_mod_gpu_dma_used ? 1 : 0;
}

extern "C" int psx_mod_memory_snapshot_prepare(void) {
    // The pass's rollback must bring back the windows as they were before a load; without room for
    // that the load is refused. Pages already journaled cost nothing.
    return !g_psx_render_pass_active || (rp_mod_journal(mod_memory, 0, 0, s_mod_memory_used) &&
                                         rp_mod_journal(mod_gpu_dma_memory, kModPages, 0, s_mod_gpu_dma_used));
}

extern "C" int psx_mod_memory_snapshot_read(const uint8_t* buffer, uint32_t size) {
    if (!psx_mod_memory_snapshot_validate(buffer, size) || !psx_mod_memory_snapshot_prepare()) return 0;
    std::memcpy(mod_memory, buffer + kSnapshotHeader, s_mod_memory_used);
    std::memcpy(mod_gpu_dma_memory, buffer + kSnapshotHeader + s_mod_memory_used, s_mod_gpu_dma_used);
    return 1;
}

extern "C" uint32_t psx_mod_memory_layout_cookie(void) {
    if (s_mod_memory_used == 0 && s_mod_gpu_dma_used == 0) return 0;
    return s_mod_gpu_dma_used ^ 0x4D4F4402u ^ (s_mod_memory_used * 16777619u);
}

int mod_gpu_dma_host_write(uint32_t address, const void* source, uint32_t length) {
    if (source == nullptr || length == 0 || address >= 0xC0000000u || ((address >> 23) & 0x3Fu) != 1u) return 0;
    const uint32_t offset = (address & 0xFFFFFFu) - 0x800000u;
    if (mod_gpu_dma_window_bytes(offset, length) == nullptr) return 0;
    if (g_psx_render_pass_active && !rp_mod_journal(mod_gpu_dma_memory, kModPages, offset, length)) return 0;
    std::memmove(mod_gpu_dma_memory + offset, source, length);
    return 1;
}

extern "C" void render_pass_set_store_to_hook(RenderPassStoreToFn fn) { s_store_to_hook = fn; }

extern "C" int render_pass_store(uint32_t address, uint32_t value, uint32_t width) {
    if (address < 0xC0000000u && (address & 0x1FFFFFFFu) >= 0x00800000u) {
        const uint32_t phys = address & 0x1FFFFFFFu;
        uint8_t* window = nullptr;
        uint32_t base = 0, offset = 0;
        if ((address & 0x1F800000u) == 0x00800000u) {
            offset = (address & 0xFFFFFFu) - 0x00800000u;
            if (mod_gpu_dma_window_bytes(offset, width)) {
                window = mod_gpu_dma_memory;
                base = kModPages;
            }
        }
        if (!window && phys >= 0x1F000000u) {
            offset = phys - 0x1F000000u;
            if (mod_memory_window_bytes(offset, width)) window = mod_memory;
        }
        if (window) {
            if (!rp_mod_journal(window, base, offset, width)) return 0;
            for (uint32_t i = 0; i < width; ++i) window[offset + i] = static_cast<uint8_t>(value >> (8 * i));
            return 1;
        }
    }
    RenderPassMachine machine{};
    machine.ram = memory_get_ram_ptr();
    machine.ram_size = g_psx_ram_size;
    machine.scratchpad = memory_get_scratchpad_ptr();
    machine.scratchpad_size = 1024;
    machine.isolated = memory_isolated_store(address, value, width) ? 1 : 0;
    machine.mmio_write = render_pass_mmio_write;
    int result;
    if (s_store_to_hook)
        result = s_store_to_hook(&machine, address, value, width);
    else
        result = machine.isolated ? -1 : 5;  // without the layer only an isolated store is absorbed
    if (result >= 0 && result <= 5) ++g_render_pass_dropped_writes[result];
    return result;
}
