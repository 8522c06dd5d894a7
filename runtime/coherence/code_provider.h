// Code provider: which back end runs guest code loaded at run time (overlays).
#pragma once

#include "runtime/overlay/backend/overlay_backend.h"

extern "C" {

// Settles the back end for the run (overlay_backend_resolve) and answers it.
int code_provider_init(const char* requested, int compiler_available);

// The background code provider: its name, whether a command is configured, and the optional
// operations that start a run (1 when started), tell whether one runs, and poll once per vblank.
struct CodeProvider {
    const char* name;
    int (*configured)(void);
    int (*request)(void);
    int (*busy)(void);
    void (*poll)(void);
};
// The one provider, "gcc".
const CodeProvider* code_provider_active(void);

}  // extern "C"
