// Code provider: the overlay back end chosen at start-up.
#include "runtime/coherence/code_provider.h"

#include <cstring>

#include "runtime/coherence/autocompile.h"

namespace {
int s_backend = OVERLAY_BACKEND_INTERPRETER;
}

extern "C" int overlay_backend_resolve(const char* requested, int compiler_available) {
    if (!compiler_available) return OVERLAY_BACKEND_INTERPRETER;
    if (requested == nullptr) return OVERLAY_BACKEND_GCC;
    if (std::strcmp(requested, "tcc") == 0) return OVERLAY_BACKEND_TCC;
    if (std::strcmp(requested, "interpreter") == 0) return OVERLAY_BACKEND_INTERPRETER;
    return OVERLAY_BACKEND_GCC;
}

extern "C" const char* overlay_backend_name(int kind) {
    if (kind == OVERLAY_BACKEND_GCC) return "gcc";
    if (kind == OVERLAY_BACKEND_TCC) return "tcc";
    return "interpreter";
}

extern "C" void code_provider_init(const char* requested, int compiler_available) {
    s_backend = overlay_backend_resolve(requested, compiler_available);
}

extern "C" int code_provider_backend(void) { return s_backend; }

// The stand-in runs no compile in the background, so it offers no request, busy or poll operation.
extern "C" const CodeProvider* code_provider_active(void) {
    static const CodeProvider kProvider = {"gcc", autocompile_configured, nullptr, nullptr, nullptr};
    return &kProvider;
}
