// Guest memory bus: RAM, scratchpad, BIOS ROM, mod windows and I/O behind the guest accessors.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// RAM: an 8 MiB host buffer whatever the live size; physical addresses below 8 MiB are ANDed
// with the mask (0x1FFFFF for 2 MiB, 0x7FFFFF for 8 MiB).
extern uint8_t* g_psx_ram;
extern uint32_t g_psx_ram_mask;
extern uint32_t g_psx_ram_size;

// Guest PC of the store being made (written by translated code, the interpreter and HLE).
extern uint32_t g_debug_last_store_pc;
// Above 0 while host code stores on the guest's behalf (psx_host_write_*).
extern int32_t g_host_store_depth;

extern uint64_t g_kseg2_ignored_reads;
extern uint64_t g_kseg2_ignored_writes;
extern uint64_t g_guest_store_count;
// One bit per RAM word (by masked physical address) that a pre-decoded interpreter block holds, set
// by the block builder; g_psx_code_stores counts the stores that may have changed such a word (a
// store onto a marked word, a store to a device register, a rewrite noted below).
extern uint32_t g_psx_code_words[0x800000 >> 7];
extern uint64_t g_psx_code_stores;
// Counts a write into RAM made outside the store path (a state restore, a host rewrite), so that
// whatever compares RAM after a store (the pre-decoded blocks) compares it again.
void memory_note_ram_rewritten(void);
extern int g_psx_track_last_store;  // set by start-up; enables the two below
extern uint32_t g_guest_last_store_addr;
extern uint32_t g_guest_last_store_val;

// Title word ring: every word store to the title's watched RAM word.
struct MemoryTitleWordRecord {
    uint64_t seq;
    uint32_t new_value;
    uint32_t old_value;
    uint32_t store_pc;
    int32_t dma_depth;
    uint32_t dma_channel;
    uint32_t dma_madr;
    uint32_t dma_bcr;
    uint32_t frame;
};
extern MemoryTitleWordRecord g_d44_ring[32];
extern uint64_t g_d44_seq;

// Guest accessors. Loads return the value zero-extended; stores keep the low 32, 16 or 8 bits.
uint32_t psx_read_word(uint32_t address);
uint32_t psx_read_half(uint32_t address);
uint32_t psx_read_byte(uint32_t address);
void psx_write_word(uint32_t address, uint32_t value);
void psx_write_half(uint32_t address, uint32_t value);
void psx_write_byte(uint32_t address, uint32_t value);
uint32_t psx_guest_read_word(uint32_t address);
uint32_t psx_guest_read_half(uint32_t address);
uint32_t psx_guest_read_byte(uint32_t address);
// Stores made by host code on the guest's behalf: they bypass cache isolation and invalidate
// precise-geometry shadows.
void psx_host_write_word(uint32_t address, uint32_t value);
void psx_host_write_half(uint32_t address, uint32_t value);
void psx_host_write_byte(uint32_t address, uint32_t value);

// Side-effect-free word reads: 1 and the word (when `out` is non-null), or 0 for KSEG2 and
// unaligned addresses. I/O reads as 0 without touching any device.
int psx_peek_word(uint32_t address, uint32_t* out);
// Like psx_peek_word but RAM only below the live size (no mirrors) and ROM; 0 for a null `out`.
int memory_peek_instruction_word(uint32_t address, uint32_t* out);
// The raw word load without lockstep, data-shard or recorder hooks.
uint32_t psx_peek_word_untraced(uint32_t address);

uint8_t* memory_get_ram_ptr(void);
// The 512 KiB BIOS ROM image loaded by memory_init.
const uint8_t* memory_get_bios_rom_ptr(void);
uint8_t* memory_get_scratchpad_ptr(void);
uint32_t memory_get_ram_bytes(void);
int psx_ram_8mb_active(void);
// Requests 8 MiB of RAM (applied by the next memory_init); returns 1.
int psx_mod_set_main_ram_8mb(int flag);
void psx_ram_reset_size_request(void);
void psx_ram_apply_size_request(void);

// Resets RAM and the machine-core memory state and loads the 512 KiB BIOS image; on a missing or
// short file prints a FATAL line and exits with status 1. A longer file uses its first 512 KiB.
void memory_init(const char* bios_path);
// Tests only: forgets the environment switches read so far; the next use reads them again.
void memory_env_reset_for_test(void);
uint32_t memory_get_bios_checksum(void);
void memory_set_sr_ptr(uint32_t* sr);
uint32_t memory_get_sr(void);
// Fills the CPU state's six guest-memory accessor slots with the bus accessors.
void memory_install_cpu_accessors(CPUState* cpu);
// The cache control register (0xFFFE0130), saved and restored by the memory-control section.
uint32_t memory_get_cache_control(void);
void memory_set_cache_control(uint32_t value);

// Low-RAM bookkeeping: a shadow of RAM bytes 0..15 and their contents at game entry.
void memory_note_game_entry(void);
int memory_low_ram_at_entry(uint8_t out[16]);
void memory_set_low_ram_view_old(int flag);
// 1 when the store being made comes from the SCPH-1001 routine at ROM address rom_address whose code
// was copied to RAM at ram_pc (the store's PC is ram_pc and RAM there holds the ROM word); else 0.
int memory_store_from_relocated_site(uint32_t ram_pc, uint32_t rom_address);
// The view digests hash the first 16 bytes from: the shadow when the old view is set, else RAM.
const uint8_t* memory_low_ram_view(void);
void memory_clear_low_boot_scratch(void);
// Copies RAM bytes of [address, address + length) that lie below 16 into the low-RAM shadow
// (after a host-side bulk write that bypassed the stores).
void memory_refresh_low_ram_shadow(uint32_t address, uint32_t length);

// Services of higher areas that the bus calls; each area registers its own. Null = absent.
// The card check is registered only while armed: while it is set every RAM store takes the full path.
typedef void (*MemoryPgxpInvalidateFn)(uint32_t address);
typedef void (*MemoryCardWriteCheckFn)(uint32_t address, uint32_t value, uint32_t width);
typedef void (*MemoryRamReadWatchFn)(uint32_t address, uint32_t value);
// Precise-geometry shadow invalidation for DMA and host stores.
void memory_set_pgxp_invalidate_hook(MemoryPgxpInvalidateFn fn);
// Whether the timed reference GPU model is active: while `*active` is non-zero (null: absent, inactive).
void memory_set_reference_mode_flag(const int* active);
// The frame loop's check of every RAM store.
void memory_set_card_write_check_hook(MemoryCardWriteCheckFn fn);
// The debug server's RAM read watch: called for RAM word loads while `*active` is non-zero.
void memory_set_ram_read_watch_hook(const int* active, MemoryRamReadWatchFn fn);

// For timed loads that read RAM themselves: the RAM read watch flag (never null), the watch's note
// of a word read at masked physical address p, and whether the timed reference GPU model runs.
extern const int* g_psx_ram_read_watch_active;
void memory_note_ram_read(uint32_t p, uint32_t value);
int memory_reference_mode_active(void);

}  // extern "C"

namespace memory_reference {
// The registered reference-mode flag (set only through memory_set_reference_mode_flag; a zero
// stand-in while none is registered), read inline by the bus and the timed loads.
extern const int* active;
}  // namespace memory_reference

// memory_reference_mode_active without the call.
inline bool memory_reference_mode_on(void) { return *memory_reference::active != 0; }

// A store made while SR.IsC isolates the cache (no DMA, no host store): it goes to the isolated
// cache (and to the scratchpad when cache control selects it) and true is returned; else false.
bool memory_isolated_store(uint32_t address, uint32_t value, uint32_t width);

// Stores to RAM pages nobody watches go straight to RAM. Runtime code that needs the store notes
// of a page (text image, overlay watches, executed pages) announces its physical range here
// before it relies on them; announcing more than needed only costs speed. The kernel area is
// always watched.
void memory_watch_ram_stores(uint32_t address, uint32_t length);
// The executed marks of the 4 KiB page want store notes: a store onto a word marked executed or
// dispatched takes the full path, one beside them (while nothing else watches the page) does not.
void memory_watch_ram_executed_page(uint32_t page);
// While on (counted), every RAM store takes the full path (e.g. while the parity trace is armed).
void memory_watch_all_ram_stores(int on);
