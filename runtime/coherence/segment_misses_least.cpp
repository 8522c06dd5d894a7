// Stand-in until the coherence segment-miss log is built: no miss is recorded.
#include "runtime/coherence/segment_misses.h"

extern "C" uint64_t psx_segment_miss_total(void) { return 0; }
extern "C" uint32_t psx_segment_miss_unique(void) { return 0; }
extern "C" uint32_t psx_segment_miss_summary(uint32_t*, uint32_t*, uint64_t*, uint32_t*, uint32_t) { return 0; }
extern "C" PsxSegmentMiss psx_segment_miss_get(uint64_t seq) { return PsxSegmentMiss{seq, 0, 0, 0, 0, 0, 0}; }
extern "C" const char* psx_segment_miss_kind_name(uint32_t kind) { return kind == 1 ? "bios" : "game"; }
