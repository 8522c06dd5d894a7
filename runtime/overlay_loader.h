// Overlay loader: the cycle-flush hook of a running native unit and the code-write notes.
#pragma once

#include <cstdint>

extern "C" {

typedef void (*PsxOverlayFlushFn)(uint32_t arg);

// The innermost running unit's cycle flush; null outside units. Called before every guest store.
extern PsxOverlayFlushFn g_overlay_flush_pending_cycles;

// Advances the code-write generation (guest code pages changed).
void overlay_loader_note_code_write(void);
// Blacklists a native unit on the call stack whose ranges the store overlaps.
void overlay_loader_active_write_check(uint32_t address, uint32_t width);
// Re-arms unit validation after RAM was replaced.
void overlay_loader_resync_validation_after_restore(void);

}  // extern "C"
