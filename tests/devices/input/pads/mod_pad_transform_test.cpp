// The mod pad transform: which registrations are accepted, the output within the declared pad
// types and its neutral stand-in, the warning on the 1st, 601st... invalid frame and the one
// neutral output after the transform goes away.
#include <gtest/gtest.h>

#include <string>

#include "devices/input/host_input_reset.h"
#include "devices/input/pads/mod_pad_transform.h"

namespace mod_pad_transform_test {

namespace {

struct Mod {
    int answer = 1;
    bool edit = true;
    DEZEvuPadOutput output{40, 0xFFFF, 1, {128, 128, 128, 128}, 0, 0, 0};
    DEZEvuPadFrame frame{};
    DEZEvuPadOutput proposal{};
    int calls = 0;
};
Mod s_mod;

int transform(const DEZEvuPadFrame* frame, DEZEvuPadOutput* proposal) {
    ++s_mod.calls;
    s_mod.frame = *frame;
    s_mod.proposal = *proposal;
    if (s_mod.edit) *proposal = s_mod.output;
    return s_mod.answer;
}

DEZEvuPadTransform registration(uint32_t allowed, uint32_t initial) { return {24, allowed, initial, 0xCAFE, transform}; }

// An analog frame with Start held and its own stick bytes.
const DEZEvuPadFrame kFrame{44, 0, 0xFFF7, {10, 20, 30, 40}, 1, 1, 100, 200};

class ModPadTransform : public testing::Test {
protected:
    void SetUp() override {
        host_input_reset();
        s_mod = Mod{};
    }
    void TearDown() override { host_input_reset(); }

    int run(const DEZEvuPadOutput* proposed = nullptr) {
        out_ = DEZEvuPadOutput{};
        return mod_pad_transform_run(0, &kFrame, proposed, &out_);
    }

    DEZEvuPadOutput out_{};
};

void expect_output(const DEZEvuPadOutput& o, const DEZEvuPadOutput& want, const char* name) {
    EXPECT_EQ(o.struct_size, want.struct_size) << name;
    EXPECT_EQ(o.buttons, want.buttons) << name;
    EXPECT_EQ(o.type, want.type) << name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o.sticks[i], want.sticks[i]) << name << " stick " << i;
    EXPECT_EQ(o.negcon_i, want.negcon_i) << name;
    EXPECT_EQ(o.negcon_ii, want.negcon_ii) << name;
    EXPECT_EQ(o.negcon_l, want.negcon_l) << name;
}

TEST_F(ModPadTransform, RegistrationsAreCheckedAndRefusalsLogged) {
    struct Case {
        const char* name;
        DEZEvuPadTransform r;
        int result;
        const char* log;
    };
    const Case cases[] = {
        {"digital and analog, starting analog", registration(0x3, 1), 1, ""},
        {"every type, starting neGcon", registration(0xF, 3), 1, ""},
        {"struct size 20", {20, 0x3, 1, 0, transform}, 0,
         "psxzorv: mod pad transform (player 0) rejected: struct_size 20 (expected 24), callback set, "
         "allowed_types 0x3, initial_type 1\n"},
        {"no callback", {24, 0x3, 1, 0, nullptr}, 0,
         "psxzorv: mod pad transform (player 0) rejected: struct_size 24 (expected 24), callback NULL, "
         "allowed_types 0x3, initial_type 1\n"},
        {"no allowed type", registration(0x0, 0), 0,
         "psxzorv: mod pad transform (player 0) rejected: struct_size 24 (expected 24), callback set, "
         "allowed_types 0x0, initial_type 0\n"},
        {"allowed type bit 4", registration(0x1F, 0), 0,
         "psxzorv: mod pad transform (player 0) rejected: struct_size 24 (expected 24), callback set, "
         "allowed_types 0x1f, initial_type 0\n"},
        {"initial type 4", registration(0xF, 4), 0,
         "psxzorv: mod pad transform (player 0) rejected: struct_size 24 (expected 24), callback set, "
         "allowed_types 0xf, initial_type 4\n"},
        {"initial type not allowed", registration(0x2, 0), 0,
         "psxzorv: mod pad transform (player 0) rejected: struct_size 24 (expected 24), callback set, "
         "allowed_types 0x2, initial_type 0\n"},
    };
    for (const Case& c : cases) {
        host_input_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_mod_set_pad_transform(0, &c.r), c.result) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.name;
        EXPECT_EQ(mod_pad_transform_initial_type(0), c.result ? int(c.r.initial_type) : -1) << c.name;
    }
    const DEZEvuPadTransform good = registration(0x3, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_pad_transform(1, &good), 0);
    EXPECT_EQ(psx_mod_set_pad_transform(1, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "other players are refused silently";
    EXPECT_EQ(mod_pad_transform_initial_type(1), -1);
}

TEST_F(ModPadTransform, TheOutputStaysWithinTheDeclaredTypes) {
    struct Case {
        const char* name;
        int answer;
        DEZEvuPadOutput edit;
        DEZEvuPadOutput want;
    };
    // Without a proposal the mod is offered the frame itself.
    const DEZEvuPadOutput offered{40, 0xFFF7, 1, {10, 20, 30, 40}, 0, 0, 0};
    const DEZEvuPadOutput neutral{40, 0xFFFF, 1, {128, 128, 128, 128}, 0, 0, 0};
    const Case cases[] = {
        {"digital with cross", 1, {40, 0xBFFF, 0, {1, 2, 3, 4}, 5, 6, 7}, {40, 0xBFFF, 0, {1, 2, 3, 4}, 5, 6, 7}},
        {"analog at the limits", 1, {40, 0x0000, 1, {0, 255, 0, 255}, 255, 0, 255},
         {40, 0x0000, 1, {0, 255, 0, 255}, 255, 0, 255}},
        {"declined after editing", 0, {40, 0x0000, 0, {1, 2, 3, 4}, 5, 6, 7}, offered},
        {"neGcon not declared", 1, {40, 0xFFF7, 3, {1, 2, 3, 4}, 5, 6, 7}, neutral},
        {"type 4", 1, {40, 0xFFF7, 4, {1, 2, 3, 4}, 5, 6, 7}, neutral},
        {"struct size 36", 1, {36, 0xFFF7, 1, {1, 2, 3, 4}, 5, 6, 7}, neutral},
        {"buttons above 16 bits", 1, {40, 0x10000, 1, {1, 2, 3, 4}, 5, 6, 7}, neutral},
        {"stick 256", 1, {40, 0xFFF7, 1, {1, 2, 256, 4}, 5, 6, 7}, neutral},
        {"neGcon II 256", 1, {40, 0xFFF7, 1, {1, 2, 3, 4}, 5, 256, 7}, neutral},
        {"neGcon L 256", 1, {40, 0xFFF7, 1, {1, 2, 3, 4}, 5, 6, 256}, neutral},
    };
    const DEZEvuPadTransform r = registration(0x3, 1);
    ASSERT_EQ(psx_mod_set_pad_transform(0, &r), 1);
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        s_mod.answer = c.answer;
        s_mod.output = c.edit;
        ASSERT_EQ(run(), 1) << c.name;
        expect_output(s_mod.proposal, offered, c.name);
        expect_output(out_, c.want, c.name);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_mod.frame.host_flags, 1u) << "the mod sees the whole frame";
    EXPECT_EQ(s_mod.frame.right_trigger, 200u);
}

TEST_F(ModPadTransform, AGivenProposalIsOfferedAndKeptWhenDeclined) {
    const DEZEvuPadTransform r = registration(0x8, 3);
    ASSERT_EQ(psx_mod_set_pad_transform(0, &r), 1);
    const DEZEvuPadOutput proposed{40, 0xDFFF, 3, {90, 80, 70, 60}, 11, 12, 13};
    s_mod.answer = 0;
    s_mod.output = DEZEvuPadOutput{40, 0, 3, {0, 0, 0, 0}, 0, 0, 0};
    ASSERT_EQ(run(&proposed), 1);
    expect_output(s_mod.proposal, proposed, "offered");
    expect_output(out_, proposed, "kept");
}

TEST_F(ModPadTransform, InvalidFramesAreLoggedOnThe1stAnd601st) {
    const DEZEvuPadTransform r = registration(0x3, 0);
    ASSERT_EQ(psx_mod_set_pad_transform(0, &r), 1);
    s_mod.output = DEZEvuPadOutput{40, 0xFFF7, 3, {128, 128, 128, 128}, 0, 0, 0};
    const auto line = [](const char* count) {
        return std::string("psxzorv: mod pad transform (player 0) returned an invalid frame (struct_size 40, type 3, "
                           "buttons 0xfff7); delivering neutral (") +
               count + " so far)\n";
    };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1201; ++i) ASSERT_EQ(run(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line("1") + line("601") + line("1201"));
    expect_output(out_, DEZEvuPadOutput{40, 0xFFFF, 1, {128, 128, 128, 128}, 0, 0, 0}, "neutral, the frame's type");
}

TEST_F(ModPadTransform, ARemovedTransformDeliversOneNeutralOutputThenNothing) {
    struct Case {
        const char* name;
        void (*remove)();
    };
    const Case cases[] = {
        {"removed by the mod", [] { ASSERT_EQ(psx_mod_set_pad_transform(0, nullptr), 1); }},
        {"removed at the start of a run", [] { mod_pad_transform_reset(); }},
    };
    for (const Case& c : cases) {
        s_mod = Mod{};
        s_mod.output = DEZEvuPadOutput{40, 0x0000, 0, {1, 2, 3, 4}, 0, 0, 0};
        const DEZEvuPadTransform r = registration(0x1, 0);
        ASSERT_EQ(psx_mod_set_pad_transform(0, &r), 1);
        ASSERT_EQ(run(), 1) << c.name;
        c.remove();
        EXPECT_EQ(mod_pad_transform_initial_type(0), -1) << c.name;
        ASSERT_EQ(run(), 1) << c.name;
        expect_output(out_, DEZEvuPadOutput{40, 0xFFFF, 1, {128, 128, 128, 128}, 0, 0, 0}, c.name);
        EXPECT_EQ(run(), 0) << c.name;
        EXPECT_EQ(s_mod.calls, 1) << c.name;
    }
}

TEST_F(ModPadTransform, NothingRunsWithoutATransformOrForOtherPlayers) {
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(psx_mod_set_pad_transform(0, nullptr), 1);
    EXPECT_EQ(run(), 0) << "removing none owes no neutral output";
    const DEZEvuPadTransform r = registration(0x3, 1);
    ASSERT_EQ(psx_mod_set_pad_transform(0, &r), 1);
    EXPECT_EQ(mod_pad_transform_run(1, &kFrame, nullptr, &out_), 0);
    EXPECT_EQ(mod_pad_transform_run(0, nullptr, nullptr, &out_), 0);
    EXPECT_EQ(mod_pad_transform_run(0, &kFrame, nullptr, nullptr), 0);
    EXPECT_EQ(s_mod.calls, 0);
}

}  // namespace

}  // namespace mod_pad_transform_test
