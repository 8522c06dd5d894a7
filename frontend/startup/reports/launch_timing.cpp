// Launch timing ring: scoped timers of start-up stages, the 256 most recent kept with their parents.
#include "frontend/startup/reports/launch_timing.h"

#include <chrono>
#include <cstring>

namespace PSXZorvV4 {

namespace {

// The innermost open scope of this thread.
thread_local HostLaunchTimingRing* t_current_ring = nullptr;
thread_local uint64_t t_current_scope = 0;

int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Copies at most 63 characters; returns 1 when the label had to be cut.
uint32_t copy_label(char (&out)[64], const char* label) {
    if (label == nullptr) return 0;
    const size_t n = strnlen(label, 64);
    const size_t kept = n < 63 ? n : 63;
    std::memcpy(out, label, kept);
    out[kept] = 0;
    return n >= 64 ? 1 : 0;
}

}  // namespace

uint64_t HostLaunchTimingRing::next_scope_id() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++next_id_;
}

void HostLaunchTimingRing::record(const HostLaunchTimingRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    HostLaunchTimingRecord& slot = slots_[written_ % kCapacity];
    slot = record;
    ++written_;
    slot.seq = written_;
}

size_t HostLaunchTimingRing::snapshot(HostLaunchTimingRecord* out, size_t capacity, uint64_t* total,
                                      uint64_t* overwritten) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (total != nullptr) *total = written_;
    if (overwritten != nullptr) *overwritten = written_ > kCapacity ? written_ - kCapacity : 0;
    if (out == nullptr) return 0;
    size_t n = capacity < kCapacity ? capacity : kCapacity;
    if (n > written_) n = static_cast<size_t>(written_);
    for (size_t i = 0; i < n; ++i) out[i] = slots_[(written_ - n + i) % kCapacity];
    return n;
}

HostLaunchTimingRing& host_launch_timing_ring() {
    static HostLaunchTimingRing ring;
    return ring;
}

HostLaunchTimingScope::HostLaunchTimingScope(HostLaunchStage stage, const char* package, const char* feature,
                                             HostLaunchTimingRing& ring)
    : ring_(&ring), record_{}, saved_ring_(t_current_ring), saved_scope_(t_current_scope) {
    record_.scope_id = ring.next_scope_id();
    record_.parent_id = saved_ring_ == ring_ ? saved_scope_ : 0;
    record_.stage = stage;
    record_.labels_truncated = copy_label(record_.package, package) | copy_label(record_.feature, feature);
    record_.start_us = now_us();
    t_current_ring = ring_;
    t_current_scope = record_.scope_id;
}

HostLaunchTimingScope::~HostLaunchTimingScope() {
    record_.duration_us = now_us() - record_.start_us;
    t_current_ring = saved_ring_;
    t_current_scope = saved_scope_;
    ring_->record(record_);
}

}  // namespace PSXZorvV4

extern "C" size_t host_launch_timing_snapshot(HostLaunchTimingRecord* out, size_t capacity, uint64_t* total,
                                              uint64_t* overwritten) {
    return PSXZorvV4::host_launch_timing_ring().snapshot(out, capacity, total, overwritten);
}

extern "C" const char* host_launch_timing_stage_name(uint32_t stage) {
    static const char* const kNames[] = {"provider_commit",  "runtime_commit",   "commit",
                                         "disc_hash",        "prepare_resources", "media_provider",
                                         "resolve",          "overlay_verify",   "derived_disc",
                                         "save_state",       "build_disc_index", "overlay_worker",
                                         "overlay_join",     "plugin_activation", "plugin_callback",
                                         "provider_netplay_commit"};
    return stage < 16 ? kNames[stage] : "unknown";
}
