// Stand-in until the coherence segment-miss count is built: no miss is counted.
#include "runtime/coherence/segment_misses.h"

extern "C" uint64_t psx_segment_miss_total(void) { return 0; }
