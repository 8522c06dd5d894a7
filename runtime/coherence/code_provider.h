// Code provider: which back end runs guest code loaded at run time (overlays).
#pragma once

extern "C" {

enum OverlayBackendKind { OVERLAY_BACKEND_INTERPRETER = 0, OVERLAY_BACKEND_GCC = 1, OVERLAY_BACKEND_TCC = 2 };

// The back end for a requested name ("tcc", "gcc", "interpreter"; empty or anything else asks for
// the default, gcc) given whether a compiler is available; without one, the interpreter.
int overlay_backend_resolve(const char* requested, int compiler_available);
// "interpreter", "gcc" or "tcc"; "interpreter" for an unknown kind.
const char* overlay_backend_name(int kind);
// Settles the active back end for the run.
void code_provider_init(const char* requested, int compiler_available);
// The back end settled by code_provider_init (the interpreter before it).
int code_provider_backend(void);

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
