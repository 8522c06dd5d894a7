// Game-start latch of the dispatch trace; the per-dispatch recorder that sets it arrives with the dispatcher.
#include "runtime/fntrace.h"

static int s_fntrace_game_started = 0;

extern "C" int fntrace_is_game_started(void) { return s_fntrace_game_started; }

extern "C" void fntrace_restore_game_started(int started) { s_fntrace_game_started = started ? 1 : 0; }
