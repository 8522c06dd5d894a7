// Reference root-counter section: the 60-byte form, its round trip and its refusals.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/clock/timers.h"
#include "runtime/clock/timers_source.h"
#include "runtime/clock/timers_source_snapshot.h"
#include "runtime/pst_writer.h"

namespace timers_source_snapshot_test {

namespace {

std::vector<uint8_t> wire() {
    std::vector<uint8_t> b(TIMERS_SOURCE_WIRE_BYTES, 0xEE);
    EXPECT_EQ(timers_source_wire_write(b.data()), b.data());
    return b;
}

// Counter 1 gated and mid-count, counter 2 running with cycles pending.
TimersSourceState counting_state() {
    TimersSourceState s{};
    s.t1_mode = 0x0103;
    s.t1_count = 0x1234;
    s.t1_target = 0x2000;
    s.t1_gate = -1;
    s.t1_vblank_level = 0;
    s.t1_last_sync = 0x123456789ull;
    s.t2_count = 0xFFFE;
    s.t2_mode = 0x0258;
    s.t2_target = 0x0100;
    s.t2_phase = 5;
    s.t2_fired = 1;
    s.t2_running = 1;
    s.t2_pending = 300;
    s.t2_deadline = 700;
    return s;
}

class TimersSourceSnapshot : public testing::Test {
protected:
    void TearDown() override { timers_source_reset(); }
};

TEST_F(TimersSourceSnapshot, LayoutOfThePowerOnState) {
    EXPECT_EQ(timers_source_active(), 0);
    timers_init();
    const std::vector<uint8_t> b = wire();
    ASSERT_EQ(b.size(), 60u);
    EXPECT_EQ(pst_load_u32(b.data() + 16), 1u);    // vertical-blank level
    EXPECT_EQ(pst_load_u32(b.data() + 56), 1024u);  // flush deadline
    EXPECT_EQ(timers_source_wire_write(nullptr), nullptr);
}

TEST_F(TimersSourceSnapshot, MidCountStateRoundTripsByteForByte) {
    const TimersSourceState s = counting_state();
    timers_source_state_set(&s);
    const std::vector<uint8_t> saved = wire();
    EXPECT_EQ(pst_load_u32(saved.data() + 12), 0xFFFFFFFFu);  // gate -1
    EXPECT_EQ(pst_load_u64(saved.data() + 20), 0x123456789ull);
    EXPECT_EQ(pst_load_u32(saved.data() + 40), 5u);
    timers_source_reset();
    ASSERT_NE(wire(), saved);
    ASSERT_EQ(timers_source_wire_read(saved.data(), 60), saved.data());
    EXPECT_EQ(wire(), saved);
}

struct Corruption {
    const char* what;
    uint32_t offset;
    uint32_t value;
};

const Corruption kCorruptions[] = {
    {"counter 1 mode bit 13", 0, 0x2000},
    {"counter 1 count beyond 16 bits", 4, 0x10000},
    {"counter 1 target beyond 16 bits", 8, 0x10000},
    {"counter 1 gate 2", 12, 2},
    {"counter 1 gate -2", 12, 0xFFFFFFFEu},
    {"vertical-blank level 2", 16, 2},
    {"counter 2 count beyond 16 bits", 28, 0x10000},
    {"counter 2 mode bit 10", 32, 0x400},
    {"counter 2 target beyond 16 bits", 36, 0x12345},
    {"divide-by-8 phase 8", 40, 8},
    {"fired latch 2", 44, 2},
    {"running 2", 48, 2},
    {"pending past the deadline", 52, 701},
    {"deadline 0", 56, 0},
    {"deadline past 1,024", 56, 1025},
};

TEST_F(TimersSourceSnapshot, CorruptFieldsAreRefusedWithTheStateUntouched) {
    const TimersSourceState s = counting_state();
    timers_source_state_set(&s);
    const std::vector<uint8_t> good = wire();
    timers_source_reset();
    const std::vector<uint8_t> before = wire();
    for (const Corruption& c : kCorruptions) {
        std::vector<uint8_t> bad = good;
        pst_store_u32(bad.data() + c.offset, c.value);
        EXPECT_EQ(timers_source_wire_read(bad.data(), 60), nullptr) << c.what;
        EXPECT_EQ(wire(), before) << c.what;
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(timers_source_wire_read(longer.data(), 59), nullptr);
    EXPECT_EQ(timers_source_wire_read(longer.data(), 61), nullptr);
    EXPECT_EQ(timers_source_wire_read(nullptr, 60), nullptr);
    EXPECT_EQ(wire(), before);
}

}  // namespace

}  // namespace timers_source_snapshot_test
