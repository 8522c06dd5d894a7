// Services of higher areas that the interrupt check, exception delivery and the traps call.
#include "runtime/exception_hooks.h"

static PsxExceptionHooks s_hooks = {};

extern "C" void psx_exception_set_hooks(const PsxExceptionHooks* hooks) {
    s_hooks = hooks != nullptr ? *hooks : PsxExceptionHooks{};
}

const PsxExceptionHooks* psx_exception_hooks(void) { return &s_hooks; }

uint32_t psx_exception_frame(void) {
    return s_hooks.frame_count != nullptr ? static_cast<uint32_t>(*s_hooks.frame_count) : 0;
}
