// Title re-entry statistics of the dispatcher.
#include "runtime/interpreter/diag/title_reentry.h"

#include <cstdio>

#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/text_append.h"

namespace {

constexpr uint32_t kHistory = 32;
constexpr uint32_t kNoFrame = 0xFFFFFFFFu;

struct FrameCount {
    uint32_t frame;
    uint32_t count;
    uint64_t cycle;
};

struct Stats {
    uint32_t address;
    uint32_t max_per_frame;
    uint32_t cur_frame;
    uint32_t cur_count;
    FrameCount history[kHistory];
    uint64_t finished;
};

Stats s_stats[2] = {{0, 0, kNoFrame, 0, {}, 0}, {0, 0, kNoFrame, 0, {}, 0}};

void note(Stats& s) {
    const uint32_t frame = uint32_t(psx_host_frame_count());
    if (s.cur_frame == frame) {
        ++s.cur_count;
        return;
    }
    if (s.cur_frame != kNoFrame) {
        s.history[s.finished++ % kHistory] = {s.cur_frame, s.cur_count, psx_get_cycle_count()};
        if (s.cur_count > s.max_per_frame) s.max_per_frame = s.cur_count;
    }
    s.cur_frame = frame;
    s.cur_count = 1;
}


int append_stats(char* buffer, size_t size, int used, const char* prefix, const Stats& s) {
    used = text_append(buffer, size, used, "  \"%s%08X\": {\"max_per_frame\":%u,\"cur_frame\":%u,\"cur_count\":%u,\"history\":[",
                  prefix, s.address, s.max_per_frame, s.cur_frame, s.cur_count);
    const uint64_t from = s.finished > kHistory ? s.finished - kHistory : 0;
    for (uint64_t n = from; n < s.finished && size_t(used) + 96 <= size; ++n) {
        const FrameCount& f = s.history[n % kHistory];
        used = text_append(buffer, size, used, "%s{\"f\":%u,\"n\":%u,\"cyc\":%llu}", n == from ? "" : ",", f.frame, f.count,
                      (unsigned long long)f.cycle);
    }
    return text_append(buffer, size, used, "]},\n");
}

}  // namespace

extern "C" void title_reentry_note(uint32_t target) {
    for (Stats& s : s_stats) {
        if (s.address != 0 && s.address == target) note(s);
    }
}

extern "C" int dirty_ram_re954_json(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    // Interpreted re-entries have no writer: an empty record under the first address.
    const Stats interp{s_stats[0].address, 0, kNoFrame, 0, {}, 0};
    int used = append_stats(buffer, size, 0, "reentry_interp_", interp);
    used = append_stats(buffer, size, used, "dispatch_", s_stats[0]);
    used = append_stats(buffer, size, used, "dispatch_", s_stats[1]);
    return size_t(used) < size ? used : int(size - 1);
}

void title_reentry_set_addresses(uint32_t first, uint32_t second) {
    s_stats[0].address = first & 0x1FFFFFFFu;
    s_stats[1].address = second & 0x1FFFFFFFu;
}

uint32_t title_reentry_first_address(void) { return s_stats[0].address; }

void title_reentry_reset(void) {
    for (Stats& s : s_stats) s = Stats{0, 0, kNoFrame, 0, {}, 0};
}
