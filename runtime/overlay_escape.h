// Overlay loader clean-up after a scheduler escape abandoned a running native unit.
#pragma once

extern "C" {

// Calls a pending overlay cycle flush with 0 and clears it.
void overlay_loader_shadow_scheduler_escape_fixup(void);

}  // extern "C"
