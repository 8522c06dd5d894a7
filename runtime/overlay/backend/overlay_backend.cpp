// The overlay compiler back end: the request, the environment override and the gcc toolchain.
#include "runtime/overlay/backend/overlay_backend.h"

#include <cstdio>
#include <cstring>

#include "runtime/env_switch.h"

namespace {

int s_active = OVERLAY_BACKEND_AUTO;
// The back end's own message, apart from the loader's last message.
char s_last_msg[256];

int requested_kind(const char* name) {
    if (name == nullptr) return OVERLAY_BACKEND_AUTO;
    if (std::strcmp(name, "gcc") == 0) return OVERLAY_BACKEND_GCC;
    if (std::strcmp(name, "tcc") == 0) return OVERLAY_BACKEND_TCC;
    if (std::strcmp(name, "auto-no-gcc") == 0) return OVERLAY_BACKEND_AUTO_NO_GCC;
    return OVERLAY_BACKEND_AUTO;
}

int effective(int wanted, int gcc_available) {
    if (wanted == OVERLAY_BACKEND_GCC) return OVERLAY_BACKEND_GCC;
    if (wanted == OVERLAY_BACKEND_AUTO) return gcc_available ? OVERLAY_BACKEND_GCC : OVERLAY_BACKEND_TCC;
    return OVERLAY_BACKEND_TCC;
}

}  // namespace

extern "C" int overlay_backend_resolve(const char* requested, int gcc_available) {
    int wanted = requested_kind(requested);
    if (const char* forced = env_switch_value("PSX_OVERLAY_BACKEND")) {
        // "auto" is taken from the environment too; an unknown value leaves the request.
        if (std::strcmp(forced, "auto") == 0) wanted = OVERLAY_BACKEND_AUTO;
        else if (requested_kind(forced) != OVERLAY_BACKEND_AUTO) wanted = requested_kind(forced);
    }
    s_active = effective(wanted, gcc_available);
    std::snprintf(s_last_msg, sizeof s_last_msg, "backend resolved: want=%s effective=%s (gcc_toolchain=%d)", overlay_backend_name(wanted),
                       overlay_backend_name(s_active), gcc_available);
    return s_active;
}

extern "C" const char* overlay_backend_name(int kind) {
    switch (kind) {
    case OVERLAY_BACKEND_GCC: return "gcc";
    case OVERLAY_BACKEND_TCC: return "tcc";
    case OVERLAY_BACKEND_AUTO_NO_GCC: return "auto-no-gcc";
    default: return "auto";
    }
}

extern "C" int overlay_backend_active(void) { return s_active; }

extern "C" const char* overlay_backend_last_msg(void) { return s_last_msg; }
