// The overlay compiler back end (the cache tier new units are built for).
#pragma once

extern "C" {

enum OverlayBackendKind {
    OVERLAY_BACKEND_GCC = 1,
    OVERLAY_BACKEND_AUTO = 2,
    OVERLAY_BACKEND_TCC = 3,
    OVERLAY_BACKEND_AUTO_NO_GCC = 4,
};

// The effective back end (gcc or tcc) for a requested name ("gcc", "tcc", "auto-no-gcc"; anything
// else, empty or null asks for automatic) given whether a gcc toolchain is available; a non-empty
// PSX_OVERLAY_BACKEND of a known value decides instead. Stored as the active back end.
int overlay_backend_resolve(const char* requested, int gcc_available);
// "gcc", "auto", "tcc", "auto-no-gcc" for 1 to 4, "auto" for anything else.
const char* overlay_backend_name(int kind);
// The back end of the last resolution (automatic before the first).
int overlay_backend_active(void);
// The line of the last resolution ("" before the first); the loader's last message is left alone.
const char* overlay_backend_last_msg(void);

}  // extern "C"
