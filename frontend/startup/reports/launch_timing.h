// Launch timing ring: scoped timers of start-up stages, the 256 most recent kept with their parents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace PSXZorvV4 {

enum HostLaunchStage : uint32_t {
    provider_commit = 0,
    runtime_commit = 1,
    commit = 2,
    disc_hash = 3,
    prepare_resources = 4,
    media_provider = 5,
    resolve = 6,
    overlay_verify = 7,
    derived_disc = 8,
    save_state = 9,
    build_disc_index = 10,
    overlay_worker = 11,
    overlay_join = 12,
    plugin_activation = 13,
    plugin_callback = 14,
    provider_netplay_commit = 15,
};

}  // namespace PSXZorvV4

extern "C" {

struct HostLaunchTimingRecord {
    uint64_t seq;
    uint64_t scope_id;
    uint64_t parent_id;
    int64_t start_us;
    int64_t duration_us;
    uint32_t stage;
    uint32_t ok;
    uint32_t labels_truncated;
    char package[64];
    char feature[64];
};

// Copies the min(capacity, 256, written) most recent records, oldest first, and returns the count;
// total and overwritten (written - 256, or 0) when asked for. Without out, returns 0.
size_t host_launch_timing_snapshot(HostLaunchTimingRecord* out, size_t capacity, uint64_t* total,
                                   uint64_t* overwritten);
// The stage's name, or "unknown" above 15.
const char* host_launch_timing_stage_name(uint32_t stage);

}  // extern "C"

namespace PSXZorvV4 {

class HostLaunchTimingRing {
public:
    static constexpr size_t kCapacity = 256;
    uint64_t next_scope_id();
    void record(const HostLaunchTimingRecord& record);
    size_t snapshot(HostLaunchTimingRecord* out, size_t capacity, uint64_t* total, uint64_t* overwritten);

private:
    std::mutex mutex_;
    HostLaunchTimingRecord slots_[kCapacity] = {};
    uint64_t next_id_ = 0;
    uint64_t written_ = 0;
};

HostLaunchTimingRing& host_launch_timing_ring();

// Times one stage from construction to destruction; the owner sets ok before the end on success.
class HostLaunchTimingScope {
public:
    HostLaunchTimingScope(HostLaunchStage stage, const char* package, const char* feature,
                          HostLaunchTimingRing& ring = host_launch_timing_ring());
    ~HostLaunchTimingScope();
    HostLaunchTimingScope(const HostLaunchTimingScope&) = delete;
    HostLaunchTimingScope& operator=(const HostLaunchTimingScope&) = delete;
    void set_ok() { record_.ok = 1; }

private:
    HostLaunchTimingRing* ring_;
    HostLaunchTimingRecord record_;
    HostLaunchTimingRing* saved_ring_;
    uint64_t saved_scope_;
};

}  // namespace PSXZorvV4
