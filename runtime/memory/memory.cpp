// Guest memory bus: address reduction, region access, the RAM store side effects and memory_init.
#include "runtime/memory/memory.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bios/bios_registry.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/coherence/data_shard.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/dma/dma_context.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/mmio.h"
#include "runtime/memory/mod_memory.h"
#include "runtime/memory/ring_memory.h"
#include "runtime/trace/fntrace.h"
#include "runtime/trace/lockstep.h"
#include "runtime/trace/parity_trace.h"

// Multi-byte guest values are little-endian; the host copies them as they are.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kRamBufferBytes = 0x800000;
constexpr uint32_t kBiosBytes = 524288;
constexpr uint32_t kScratchpadBytes = 1024;
constexpr uint32_t kCacheControlAddress = 0xFFFE0130;
constexpr uint32_t kSrIsolateCache = 0x10000;
constexpr uint32_t kScph1001Crc32 = 0x37157331;

// Title data: the physical RAM word the title word ring watches and the game's two own store
// sites that must not clear RAM word 0. This title's data gives none, so 0 stands for "none".
constexpr uint32_t kTitleWordPhys = 0;
constexpr uint32_t kTitleStorePcs[2] = {0, 0};

// Kernel and shell routines that clear RAM word 0 after the game started, by (RAM PC, ROM address).
struct RelocatedSite {
    uint32_t ram_pc;
    uint32_t rom_address;
};
constexpr RelocatedSite kKernelLowRamSite = {0x00000F00, 0xBFC10A00};
constexpr RelocatedSite kKernelCardEventSite = {0x00001CE4, 0xBFC117E4};
constexpr RelocatedSite kShellSites[] = {
    {0x80056EB4, 0xBFC3EEB4}, {0x800585E4, 0xBFC405E4}, {0x80058788, 0xBFC40788}, {0x80059C50, 0xBFC41C50}};
constexpr uint32_t kRomWordZeroSites[] = {0xBFC04E90, 0xBFC04EF0, 0xBFC05164, 0xBFC0D634};

}  // namespace

alignas(64) static uint8_t ram[kRamBufferBytes];
alignas(64) static uint8_t bios_rom[kBiosBytes];
alignas(64) static uint8_t scratchpad[kScratchpadBytes];

extern "C" {
uint8_t* g_psx_ram = ram;
uint32_t g_psx_ram_mask = 0x1FFFFF;
uint32_t g_psx_ram_size = 0x200000;
uint32_t g_debug_last_store_pc = 0;
int32_t g_host_store_depth = 0;
uint64_t g_kseg2_ignored_reads = 0;
uint64_t g_kseg2_ignored_writes = 0;
uint64_t g_guest_store_count = 0;
uint32_t g_psx_code_words[kRamBufferBytes >> 7];
uint64_t g_psx_code_stores = 0;
void memory_note_ram_rewritten(void) {
    ++g_guest_store_count;
    ++g_psx_code_stores;
}
int g_psx_track_last_store = 0;
uint32_t g_guest_last_store_addr = 0xFFFFFFFF;
uint32_t g_guest_last_store_val = 0;
MemoryTitleWordRecord g_d44_ring[32];
uint64_t g_d44_seq = 0;
}

static_assert(sizeof(MemoryTitleWordRecord) == 40);

static bool s_ram_8mb_requested = false;
static uint32_t bios_checksum = 0;
static uint32_t cache_control = 0;
// Points at a zero word until start-up registers the CPU's SR, so the isolation test is one load.
static uint32_t s_no_sr = 0;
static uint32_t* sr_ptr = &s_no_sr;
static uint8_t low_ram_shadow[16];
static uint8_t low_ram_at_entry[16];
static bool game_entry_noted = false;
static bool low_ram_view_old = false;
static bool s_ls_op_active = false;
static bool s_card_evcb_protect = false;

// RAM pages whose stores need the bookkeeping notes; stores to other pages go straight to RAM
// while no store-wide note is wanted (s_watch_all_count, the card check, the card-event switch).
// kWatchAll: every store takes the full path. kWatchExecuted: only the executed and dispatch marks
// want notes, so a store takes it only onto a word marked in either (a dispatch-segment bit is
// never set without the word's dispatch bit). The kernel area's 16 pages (dirty pages,
// kernel bless, the low-RAM shadow) are always watched whole.
constexpr uint8_t kWatchAll = 1;
constexpr uint8_t kWatchExecuted = 2;
static uint8_t s_page_watched[kRamBufferBytes >> 12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
static uint32_t s_watch_all_count = 0;
static uint32_t s_watch_all = 0;

static MemoryPgxpInvalidateFn s_pgxp_invalidate = nullptr;
static const int s_reference_off = 0;
const int* memory_reference::active = &s_reference_off;
static MemoryCardWriteCheckFn s_card_write_check = nullptr;
// Points at a zero flag until the debug server registers its watch, so the test is one load.
static const int s_no_read_watch = 0;
extern "C" {
const int* g_psx_ram_read_watch_active = &s_no_read_watch;
}
static MemoryRamReadWatchFn s_read_watch = nullptr;

template <unsigned W>
static inline uint32_t load_le(const uint8_t* p) {
    if constexpr (W == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else if constexpr (W == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        return *p;
    }
}

template <unsigned W>
static inline void store_le(uint8_t* p, uint32_t v) {
    if constexpr (W == 4) {
        std::memcpy(p, &v, 4);
    } else if constexpr (W == 2) {
        const uint16_t h = static_cast<uint16_t>(v);
        std::memcpy(p, &h, 2);
    } else {
        *p = static_cast<uint8_t>(v);
    }
}

template <unsigned W>
static constexpr uint32_t width_mask() {
    return W == 4 ? 0xFFFFFFFFu : (W == 2 ? 0xFFFFu : 0xFFu);
}

static inline bool reference_mode(void) { return memory_reference_mode_on(); }

static inline bool dma_or_host_store(void) { return g_dma_exec_depth > 0 || g_host_store_depth >= 1; }

// ---- Loads ----

template <unsigned W>
static uint32_t load_mmio(uint32_t p) {
    if constexpr (W == 4)
        return mmio_read32(p);
    else if constexpr (W == 2)
        return mmio_read16(p);
    else
        return mmio_read8(p);
}

// Physical addresses at or above 8 MiB except the scratchpad, in the region order of the map. The
// caller tests the scratchpad first: the mod memory window is at most 1 MiB, so it never covers
// 0x1F800000 and the order makes no difference.
template <unsigned W>
static uint32_t load_outside_ram(uint32_t p) {
    if (p < 0x01000000u) {
        const uint8_t* window = mod_gpu_dma_window_bytes(p - 0x00800000u, W);
        return window ? load_le<W>(window) : 0;
    }
    if (p < 0x1F000000u) return 0;
    if (const uint8_t* window = mod_memory_window_bytes(p - 0x1F000000u, W)) return load_le<W>(window);
    if (p < 0x1F800000u) return reference_mode() ? 0 : width_mask<W>();  // expansion region 1 floats high
    if (p >= 0x1F801000u && p < 0x1F804000u) return load_mmio<W>(p);
    if (p >= 0x1FC00000u && p < 0x1FC00000u + kBiosBytes) return load_le<W>(bios_rom + (p - 0x1FC00000u));
    return 0;
}

// The debug server's read watch, kept out of line so the RAM load stays small.
static __attribute__((noinline, cold)) void note_ram_read(uint32_t p, uint32_t value) {
    if (s_read_watch) s_read_watch(p, value);
}

// Every host access below is made at the address aligned to its width, so an unaligned address
// from a host caller never reaches past the end of RAM, the scratchpad or the ROM image. Guest
// loads and stores are aligned already (the CPU raises an address error otherwise).
template <unsigned W>
constexpr uint32_t kPhysAligned = 0x1FFFFFFFu & ~(W - 1);

template <unsigned W, bool Watched>
static inline uint32_t raw_load(uint32_t address) {
    if (__builtin_expect(address < 0xC0000000u, 1)) {
        uint32_t p = address & kPhysAligned<W>;
        if (__builtin_expect(p < 0x00800000u, 1)) {
            p &= g_psx_ram_mask;
            const uint32_t v = load_le<W>(ram + p);
            if constexpr (W == 4 && Watched) {
                if (__builtin_expect(*g_psx_ram_read_watch_active != 0, 0)) note_ram_read(p, v);
            }
            return v;
        }
        if (p - 0x1F800000u < kScratchpadBytes) return load_le<W>(scratchpad + (p - 0x1F800000u));
        return load_outside_ram<W>(p);
    }
    if (W == 4 && address == kCacheControlAddress) return cache_control;
    ++g_kseg2_ignored_reads;
    return 0;
}

// Loads while lockstep or a data-shard capture is active.
template <unsigned W>
static __attribute__((noinline)) uint32_t hooked_load(uint32_t address) {
    if (g_ls_mode == 2) return ls_read_hook(address, W, 0) & width_mask<W>();
    if (g_ds_recording && g_dma_exec_depth == 0 && !psx_get_in_exception()) ds_note_read(address, W);
    if (g_ls_mode == 1 && !s_ls_op_active && g_ls_suppress_record == 0 && g_dma_exec_depth <= 0) {
        s_ls_op_active = true;
        const uint32_t v = raw_load<W, true>(address);
        s_ls_op_active = false;
        if (!psx_get_in_exception()) ls_read_hook(address, W, v);
        return v;
    }
    return raw_load<W, true>(address);
}

template <unsigned W>
static inline uint32_t guest_load(uint32_t address) {
    if (__builtin_expect((g_ls_mode | g_ds_recording) != 0, 0)) return hooked_load<W>(address);
    return raw_load<W, true>(address);
}

extern "C" uint32_t psx_read_word(uint32_t address) { return guest_load<4>(address); }
extern "C" uint32_t psx_read_half(uint32_t address) { return guest_load<2>(address); }
extern "C" uint32_t psx_read_byte(uint32_t address) { return guest_load<1>(address); }
extern "C" uint32_t psx_guest_read_word(uint32_t address) { return guest_load<4>(address); }
extern "C" uint32_t psx_guest_read_half(uint32_t address) { return guest_load<2>(address); }
extern "C" uint32_t psx_guest_read_byte(uint32_t address) { return guest_load<1>(address); }

extern "C" uint32_t psx_peek_word_untraced(uint32_t address) { return raw_load<4, false>(address); }

// ---- Stores ----

bool memory_isolated_store(uint32_t address, uint32_t value, uint32_t width) {
    if (!(*sr_ptr & kSrIsolateCache) || g_dma_exec_depth != 0 || g_host_store_depth != 0) return false;
    if (g_ls_mode == 1) ls_shadow_record_unreplayable(address, value);
    psx_icache_isc_store(cache_control, address, value);
    if ((cache_control & 0x81) == 0x80) {
        for (uint32_t i = 0; i < width; ++i) scratchpad[(address + i) & 0x3FF] = static_cast<uint8_t>(value >> (8 * i));
    }
    return true;
}

// The store is made by the routine at `site` of the SCPH-1001 image, whose code was copied to RAM.
static bool from_relocated_site(const RelocatedSite& site) {
    if (g_debug_last_store_pc != site.ram_pc) return false;
    if (psx_bios_image.crc32 != kScph1001Crc32) return false;
    const uint32_t ram_offset = site.ram_pc & 0x1FFFFFFFu;
    if (ram_offset > 0x7FFFFCu) return false;
    return load_le<4>(ram + ram_offset) == load_le<4>(bios_rom + (site.rom_address & 0x7FFFFu));
}

extern "C" int memory_store_from_relocated_site(uint32_t ram_pc, uint32_t rom_address) {
    return from_relocated_site(RelocatedSite{ram_pc, rom_address}) ? 1 : 0;
}

// Word stores into RAM bytes 0..15 that the SCPH-1001 kernel and shell make after the game started
// and that must not reach RAM.
static bool low_ram_store_suppressed(uint32_t p) {
    if (reference_mode() || !fntrace_is_game_started()) return false;
    if (from_relocated_site(kKernelLowRamSite)) return true;
    if (p != 0) return false;
    const uint32_t pc = g_debug_last_store_pc;
    for (uint32_t site : kRomWordZeroSites) {
        if (pc == site) return true;
    }
    for (uint32_t site : kTitleStorePcs) {
        if (site != 0 && pc == site) return true;
    }
    for (const RelocatedSite& site : kShellSites) {
        if (from_relocated_site(site)) return true;
    }
    return false;
}

// A memory-card event block already marked delivered is not re-armed by the kernel's card routine.
static bool card_event_block_store_dropped(uint32_t p) {
    if (p < 4 || !fntrace_is_game_started() || !from_relocated_site(kKernelCardEventSite)) return false;
    if (p > 0x7FFFF7u) return false;
    if (load_le<4>(ram + p) != 0x4000 || load_le<4>(ram + p - 4) != 0xF0000011u || load_le<4>(ram + p + 8) != 0x2000)
        return false;
    const uint32_t mode = load_le<4>(ram + p + 4);
    return mode == 4 || mode == 0x100 || mode == 0x200 || mode == 0x2000 || mode == 0x8000;
}

static void note_title_word(uint32_t p, uint32_t value) {
    MemoryTitleWordRecord& record = g_d44_ring[g_d44_seq & 31];
    record.seq = g_d44_seq;
    record.new_value = value;
    record.old_value = load_le<4>(ram + p);
    record.store_pc = g_debug_last_store_pc;
    record.dma_depth = g_dma_exec_depth;
    record.dma_channel = static_cast<uint32_t>(g_dma_cur_ch);
    record.dma_madr = g_dma_cur_madr;
    record.dma_bcr = g_dma_cur_bcr;
    record.frame = static_cast<uint32_t>(psx_host_frame_count());
    ++g_d44_seq;
}

// A store into RAM at masked physical address p that lands on a word a pre-decoded block holds.
static inline void note_code_store(uint32_t p) {
    if (__builtin_expect((g_psx_code_words[p >> 7] >> ((p >> 2) & 31)) & 1, 0)) ++g_psx_code_stores;
}

// A store into RAM at masked physical address p with its side effects, in their fixed order.
template <unsigned W>
static inline void ram_store(uint32_t p, uint32_t value) {
    note_code_store(p);
    if constexpr (W == 4) {
        if (value == 0x2000 && s_card_evcb_protect && card_event_block_store_dropped(p)) return;
        if (kTitleWordPhys != 0 && p == kTitleWordPhys) note_title_word(p, value);
    }
    const uint32_t writer_pc =
        (g_dma_exec_depth > 0 && g_dma_initiator_pc != 0) ? g_dma_initiator_pc : g_debug_last_store_pc;
    parity_trace_note_write(p, W, writer_pc);
    if (s_card_write_check) s_card_write_check(p, value, W);
    if (p < 0x10000u) {
        dirty_ram_note_kernel_store(p);
        kernel_bless_note_store(p);
    }
    dirty_ram_text_note_store(p, W, value);
    overlay_watch_note_write(p, W);
    if (dma_or_host_store() && s_pgxp_invalidate) s_pgxp_invalidate(p);
    store_le<W>(ram + p, value);
    if (p <= 15) {
        const uint32_t n = (16 - p) < W ? (16 - p) : W;
        std::memcpy(low_ram_shadow + p, ram + p, n);
    }
}

template <unsigned W>
static void store_mmio(uint32_t p, uint32_t value) {
    if constexpr (W == 4)
        mmio_write32(p, value);
    else if constexpr (W == 2)
        mmio_write16(p, value);
    else
        mmio_write8(p, value);
}

// Physical addresses at or above 8 MiB, in the region order of the map.
template <unsigned W>
static void store_outside_ram(uint32_t p, uint32_t value) {
    if (p < 0x01000000u) {
        if (uint8_t* window = mod_gpu_dma_window_bytes(p - 0x00800000u, W)) store_le<W>(window, value);
        return;
    }
    if (p < 0x1F000000u) return;
    if (uint8_t* window = mod_memory_window_bytes(p - 0x1F000000u, W)) {
        store_le<W>(window, value);
        return;
    }
    if (p < 0x1F800000u) return;
    if (p < 0x1F800000u + kScratchpadBytes) {
        if (dma_or_host_store() && s_pgxp_invalidate) s_pgxp_invalidate(p);
        store_le<W>(scratchpad + (p - 0x1F800000u), value);
        return;
    }
    if (p >= 0x1F801000u && p < 0x1F804000u) store_mmio<W>(p, value);
}

// Everything a store does after it was counted, for any target.
template <unsigned W>
static __attribute__((noinline)) void raw_store_full(uint32_t address, uint32_t value) {
    if (g_psx_track_last_store != 0) {
        if constexpr (W == 4) {
            g_guest_last_store_addr = address;
            g_guest_last_store_val = value;
        } else {
            g_guest_last_store_addr = 0xFFFFFFFF;
        }
    }
    if ((*sr_ptr & kSrIsolateCache) != 0 && memory_isolated_store(address, value, W)) return;
    if (address >= 0xC0000000u) {
        if (W == 4 && address == kCacheControlAddress)
            cache_control = value;
        else
            ++g_kseg2_ignored_writes;
        return;
    }
    uint32_t p = address & kPhysAligned<W>;
    if (p >= 0x00800000u) {
        // A device register may start a transfer into RAM at once.
        ++g_psx_code_stores;
        store_outside_ram<W>(p, value);
        return;
    }
    p &= g_psx_ram_mask;
    if constexpr (W == 4) {
        if (p <= 15 && low_ram_store_suppressed(p)) return;
    }
    ram_store<W>(p, value);
}

// The common case first: a CPU store to an unwatched RAM page with nothing to note (or to a page
// watched for its executed marks, beside them) goes straight to RAM, which is what the full path
// would do for it.
template <unsigned W>
static inline void raw_store(uint32_t address, uint32_t value) {
    ++g_guest_store_count;
    const uint32_t p = address & kPhysAligned<W>;
    const uint32_t quiet = static_cast<uint32_t>(g_psx_track_last_store) | static_cast<uint32_t>(g_dma_exec_depth) |
                           static_cast<uint32_t>(g_host_store_depth) | s_watch_all | (*sr_ptr & kSrIsolateCache);
    if (__builtin_expect(address < 0xC0000000u && quiet == 0, 1)) {
        if (__builtin_expect(p < 0x00800000u, 1)) {
            const uint32_t ram_offset = p & g_psx_ram_mask;
            const uint8_t watch = s_page_watched[ram_offset >> 12];
            if (__builtin_expect(watch == 0, 1) ||
                (watch == kWatchExecuted && !(((g_dirty_ram_exec_pc_bitmap[ram_offset >> 7] |
                                                 g_dirty_ram_dispatch_pc_bitmap[ram_offset >> 7]) >>
                                                ((ram_offset >> 2) & 31)) & 1))) {
                note_code_store(ram_offset);
                store_le<W>(ram + ram_offset, value);
                return;
            }
        } else if (p - 0x1F800000u < kScratchpadBytes) {
            store_le<W>(scratchpad + (p - 0x1F800000u), value);
            return;
        }
    }
    raw_store_full<W>(address, value);
}

// Stores while an overlay unit, a render pass, lockstep or a data-shard capture is active.
template <unsigned W>
static __attribute__((noinline)) void hooked_store(uint32_t address, uint32_t value) {
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles(0);
    if (g_psx_render_pass_active) {
        render_pass_store(address, value, W);
        return;
    }
    if (g_ls_mode == 2) {
        ls_write_hook(address, W, value);
        return;
    }
    if (g_ds_recording) {
        if (g_dma_exec_depth > 0)
            ds_note_dma_write();
        else if (!psx_get_in_exception())
            ds_note_write(address, W);
    }
    if (g_ls_mode == 1 && !s_ls_op_active && g_ls_suppress_record == 0 && g_dma_exec_depth <= 0) {
        if (!psx_get_in_exception()) ls_write_hook(address, W, value);
        s_ls_op_active = true;
        raw_store<W>(address, value);
        s_ls_op_active = false;
        return;
    }
    raw_store<W>(address, value);
}

template <unsigned W>
static inline void guest_store(uint32_t address, uint32_t value) {
    value &= width_mask<W>();
    if (__builtin_expect(
            (g_overlay_flush_pending_cycles != nullptr) | ((g_psx_render_pass_active | g_ls_mode | g_ds_recording) != 0),
            0)) {
        hooked_store<W>(address, value);
        return;
    }
    raw_store<W>(address, value);
}

extern "C" void psx_write_word(uint32_t address, uint32_t value) { guest_store<4>(address, value); }
extern "C" void psx_write_half(uint32_t address, uint32_t value) { guest_store<2>(address, value); }
extern "C" void psx_write_byte(uint32_t address, uint32_t value) { guest_store<1>(address, value); }

extern "C" void psx_host_write_word(uint32_t address, uint32_t value) {
    ++g_host_store_depth;
    guest_store<4>(address, value);
    --g_host_store_depth;
}

extern "C" void psx_host_write_half(uint32_t address, uint32_t value) {
    ++g_host_store_depth;
    guest_store<2>(address, value);
    --g_host_store_depth;
}

extern "C" void psx_host_write_byte(uint32_t address, uint32_t value) {
    ++g_host_store_depth;
    guest_store<1>(address, value);
    --g_host_store_depth;
}

// ---- Side-effect-free readers ----

extern "C" int psx_peek_word(uint32_t address, uint32_t* out) {
    if (address >= 0xC0000000u || (address & 3) != 0) return 0;
    const uint32_t p = address & 0x1FFFFFFCu;
    uint32_t v = 0;
    if (p < 0x00800000u)
        v = load_le<4>(ram + (p & g_psx_ram_mask));
    else if (p >= 0x1F800000u && p <= 0x1F8003FCu)
        v = load_le<4>(scratchpad + (p - 0x1F800000u));
    else if (p >= 0x1FC00000u && p <= 0x1FC7FFFCu)
        v = load_le<4>(bios_rom + (p - 0x1FC00000u));
    if (out) *out = v;
    return 1;
}

extern "C" int memory_peek_instruction_word(uint32_t address, uint32_t* out) {
    if (!out || address >= 0xC0000000u || (address & 3) != 0) return 0;
    const uint32_t p = address & 0x1FFFFFFCu;
    uint32_t v = 0;
    if (p < g_psx_ram_size)
        v = load_le<4>(ram + p);
    else if ((address & 0x1FF80000u) == 0x1FC00000u)
        v = load_le<4>(bios_rom + (p - 0x1FC00000u));
    *out = v;
    return 1;
}

// ---- RAM size and pointers ----

extern "C" uint8_t* memory_get_ram_ptr(void) { return ram; }
extern "C" const uint8_t* memory_get_bios_rom_ptr(void) { return bios_rom; }
extern "C" uint8_t* memory_get_scratchpad_ptr(void) { return scratchpad; }
extern "C" uint32_t memory_get_ram_bytes(void) { return g_psx_ram_size; }
extern "C" int psx_ram_8mb_active(void) { return g_psx_ram_size > 0x200000u; }

extern "C" int psx_mod_set_main_ram_8mb(int flag) {
    s_ram_8mb_requested = flag != 0;
    return 1;
}

extern "C" void psx_ram_reset_size_request(void) { s_ram_8mb_requested = false; }

extern "C" void psx_ram_apply_size_request(void) {
    g_psx_ram_size = s_ram_8mb_requested ? 0x800000u : 0x200000u;
    g_psx_ram_mask = g_psx_ram_size - 1;
}

// ---- Store watches ----

static void recompute_watch_all(void) {
    s_watch_all = (s_watch_all_count != 0 || s_card_write_check != nullptr || s_card_evcb_protect) ? 1 : 0;
}

void memory_watch_ram_stores(uint32_t address, uint32_t length) {
    if (length == 0 || address >= kRamBufferBytes) return;
    uint32_t last = address + length - 1;
    if (last < address || last >= kRamBufferBytes) last = kRamBufferBytes - 1;
    for (uint32_t page = address >> 12; page <= last >> 12; ++page) s_page_watched[page] = kWatchAll;
}

void memory_watch_ram_executed_page(uint32_t page) {
    if (page < (kRamBufferBytes >> 12) && s_page_watched[page] == 0) s_page_watched[page] = kWatchExecuted;
}

void memory_watch_all_ram_stores(int on) {
    if (on)
        ++s_watch_all_count;
    else if (s_watch_all_count > 0)
        --s_watch_all_count;
    recompute_watch_all();
}

// ---- Initialisation and CPU link ----

// PSX_DRELL_CARD_EVCB_PROTECT, read once per process.
static int s_card_evcb_protect_env = -1;

static bool card_evcb_protect_switch(void) {
    if (s_card_evcb_protect_env < 0) {
        s_card_evcb_protect_env = env_switch_starts("PSX_DRELL_CARD_EVCB_PROTECT", '1');
    }
    return s_card_evcb_protect_env != 0;
}

extern "C" void memory_env_reset_for_test(void) { s_card_evcb_protect_env = -1; }

extern "C" void memory_init(const char* bios_path) {
    psx_ram_apply_size_request();
    // Released rather than written: pages the guest never touches (most of the 8 MiB buffer) cost nothing.
    ring_memory_wipe(ram, sizeof ram);
    psx_icache_attach_ram(ram, g_psx_ram_size);

    std::memset(low_ram_shadow, 0, sizeof low_ram_shadow);
    game_entry_noted = false;
    std::memset(scratchpad, 0, sizeof scratchpad);
    // RAM and the BIOS image are new: every pre-decoded block is compared again.
    ++g_psx_code_stores;
    memory_control_reset();
    interrupts_controller_reset();

    dirty_ram_reset_for_boot();
    dirty_ram_checkpoint_reset();
    psx_kernel_bless_reset_for_boot();
    s_card_evcb_protect = card_evcb_protect_switch();
    recompute_watch_all();
    if (kTitleWordPhys != 0) memory_watch_ram_stores(kTitleWordPhys, 4);

    FILE* file = bios_path ? std::fopen(bios_path, "rb") : nullptr;
    if (!file) {
        std::fprintf(stderr, "FATAL: cannot open BIOS file: %s\n", bios_path ? bios_path : "(null)");
        std::exit(1);
    }
    const size_t got = std::fread(bios_rom, 1, kBiosBytes, file);
    std::fclose(file);
    if (got < kBiosBytes) {
        std::fprintf(stderr, "FATAL: BIOS file %s is %zu bytes (expected %d)\n", bios_path, got,
                     static_cast<int>(kBiosBytes));
        std::exit(1);
    }

    uint32_t sum = 0;
    for (uint32_t i = 0; i < kBiosBytes; i += 4) sum += load_le<4>(bios_rom + i);
    bios_checksum = sum;
}

extern "C" uint32_t memory_get_bios_checksum(void) { return bios_checksum; }
extern "C" void memory_set_sr_ptr(uint32_t* sr) { sr_ptr = sr ? sr : &s_no_sr; }
extern "C" uint32_t memory_get_sr(void) { return *sr_ptr; }

extern "C" void memory_install_cpu_accessors(CPUState* cpu) {
    cpu->read_word = psx_read_word;
    cpu->write_word = psx_write_word;
    cpu->read_half = psx_read_half;
    cpu->write_half = psx_write_half;
    cpu->read_byte = psx_read_byte;
    cpu->write_byte = psx_write_byte;
}

extern "C" uint32_t memory_get_cache_control(void) { return cache_control; }
extern "C" void memory_set_cache_control(uint32_t value) { cache_control = value; }

// ---- Low-RAM bookkeeping ----

extern "C" void memory_note_game_entry(void) {
    std::memcpy(low_ram_at_entry, ram, sizeof low_ram_at_entry);
    game_entry_noted = true;
    if (!reference_mode()) std::memset(low_ram_shadow, 0, sizeof low_ram_shadow);
}

extern "C" int memory_low_ram_at_entry(uint8_t out[16]) {
    if (!game_entry_noted) return 0;
    std::memcpy(out, low_ram_at_entry, sizeof low_ram_at_entry);
    return 1;
}

extern "C" void memory_set_low_ram_view_old(int flag) { low_ram_view_old = flag != 0; }

extern "C" const uint8_t* memory_low_ram_view(void) { return low_ram_view_old ? low_ram_shadow : ram; }

extern "C" void memory_clear_low_boot_scratch(void) {
    std::memset(ram, 0, 16);
    std::memset(low_ram_shadow, 0, sizeof low_ram_shadow);
    kernel_bless_note_low_scratch_cleared();
}

extern "C" void memory_refresh_low_ram_shadow(uint32_t address, uint32_t length) {
    if (length == 0 || address > 15) return;
    const uint32_t end = (length > 16 - address) ? 16 : address + length;
    std::memcpy(low_ram_shadow + address, ram + address, end - address);
}

// ---- Hooks of higher areas ----

extern "C" void memory_set_pgxp_invalidate_hook(MemoryPgxpInvalidateFn fn) { s_pgxp_invalidate = fn; }
extern "C" void memory_set_reference_mode_flag(const int* active) {
    memory_reference::active = active != nullptr ? active : &s_reference_off;
}
extern "C" void memory_set_card_write_check_hook(MemoryCardWriteCheckFn fn) {
    s_card_write_check = fn;
    recompute_watch_all();
}

extern "C" void memory_set_ram_read_watch_hook(const int* active, MemoryRamReadWatchFn fn) {
    s_read_watch = fn;
    g_psx_ram_read_watch_active = (fn && active) ? active : &s_no_read_watch;
}

extern "C" void memory_note_ram_read(uint32_t p, uint32_t value) { note_ram_read(p, value); }
extern "C" int memory_reference_mode_active(void) { return reference_mode() ? 1 : 0; }

