// Overlay loader: the cycle-flush hook of a running native unit, the code-write notes, the
// architecture word of cache paths and the loader's start-up settings.
#pragma once

#include <cstdint>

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
// One guest address whose unit never runs natively.
void overlay_loader_native_block_add(uint32_t address);
// Interrupt suppression while native units run: on, the rate limit (1 when below 2) and the number
// of interrupts held back so far.
void overlay_loader_set_irq_suppress(int on, int rate_limit);
void overlay_loader_get_irq_suppress(int* on, int* rate_limit, uint64_t* suppressed);
void overlay_loader_set_diff_mode(int on);
void overlay_loader_set_native_exec(int on);
// Empties the native block list; the list (up to `max` addresses written), its length and the
// dispatches it refused.
void overlay_loader_native_block_clear(void);
int overlay_loader_native_block_list(uint32_t* addresses, int max, uint64_t* hits);
// Looks for units again.
void overlay_loader_rescan(void);
// The code-generator hash compiled units must carry; 0 in a build without generated code.
uint32_t overlay_loader_codegen_hash(void);

}  // extern "C"
