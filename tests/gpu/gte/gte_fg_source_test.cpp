// Frame-generation source table: notes of projected vertices by screen position, their aging, the
// choice between points that share a position, and the reuse of ring slots.
#include <gtest/gtest.h>

#include <cstdint>

#include "gpu/gte/gte_fg_source.h"
#include "gpu/gte/gte_hooks.h"
#include "runtime/clock/host_frame.h"

namespace gte_fg_source_test {

namespace {

using PSXZorv::GTE::fgsrc_note;
using PSXZorv::GTE::GTEState;
using PSXZorv::GTE::GTEVector;

uint32_t sxy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }

class GteFgSourceTable : public ::testing::Test {
protected:
    void SetUp() override {
        psx_host_frame_counter_register(&frame_);
        gte_fg_source_set(0);
        gte_fg_source_set(1);
        ASSERT_TRUE(gte_fg_source_enabled());
        state_.RT[0][0] = state_.RT[1][1] = state_.RT[2][2] = 0x1000;  // identity rotation
        state_.H = 200;
    }
    void TearDown() override {
        gte_fg_source_set(0);
        psx_host_frame_counter_register(nullptr);
    }
    // Notes a vertex whose camera-space position is (x, y, z) through a zero translation.
    void note(uint32_t word, int16_t x, int16_t y, int16_t z, uint32_t site = 0x80012340) {
        fgsrc_note(word, site, GTEVector{x, y, z}, state_);
    }
    int lookup(uint32_t word) { return gte_fg_source_lookup(int32_t(word), out_); }

    uint64_t frame_ = 10;
    GTEState state_{};
    GteFgSource out_[2]{};
};

TEST_F(GteFgSourceTable, SwitchAllocatesEmptyAndFreesEverything) {
    EXPECT_NE(g_gte_hooks & GTE_HOOKS_FG_SOURCE, 0u);
    note(sxy(5, 6), 1, 2, 300);
    EXPECT_EQ(lookup(sxy(5, 6)), 1);
    gte_fg_source_set(0);
    EXPECT_FALSE(gte_fg_source_enabled());
    EXPECT_EQ(g_gte_hooks & GTE_HOOKS_FG_SOURCE, 0u);
    EXPECT_EQ(lookup(sxy(5, 6)), 0);
    gte_fg_source_set(1);
    EXPECT_EQ(lookup(sxy(5, 6)), 0);  // on again starts empty
}

TEST_F(GteFgSourceTable, RecordCarriesCameraSpacePositionAndScaledDistance) {
    state_.TR[0] = 100;
    state_.TR[2] = -50;
    state_.RT[0][1] = 0x800;  // x gains y / 2
    note(sxy(-3, 7), 10, 20, 400, 0x80055550);
    ASSERT_EQ(lookup(sxy(-3, 7)), 1);
    EXPECT_EQ(out_[0].cx, 100 + 10 + 10);
    EXPECT_EQ(out_[0].cy, 20);
    EXPECT_EQ(out_[0].cz, 350);
    EXPECT_EQ(out_[0].h, 200u);
    EXPECT_EQ(out_[0].site, 0x80055550u);
    EXPECT_NE(out_[0].hash, 0u);
}

TEST_F(GteFgSourceTable, HashIdentifiesSiteAndVertexNotPosition) {
    note(sxy(1, 1), 10, 20, 30, 0x100);
    note(sxy(2, 2), 10, 20, 30, 0x100);
    note(sxy(3, 3), 10, 20, 31, 0x100);
    note(sxy(4, 4), 10, 20, 30, 0x104);
    uint32_t hash[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(lookup(sxy(i + 1, i + 1)), 1);
        hash[i] = out_[0].hash;
    }
    EXPECT_EQ(hash[0], hash[1]);
    EXPECT_NE(hash[0], hash[2]);
    EXPECT_NE(hash[0], hash[3]);
}

TEST_F(GteFgSourceTable, ScreenPositionsOutsideTheTableAreIgnored) {
    const uint32_t words[] = {sxy(-1025, 0), sxy(1024, 0), sxy(0, -1025), sxy(0, 1024)};
    for (uint32_t w : words) {
        note(w, 1, 1, 100);
        EXPECT_EQ(lookup(w), 0) << std::hex << w;
    }
    note(sxy(-1024, 1023), 1, 1, 100);
    EXPECT_EQ(lookup(sxy(-1024, 1023)), 1);
}

TEST_F(GteFgSourceTable, PointsSharingAPositionInOneFrame) {
    struct Case {
        const char* name;
        int16_t second_z, third_z;
        int third;  // notes made: 2 or 3
        int found;  // records a lookup returns
    };
    const Case cases[] = {
        {"same point within 2 keeps one", 102, 0, 2, 1},
        {"other depth becomes the secondary", 110, 0, 2, 2},
        {"third distinct point is a conflict", 110, 120, 3, 0},
        {"third note at the secondary's point", 110, 111, 3, 2},
    };
    int x = 0;
    for (const Case& c : cases) {
        const uint32_t w = sxy(++x, 50);
        note(w, 0, 0, 100);
        note(w, 0, 0, c.second_z);
        if (c.third == 3) note(w, 0, 0, c.third_z);
        EXPECT_EQ(lookup(w), c.found) << c.name;
    }
}

TEST_F(GteFgSourceTable, SamePointKeepsTheSmallerHash) {
    const uint32_t w = sxy(9, 9);
    note(w, 0, 0, 100, 0x10);
    ASSERT_EQ(lookup(w), 1);
    const uint32_t first = out_[0].hash;
    note(w, 0, 1, 101, 0x20);
    ASSERT_EQ(lookup(w), 1);
    const uint32_t kept = out_[0].hash;
    note(sxy(10, 9), 0, 1, 101, 0x20);
    ASSERT_EQ(lookup(sxy(10, 9)), 1);
    EXPECT_EQ(kept, std::min(first, out_[0].hash));
}

TEST_F(GteFgSourceTable, ConflictClearsAtTheNextFrame) {
    const uint32_t w = sxy(7, 7);
    note(w, 0, 0, 100);
    note(w, 0, 0, 200);
    note(w, 0, 0, 300);
    EXPECT_EQ(lookup(w), 0);
    frame_++;
    note(w, 0, 0, 400);
    ASSERT_EQ(lookup(w), 1);
    EXPECT_EQ(out_[0].cz, 400);
}

TEST_F(GteFgSourceTable, CellsAgeOutAfterFourFrames) {
    const struct {
        uint64_t later;
        int found;
    } cases[] = {{0, 1}, {3, 1}, {4, 1}, {5, 0}, {6, 0}};
    for (const auto& c : cases) {
        frame_ = 100;
        const uint32_t w = sxy(int(c.later), 200);
        note(w, 0, 0, 100);
        frame_ = 100 + c.later;
        EXPECT_EQ(lookup(w), c.found) << "looked up " << c.later << " frames later";
    }
}

TEST_F(GteFgSourceTable, ReusedRingSlotInvalidatesTheOlderNote) {
    const uint32_t w = sxy(0, 0);
    note(w, 0, 0, 100);
    note(w, 0, 0, 500);
    ASSERT_EQ(lookup(w), 2);
    // The first note's slot is reused by the 0x20000th note after it; the second's is not yet.
    for (uint32_t i = 0; i < 0x1FFFF; ++i) note(sxy(1 + int(i % 1000), 1 + int(i / 1000)), 0, 0, 7);
    ASSERT_EQ(lookup(w), 1);
    EXPECT_EQ(out_[0].cz, 500);
}

}  // namespace

namespace {

GteFgSource candidate(uint32_t hash, uint32_t id) { return GteFgSource{hash, 0, 0, 0, 0, 0, id}; }

TEST(GteFgSourceChoice, ConfirmedByHashElseNearestInTimeAcrossTheIdWrap) {
    const struct {
        const char* name;
        int count[3];
        uint32_t ref_hash, ref_id;
        uint32_t id0, id1;
        int expected;  // index into the two candidates of vertex 0, -1 for none
    } cases[] = {
        {"hash confirms the second", {2, 1, 0}, 0x22, 500, 100, 900, 1},
        {"hash confirms the first", {2, 1, 1}, 0x11, 900, 100, 900, 0},
        {"nearest id", {2, 1, 0}, 0x99, 120, 100, 900, 0},
        {"nearest id, second", {2, 0, 1}, 0x99, 880, 100, 900, 1},
        {"nearest across the wrap", {2, 1, 0}, 0x99, 3, 0x80000000u, 0xFFFFFFF0u, 1},
        {"nearest across the wrap, reference before", {2, 1, 0}, 0x99, 0xFFFFFFFEu, 0x7FFFFFFFu, 5, 1},
        {"no reference", {2, 2, 0}, 0x99, 3, 1, 2, -1},
        {"nothing found", {0, 1, 1}, 0x11, 3, 1, 2, -1},
    };
    for (const auto& c : cases) {
        GteFgSource found[3][2] = {};
        found[0][0] = candidate(0x11, c.id0);
        found[0][1] = candidate(0x22, c.id1);
        for (int j = 1; j < 3; ++j) {
            found[j][0] = candidate(c.ref_hash, c.ref_id);
            found[j][1] = candidate(0x33, c.ref_id);
        }
        const GteFgSource* s = gte_fg_source_choose(0, c.count, found);
        if (c.expected < 0) EXPECT_EQ(s, nullptr) << c.name;
        else EXPECT_EQ(s, &found[0][c.expected]) << c.name;
    }
    GteFgSource one[3][2] = {{candidate(0x44, 7)}};
    const int count[3] = {1, 0, 0};
    EXPECT_EQ(gte_fg_source_choose(0, count, one), &one[0][0]);
}

}  // namespace

}  // namespace gte_fg_source_test
