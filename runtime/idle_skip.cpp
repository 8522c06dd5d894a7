// Idle skip: busy-wait detection is not part of this build, so it is off and a check changes nothing.
#include "runtime/idle_skip.h"

extern "C" int psx_idle_skip_is_enabled(void) { return 0; }
extern "C" void psx_idle_note_check(CPUState*, uint32_t) {}
