// Launch timing ring: wrap-around, label limits, nesting per thread and per ring.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "frontend/startup/reports/launch_timing.h"

namespace launch_timing_test {

namespace {

using PSXZorvV4::HostLaunchTimingRing;
using PSXZorvV4::HostLaunchTimingScope;

std::vector<HostLaunchTimingRecord> snapshot(HostLaunchTimingRing& ring, size_t capacity, uint64_t* total = nullptr,
                                             uint64_t* overwritten = nullptr) {
    std::vector<HostLaunchTimingRecord> out(capacity);
    out.resize(ring.snapshot(out.data(), capacity, total, overwritten));
    return out;
}

TEST(LaunchTiming, The257thRecordOverwritesTheFirst) {
    HostLaunchTimingRing ring;
    for (int i = 0; i < 257; ++i) HostLaunchTimingScope scope(PSXZorvV4::commit, nullptr, nullptr, ring);
    uint64_t total = 0;
    uint64_t overwritten = 0;
    const auto records = snapshot(ring, 300, &total, &overwritten);
    EXPECT_EQ(total, 257u);
    EXPECT_EQ(overwritten, 1u);
    ASSERT_EQ(records.size(), 256u);
    EXPECT_EQ(records.front().seq, 2u);
    EXPECT_EQ(records.front().scope_id, 2u);
    EXPECT_EQ(records.back().seq, 257u);
    EXPECT_EQ(ring.snapshot(nullptr, 10, &total, nullptr), 0u);
}

TEST(LaunchTiming, SnapshotCapacityAndCount) {
    HostLaunchTimingRing ring;
    for (int i = 0; i < 3; ++i) HostLaunchTimingScope scope(PSXZorvV4::resolve, nullptr, nullptr, ring);
    uint64_t overwritten = 99;
    EXPECT_EQ(snapshot(ring, 10, nullptr, &overwritten).size(), 3u);
    EXPECT_EQ(overwritten, 0u);
    const auto two = snapshot(ring, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].seq, 2u) << "the most recent, oldest first";
}

TEST(LaunchTiming, LabelsAtTheLengthLimits) {
    HostLaunchTimingRing ring;
    const std::string l63(63, 'p');
    const std::string l64(64, 'f');
    { HostLaunchTimingScope scope(PSXZorvV4::disc_hash, l63.c_str(), nullptr, ring); }
    { HostLaunchTimingScope scope(PSXZorvV4::disc_hash, l63.c_str(), l64.c_str(), ring); }
    const auto records = snapshot(ring, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::string(records[0].package), l63);
    EXPECT_EQ(std::string(records[0].feature), "");
    EXPECT_EQ(records[0].labels_truncated, 0u);
    EXPECT_EQ(std::string(records[1].feature), std::string(63, 'f'));
    EXPECT_EQ(records[1].labels_truncated, 1u);
}

TEST(LaunchTiming, ParentsFollowNestingOnTheSameThreadAndRing) {
    HostLaunchTimingRing ring;
    HostLaunchTimingRing other;
    uint64_t worker_parent = 99;
    {
        HostLaunchTimingScope outer(PSXZorvV4::runtime_commit, "outer", nullptr, ring);
        {
            HostLaunchTimingScope inner(PSXZorvV4::commit, "inner", nullptr, ring);
            inner.set_ok();
            // A scope of another ring under a scope of this one has no parent.
            HostLaunchTimingScope foreign(PSXZorvV4::commit, "foreign", nullptr, other);
        }
        std::thread worker([&] {
            HostLaunchTimingScope scope(PSXZorvV4::overlay_worker, "worker", nullptr, ring);
        });
        worker.join();
    }
    const auto records = snapshot(ring, 10);
    ASSERT_EQ(records.size(), 3u);
    // Recorded in end order: inner, worker, outer.
    EXPECT_STREQ(records[0].package, "inner");
    EXPECT_EQ(records[0].parent_id, records[2].scope_id);
    EXPECT_EQ(records[0].ok, 1u);
    EXPECT_STREQ(records[1].package, "worker");
    worker_parent = records[1].parent_id;
    EXPECT_EQ(worker_parent, 0u) << "the worker thread has no open scope";
    EXPECT_STREQ(records[2].package, "outer");
    EXPECT_EQ(records[2].parent_id, 0u);
    EXPECT_EQ(records[2].ok, 0u);
    EXPECT_LT(records[2].scope_id, records[0].scope_id) << "identities follow start order";
    EXPECT_GE(records[2].duration_us, records[0].duration_us);
    const auto foreign = snapshot(other, 1);
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_EQ(foreign[0].parent_id, 0u);
}

TEST(LaunchTiming, StageNames) {
    EXPECT_STREQ(host_launch_timing_stage_name(0), "provider_commit");
    EXPECT_STREQ(host_launch_timing_stage_name(12), "overlay_join");
    EXPECT_STREQ(host_launch_timing_stage_name(15), "provider_netplay_commit");
    EXPECT_STREQ(host_launch_timing_stage_name(16), "unknown");
}

}  // namespace

}  // namespace launch_timing_test
