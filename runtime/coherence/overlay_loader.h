// Overlay loader: the cycle-flush hook of a running native unit, the code-write notes, the
// architecture word of cache paths and the loader's start-up settings.
#pragma once

#include <cstdint>

#include "runtime/overlay/diag/overlay_cps_probe.h"
#include "runtime/overlay/diag/overlay_fingerprint.h"
#include "runtime/overlay/hold/overlay_tier_hold.h"
#include "runtime/overlay/irq/overlay_irq.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shadow/overlay_shadow.h"

extern "C" {

typedef void (*PsxOverlayFlushFn)(uint32_t arg);

// The innermost running unit's cycle flush; null outside units. Called before every guest store.
extern PsxOverlayFlushFn g_overlay_flush_pending_cycles;

// The architecture and ABI word of cache paths ("linux-x86_64").
const char* overlay_loader_arch_abi(void);

// Advances the code-write generation (guest code pages changed).
void overlay_loader_note_code_write(void);
// Blacklists a native unit on the call stack whose ranges the store overlaps.
void overlay_loader_active_write_check(uint32_t address, uint32_t width);
// Re-arms unit validation after RAM was replaced.
void overlay_loader_resync_validation_after_restore(void);

// Resets the loader's range tables and keeps the cache folder (at most 511 characters), the title
// id (at most 63) and the code-generation configuration hash.
void overlay_loader_init(const char* cache_folder, const char* title_id, uint32_t config_hash);
// The next overlay_loader_init loads no BIOS-resident unit until overlay_loader_begin_run: the
// front end starts the loader before it knows whether the game will start.
void overlay_loader_hold_until_run(void);
// The game starts: the BIOS-resident units a held start passed over are loaded now.
void overlay_loader_begin_run(void);
// One guest address whose unit never runs natively.
void overlay_loader_native_block_add(uint32_t address);
// Empties the native block list; the list (up to `max` addresses written), its length and the
// dispatches it refused.
void overlay_loader_native_block_clear(void);
int overlay_loader_native_block_list(uint32_t* addresses, int max, uint64_t* hits);
// Looks for units again.
void overlay_loader_rescan(void);
// Told of every new or changed CD-ROM DMA load the overlay capture keeps; nothing is done with it.
void overlay_loader_check_cache(uint32_t address, uint32_t length, const uint8_t* bytes);
// Advances the lazy-miss generation, so every remembered lazy miss is looked up again.
void overlay_loader_clear_lazy_miss(void);
// The units registered so far.
int overlay_loader_registered_count(void);
// Tests only: the lazy-miss generation (1 at start).
uint32_t overlay_loader_lazy_miss_generation_for_test(void);
// The code-generator hash compiled units must carry (the second number of the cache tag).
uint32_t overlay_loader_codegen_hash(void);
// The entry of the innermost unit running now (0 outside units); the two names read the same.
uint32_t overlay_loader_native_inprogress(void);
uint32_t overlay_loader_get_inprogress(void);
// The nesting of running units (depth, entry in progress), and its restore from a checkpoint: a
// depth above 64 is ignored, the entry always set.
void overlay_loader_native_nesting(int* depth, uint32_t* entry);
void overlay_loader_set_native_nesting(int depth, uint32_t entry);
// Dispatches refused because their entry is on the native block list.
uint64_t overlay_loader_native_block_hits(void);
// 1 when the cache holds the unit of `region` and `crc`, its manifest indexed whole and every
// entry matching live RAM; 0 otherwise.
int overlay_loader_has_cached_crc(uint32_t region, uint32_t crc);
// The title folder and the configuration hash the loader was started with ("" and 0 before).
const char* overlay_loader_title(void);
uint32_t overlay_loader_config_hash(void);

// Diagnostics. Each output pointer may be null.
// Initialised flag, registered units, regions checked, the cache root and title (at most size - 1
// characters each), up to `capacity` checked addresses and their count, the last region CRC and
// whether its file was found.
void overlay_loader_get_status(int* active, int* registered, int* regions_checked, char* cache_dir, int cache_dir_size,
                               char* game_id, int game_id_size, uint32_t* checked, int capacity, int* checked_count,
                               uint32_t* last_crc, int* file_found);
// The loader's last message ("" before the first).
const char* overlay_loader_last_msg(void);
void overlay_loader_get_counters(uint32_t* loads, uint32_t* invalidations, uint32_t* unregistered_funcs,
                                 uint64_t* dispatch_native, uint64_t* dispatch_interp_fallback, uint64_t* stale_blocked,
                                 uint32_t* last_write_pc, uint32_t* last_write_addr, uint32_t* last_write_size, int* regions,
                                 uint32_t* revalidations);
void overlay_loader_get_reload_debug(int* r0_valid, uint32_t* r0_writes_since_invalid, uint32_t* r0_fn_lo, uint32_t* r0_fn_hi,
                                     uint32_t* r0_crc_live, uint32_t* reval_attempts, uint32_t* reval_crc_miss,
                                     uint32_t* last_reval_crc);
enum { OVERLAY_MISS_REASON_COUNT = 13 };
// The 13 miss-reason counters (reason 0 first) of targets from 64 KiB up and of those below.
void overlay_loader_get_miss_reasons(uint64_t* main_table, uint64_t* kernel_window);
// Native dispatches and misses of targets below 64 KiB.
void overlay_loader_get_kernel_window_dispatch(uint64_t* native, uint64_t* misses);
uint64_t overlay_loader_gen_fastpath(void);
// Live CRCs computed for candidates and how many of them did not match.
void overlay_loader_get_rehash_counts(uint32_t* attempts, uint32_t* mismatches);
// Three timing figures of loads, always 0 (loads are not timed).
void overlay_loader_get_load_timing(uint64_t* first, uint64_t* second, uint64_t* third);
int overlay_loader_range_link_count(void);
int overlay_loader_range_index_overflow(void);
int overlay_loader_lazy_manifest_count(void);
int overlay_loader_lazy_manifest_overflow(void);
uint64_t overlay_loader_candidate_overflow(void);
uint64_t overlay_loader_pair_aliases(void);
uint64_t overlay_loader_segment_alias_interp(void);
uint64_t overlay_loader_segment_native(void);
// The machine core's call-unit nesting depth.
int overlay_loader_call_unit_depth(void);
// JSON texts into the caller's buffer, cut at its size; each returns the length the whole text needs.
int overlay_loader_dump_candidates(char* buffer, int size);
int overlay_loader_dump_candidates_at(uint32_t pc, char* buffer, int size);
int overlay_loader_dump_lazy_at(uint32_t pc, char* buffer, int size);
int overlay_loader_dump_native_ring(char* buffer, int size);
// Warm-image counters read by the status command.
extern long g_overlay_image_warm_loaded;
extern long g_overlay_image_warm_pending;

}  // extern "C"
