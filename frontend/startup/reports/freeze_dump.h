// Freeze dumps: the one fatal dump per process, and the watchdog's building blocks.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Sets the backend name of dump files (at most 31 characters; empty keeps the current name).
void freeze_heartbeat_start(const char* name);
void freeze_heartbeat_set_paused(int paused);
// Writes psx_freeze_dump_<backend>_<seconds>_<counter>.json once per process; signal-safe.
void freeze_heartbeat_fatal_dump(const char* reason);
// "psx_freeze_dump_%s_%lld_%u.json"; 1 when it fitted, else 0.
int freeze_dump_format_path(char* buffer, size_t size, const char* backend, long long epoch_seconds,
                            unsigned counter);

struct FreezeDumpPolicy {
    uint32_t written;
    uint32_t failed;
    uint32_t skipped;
    uint32_t quiet;
    uint32_t episode_kind;
    uint32_t pending_kind;
    uint32_t failures_a;
    uint32_t failures_b;
    uint32_t done_a;
    uint32_t done_b;
    uint32_t in_episode;
    uint32_t healthy;
    uint32_t rearmed_a;
    uint32_t rearmed_b;
};

struct FreezeDistinctSet {
    uint32_t values[9];
    uint32_t count;
};

struct FreezeHeartbeatSample {
    uint64_t t;
    uint64_t n;
    uint64_t m;
    int32_t a;
    int32_t b;
};

// Wedge kinds: 0 none, 1 T stalled, 2 N too fast, 3 T barely moved, 4 fatal, 5 same position.
int freeze_dump_policy_observe(FreezeDumpPolicy* policy, int kind, int suppressed);
void freeze_dump_policy_record_result(FreezeDumpPolicy* policy, int succeeded);
int freeze_distinct_add(FreezeDistinctSet* set, uint32_t value);

// Reports whether index holds an entry, its function value and whether it is excluded.
typedef void (*FreezeFnReader)(uint64_t index, int* exists, uint32_t* function, int* excluded);
int freeze_window_fn_diversity(uint64_t first, uint64_t end, uint64_t other_first, FreezeFnReader reader);
typedef int (*FreezeWedgeVeto)(uint64_t span_plus_one, size_t count, int diversity);
int freeze_wedge_classify(const FreezeHeartbeatSample* samples, size_t count, int diversity, FreezeWedgeVeto veto);

}  // extern "C"
