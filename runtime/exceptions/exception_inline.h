// Inline reads of the exception state, for the interrupt check that runs at every block boundary:
// the same answers as psx_get_in_exception, psx_defer_switch_pending and psx_idle_skip_is_enabled.
#pragma once

#include "runtime/clock/idle_skip.h"
#include "runtime/exceptions/exception.h"

namespace exception_inline {

inline int in_exception(void) { return g_psx_in_exception; }

inline bool defer_switch_pending(void) { return g_psx_defer_switch_flag != 0; }

// The idle-skip switch, with the switched-off case answered without a call.
inline bool idle_skip_enabled(void) { return g_idle_skip_enabled != 0 && psx_idle_skip_is_enabled() != 0; }

}  // namespace exception_inline
