// Services of higher areas that the interrupt check, exception delivery and the traps call.
#include "runtime/exceptions/exception_hooks.h"

#include "runtime/clock/host_frame.h"

static PsxExceptionHooks s_hooks = {};

extern "C" void psx_exception_set_hooks(const PsxExceptionHooks* hooks) {
    s_hooks = hooks != nullptr ? *hooks : PsxExceptionHooks{};
}

const PsxExceptionHooks* psx_exception_hooks(void) { return &s_hooks; }

uint32_t psx_exception_frame(void) {
    return static_cast<uint32_t>(psx_host_frame_count());
}
