// Freeze watchdog building blocks: dump policy, distinct-value set, function diversity and the
// wedge classifier. The program carries them without a sampler that calls them.
#include "frontend/startup/reports/freeze_dump.h"

namespace {

constexpr uint32_t kHealthyRearm = 600;
constexpr uint32_t kQuietToEndEpisode = 20;
constexpr uint32_t kFailuresToGiveUp = 3;

bool is_wedge(int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 5; }
bool class_b(uint32_t kind) { return kind == 1; }

void end_episode(FreezeDumpPolicy* p) {
    p->quiet = 0;
    p->episode_kind = 0;
    p->in_episode = 0;
}

}  // namespace

extern "C" int freeze_dump_policy_observe(FreezeDumpPolicy* p, int kind, int suppressed) {
    if (p == nullptr || suppressed != 0) return 0;
    if (is_wedge(kind)) {
        p->quiet = 0;
        p->healthy = 0;
        if (p->in_episode) {
            if (kind != 1 || p->episode_kind == 1) return 0;
            p->episode_kind = 1;
        } else {
            p->in_episode = 1;
            p->episode_kind = static_cast<uint32_t>(kind);
        }
        const bool b = class_b(p->episode_kind);
        if (b ? p->done_b : p->done_a) {
            ++p->skipped;
            return 0;
        }
        p->pending_kind = b ? 1 : p->episode_kind;
        return 1;
    }
    if (kind != 0) return 0;
    if (p->healthy < kHealthyRearm) ++p->healthy;
    if (p->healthy >= kHealthyRearm) {
        if (p->done_a && !p->rearmed_a) {
            p->done_a = 0;
            p->failures_a = 0;
            p->rearmed_a = 1;
        }
        if (p->done_b && !p->rearmed_b) {
            p->done_b = 0;
            p->failures_b = 0;
            p->rearmed_b = 1;
        }
    }
    if (p->in_episode && ++p->quiet >= kQuietToEndEpisode) end_episode(p);
    return 0;
}

extern "C" void freeze_dump_policy_record_result(FreezeDumpPolicy* p, int succeeded) {
    if (p == nullptr || p->pending_kind == 0) return;
    const bool b = class_b(p->pending_kind);
    if (succeeded) {
        (b ? p->done_b : p->done_a) = 1;
        ++p->written;
    } else {
        ++p->failed;
        uint32_t& failures = b ? p->failures_b : p->failures_a;
        if (++failures >= kFailuresToGiveUp) (b ? p->done_b : p->done_a) = 1;
        end_episode(p);
    }
    p->pending_kind = 0;
}

extern "C" int freeze_distinct_add(FreezeDistinctSet* set, uint32_t value) {
    if (set->count > 8) return 1;
    for (uint32_t i = 0; i < set->count; ++i) {
        if (set->values[i] == value) return 0;
    }
    set->values[set->count++] = value;
    return set->count > 8 ? 1 : 0;
}

extern "C" int freeze_window_fn_diversity(uint64_t first, uint64_t end, uint64_t other_first, FreezeFnReader reader) {
    const uint64_t start = first > other_first ? first : other_first;
    if (start >= end || reader == nullptr) return -1;
    FreezeDistinctSet set{};
    bool any = false;
    for (uint64_t i = start; i < end; ++i) {
        int exists = 0;
        int excluded = 0;
        uint32_t function = 0;
        reader(i, &exists, &function, &excluded);
        if (!exists) continue;
        any = true;
        if (excluded) continue;
        if (freeze_distinct_add(&set, function)) return 9;
    }
    return any ? static_cast<int>(set.count) : -1;
}

extern "C" int freeze_wedge_classify(const FreezeHeartbeatSample* samples, size_t count, int diversity,
                                     FreezeWedgeVeto veto) {
    if (samples == nullptr || count < 2) return 0;
    const FreezeHeartbeatSample& f = samples[0];
    const FreezeHeartbeatSample& l = samples[count - 1];
    if (l.t <= f.t) return 1;
    const uint64_t span = l.t - f.t;
    const uint64_t grown = l.n > f.n ? l.n - f.n : 0;
    if (grown / span > 20000) return 2;
    if (span < 10) return 3;
    for (size_t i = 1; i < count; ++i) {
        if (samples[i].m != f.m || samples[i].a != f.a || samples[i].b != f.b) return 0;
    }
    if (diversity < -1 || diversity > 8) return 0;
    const uint64_t capped = span < 4294967294ull ? span : 4294967294ull;
    if (veto == nullptr || veto(capped + 1, count, diversity) == 0) return 5;
    return 0;
}
