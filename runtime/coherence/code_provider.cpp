// Code provider: the overlay back end chosen at start-up.
#include "runtime/coherence/code_provider.h"

#include "runtime/coherence/autocompile.h"

extern "C" int code_provider_init(const char* requested, int compiler_available) {
    return overlay_backend_resolve(requested, compiler_available);
}

extern "C" const CodeProvider* code_provider_active(void) {
    static const CodeProvider kProvider = {"gcc", autocompile_configured, autocompile_request, autocompile_busy,
                                           autocompile_poll_main};
    return &kProvider;
}
