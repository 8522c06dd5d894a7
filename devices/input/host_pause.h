// Host pause stack: nested reasons for holding the guest, with a probe that may refuse a pause.
#pragma once

extern "C" {

// Answers true to refuse a pause requested for `reason`.
typedef bool (*PsxHostPauseRefuseProbe)(const char* reason);

// Pushes a pause reason (null means "host"); 1 when pushed, 0 when the probe refuses it or 8
// reasons are already held. A refused push leaves the stack unchanged.
int psx_host_pause_push(const char* reason);
// Removes the innermost reason; nothing when none is held.
void psx_host_pause_pop(void);
// The number of reasons held; 0 means the guest runs.
int psx_host_pause_depth(void);
// The innermost reason, or null when none is held.
const char* psx_host_pause_reason(void);
// Installs the refuse probe; null removes it.
void psx_host_pause_set_refuse_probe(PsxHostPauseRefuseProbe probe);

}  // extern "C"
