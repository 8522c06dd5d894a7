// Overlay loader: the cycle-flush hook of a running native unit, the code-write notes and the
// architecture word of cache paths.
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

}  // extern "C"
