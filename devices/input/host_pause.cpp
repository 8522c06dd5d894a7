// Host pause stack: nested reasons for holding the guest, with a probe that may refuse a pause.
#include "devices/input/host_pause.h"

namespace {

constexpr int kMaxPauseDepth = 8;

const char* s_reasons[kMaxPauseDepth] = {};
int s_depth = 0;
PsxHostPauseRefuseProbe s_refuse_probe = nullptr;

}  // namespace

extern "C" int psx_host_pause_push(const char* reason) {
    const char* name = reason != nullptr ? reason : "host";
    if (s_refuse_probe != nullptr && s_refuse_probe(name)) return 0;
    if (s_depth >= kMaxPauseDepth) return 0;
    s_reasons[s_depth++] = name;
    return 1;
}

extern "C" void psx_host_pause_pop(void) {
    if (s_depth > 0) s_reasons[--s_depth] = nullptr;
}

extern "C" int psx_host_pause_depth(void) { return s_depth; }

extern "C" const char* psx_host_pause_reason(void) { return s_depth > 0 ? s_reasons[s_depth - 1] : nullptr; }

extern "C" void psx_host_pause_set_refuse_probe(PsxHostPauseRefuseProbe probe) { s_refuse_probe = probe; }
