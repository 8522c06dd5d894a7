// Code provider: the overlay back end chosen at start-up.
#include "runtime/coherence/code_provider.h"

#include "runtime/coherence/autocompile.h"

extern "C" int code_provider_init(const char* requested, int compiler_available) {
    return overlay_backend_resolve(requested, compiler_available);
}

// The stand-in runs no compile in the background, so it offers no request, busy or poll operation.
extern "C" const CodeProvider* code_provider_active(void) {
    static const CodeProvider kProvider = {"gcc", autocompile_configured, nullptr, nullptr, nullptr};
    return &kProvider;
}
