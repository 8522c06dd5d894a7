// The mod controller source: player 1 only, the states it may supply and their neutral stand-in,
// the warning on the 1st, 601st... invalid state, one call per frame and the one released pad
// after the source goes away.
#include <gtest/gtest.h>

#include <string>

#include "devices/input/host_input_reset.h"
#include "devices/input/pads/mod_controller_source.h"

namespace mod_controller_source_test {

namespace {

struct Mod {
    int answer = 1;
    DEZEvuControllerState state{28, 0xFFFF, 128, 128, 128, 128, 1};
    int calls = 0;
};
Mod s_mod;

int source(DEZEvuControllerState* state) {
    ++s_mod.calls;
    *state = s_mod.state;
    return s_mod.answer;
}

int other_source(DEZEvuControllerState*) { return 0; }

class ModControllerSource : public testing::Test {
protected:
    void SetUp() override {
        host_input_reset();
        s_mod = Mod{};
    }
    void TearDown() override { host_input_reset(); }

    // One frame's first sample; returns the result and keeps the state and released flag.
    int next_frame() {
        mod_controller_source_begin_frame();
        return sample();
    }
    int sample() {
        got_ = DEZEvuControllerState{};
        released_ = -1;
        return mod_controller_source_sample(0, &got_, &released_);
    }

    DEZEvuControllerState got_{};
    int released_ = -1;
};

void expect_state(const DEZEvuControllerState& s, uint32_t buttons, uint32_t lx, uint32_t ly, uint32_t rx,
                  uint32_t ry, uint32_t analog, const char* name) {
    EXPECT_EQ(s.struct_size, 28u) << name;
    EXPECT_EQ(s.buttons, buttons) << name;
    EXPECT_EQ(s.left_x, lx) << name;
    EXPECT_EQ(s.left_y, ly) << name;
    EXPECT_EQ(s.right_x, rx) << name;
    EXPECT_EQ(s.right_y, ry) << name;
    EXPECT_EQ(s.analog, analog) << name;
}

TEST_F(ModControllerSource, OnlyPlayer0CanBeHookedAndOthersAreRefusedSilently) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_controller_source(1, source), 0);
    EXPECT_EQ(psx_mod_set_controller_source(-1, source), 0);
    EXPECT_EQ(psx_mod_set_controller_source(1, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(mod_controller_source_present(0), 0);
    EXPECT_EQ(psx_mod_set_controller_source_connected(0, 1), 0) << "no source installed";

    ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
    EXPECT_EQ(mod_controller_source_present(0), 1);
    EXPECT_EQ(mod_controller_source_connected(0), 1) << "installing connects";
    EXPECT_EQ(mod_controller_source_present(1), 0);
    EXPECT_EQ(mod_controller_source_connected(1), 0);
    struct Case {
        int player, value, result, connected;
    };
    const Case cases[] = {{0, 0, 1, 0}, {0, 2, 0, 0}, {0, -1, 0, 0}, {1, 1, 0, 0}, {0, 1, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(psx_mod_set_controller_source_connected(c.player, c.value), c.result) << c.player << " " << c.value;
        EXPECT_EQ(mod_controller_source_connected(0), c.connected) << c.player << " " << c.value;
    }
    EXPECT_EQ(mod_controller_source_sample(1, &got_, &released_), 0);
    EXPECT_EQ(released_, 0);
    EXPECT_EQ(mod_controller_source_sample(0, nullptr, &released_), 0);
    EXPECT_EQ(s_mod.calls, 0);
}

TEST_F(ModControllerSource, InvalidOrWithheldStatesBecomeNeutral) {
    struct Case {
        const char* name;
        int answer;
        DEZEvuControllerState state;
        DEZEvuControllerState delivered;
    };
    const DEZEvuControllerState neutral{28, 0xFFFF, 128, 128, 128, 128, 1};
    const Case cases[] = {
        {"valid analog", 1, {28, 0xBFF7, 0, 255, 16, 32, 1}, {28, 0xBFF7, 0, 255, 16, 32, 1}},
        {"digital centres the sticks", 1, {28, 0x0000, 10, 20, 30, 40, 0}, {28, 0x0000, 128, 128, 128, 128, 0}},
        {"withheld even when written", 0, {28, 0x0000, 1, 2, 3, 4, 1}, neutral},
        {"struct size 32", 1, {32, 0xBFFF, 1, 2, 3, 4, 1}, neutral},
        {"struct size 0", 1, {0, 0xBFFF, 1, 2, 3, 4, 1}, neutral},
        {"upper button bits", 1, {28, 0x1FFFF, 1, 2, 3, 4, 1}, neutral},
        {"left x 256", 1, {28, 0xFFFF, 256, 2, 3, 4, 1}, neutral},
        {"right y 256", 1, {28, 0xFFFF, 1, 2, 3, 256, 1}, neutral},
        {"analog 2", 1, {28, 0xFFFF, 1, 2, 3, 4, 2}, neutral},
    };
    ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        s_mod.answer = c.answer;
        s_mod.state = c.state;
        ASSERT_EQ(next_frame(), 1) << c.name;
        EXPECT_EQ(released_, 0) << c.name;
        const DEZEvuControllerState& d = c.delivered;
        expect_state(got_, d.buttons, d.left_x, d.left_y, d.right_x, d.right_y, d.analog, c.name);
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(ModControllerSource, InvalidStatesAreLoggedOnThe1stAnd601stAndCountedAfresh) {
    s_mod.state = DEZEvuControllerState{32, 0x1234, 1, 2, 3, 4, 1};
    ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1200; ++i) ASSERT_EQ(next_frame(), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    const auto with = [](const char* count) {
        return std::string("psxzorv: mod controller source (player 0) returned an invalid state (struct_size 32, "
                           "expected 28; buttons 0x1234 lx 1 ly 2 rx 3 ry 4 analog 1); delivering neutral (") +
               count + " so far)\n";
    };
    EXPECT_EQ(log, with("1") + with("601"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(next_frame(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), with("1201"));
    // Installing again counts from zero.
    ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(next_frame(), 1);
    ASSERT_EQ(next_frame(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), with("1"));
}

TEST_F(ModControllerSource, TheSourceIsAskedOncePerFrame) {
    s_mod.state = DEZEvuControllerState{28, 0xFFF7, 1, 2, 3, 4, 1};
    EXPECT_EQ(next_frame(), 0) << "no source";
    ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
    ASSERT_EQ(next_frame(), 1);
    s_mod.state.buttons = 0xFFFE;
    ASSERT_EQ(sample(), 1);
    ASSERT_EQ(sample(), 1);
    EXPECT_EQ(s_mod.calls, 1);
    EXPECT_EQ(got_.buttons, 0xFFF7u) << "later samples of the frame see the frame's state";
    ASSERT_EQ(next_frame(), 1);
    EXPECT_EQ(s_mod.calls, 2);
    EXPECT_EQ(got_.buttons, 0xFFFEu);
    EXPECT_EQ(mod_controller_source_sample(0, &got_, nullptr), 1) << "the released flag is optional";
}

TEST_F(ModControllerSource, ARemovedSourceDeliversOneReleasedPadThenNothing) {
    struct Case {
        const char* name;
        void (*remove)();
    };
    const Case cases[] = {
        {"removed by the mod", [] { ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1); }},
        {"removed at the start of a run", [] { mod_controller_source_reset(); }},
    };
    for (const Case& c : cases) {
        s_mod = Mod{};
        s_mod.state = DEZEvuControllerState{28, 0x0000, 1, 2, 3, 4, 1};
        ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
        ASSERT_EQ(next_frame(), 1) << c.name;
        c.remove();
        EXPECT_EQ(mod_controller_source_present(0), 0) << c.name;
        EXPECT_EQ(mod_controller_source_connected(0), 0) << c.name;
        ASSERT_EQ(next_frame(), 1) << c.name;
        EXPECT_EQ(released_, 1) << c.name;
        expect_state(got_, 0xFFFF, 128, 128, 128, 128, 1, c.name);
        ASSERT_EQ(sample(), 1) << c.name << ": the same frame keeps its released pad";
        EXPECT_EQ(released_, 1) << c.name;
        EXPECT_EQ(next_frame(), 0) << c.name;
        EXPECT_EQ(released_, 0) << c.name;
        EXPECT_EQ(s_mod.calls, 1) << c.name;
    }
}

TEST_F(ModControllerSource, NothingIsOwedWhenNoSourceWasInstalledOrOneCameBack) {
    mod_controller_source_reset();
    ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
    EXPECT_EQ(next_frame(), 0);
    ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
    ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
    ASSERT_EQ(psx_mod_set_controller_source(0, other_source), 1);
    ASSERT_EQ(next_frame(), 1);
    EXPECT_EQ(released_, 0) << "a source installed again owes no released pad";
    expect_state(got_, 0xFFFF, 128, 128, 128, 128, 1, "withheld");
}

}  // namespace

}  // namespace mod_controller_source_test
