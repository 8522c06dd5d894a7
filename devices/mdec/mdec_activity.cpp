// MDEC activity for the host: decode count, colour-decode time stamp, recent-activity queries.
#include "devices/mdec/mdec_activity.h"

#include "devices/mdec/mdec.h"
#include "runtime/clock/clock.h"

static const uint64_t kNoColourDecode = static_cast<uint64_t>(-1000);
// 10 ms of guest time at 33.8688 MHz.
static const uint64_t kCyclesPer10ms = 338688;

uint64_t mdec_last_color_decode_cycle = kNoColourDecode;
static uint32_t s_decode_count = 0;

void mdec_activity_note_decode(void) { ++s_decode_count; }

void mdec_activity_note_colour(void) { mdec_last_color_decode_cycle = psx_cycle_count; }

void mdec_activity_reset(void) {
    mdec_last_color_decode_cycle = kNoColourDecode;
    s_decode_count = 0;
}

extern "C" uint32_t mdec_get_decode_count(void) { return s_decode_count; }

extern "C" int mdec_recently_active(uint32_t units) {
    const uint64_t now = psx_cycle_count;
    const uint64_t last = mdec_last_color_decode_cycle;
    if (last > now) return 0;  // also the "no colour decode yet" value
    return now - last <= uint64_t(units) * kCyclesPer10ms + kCyclesPer10ms / 2 ? 1 : 0;
}

extern "C" int64_t mdec_color_age_cycles(void) {
    const uint64_t now = psx_cycle_count;
    const uint64_t last = mdec_last_color_decode_cycle;
    if (last == kNoColourDecode || last > now) return -1;
    return static_cast<int64_t>(now - last);
}
