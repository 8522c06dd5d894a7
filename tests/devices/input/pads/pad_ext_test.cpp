// The pad-extension chain on a recording table of callbacks: local and source-driven pads, a
// removed source's released pad, the guard, the pad transform's output types and the mouse steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/input/pads/pad_ext.h"

namespace pad_ext_test {

namespace {

struct Fake {
    std::vector<std::string> calls;
    int guard = 0;
    bool local = true;
    uint16_t local_buttons = 0xFFFF;
    bool source = false;
    bool released = false;
    uint32_t source_buttons = 0xFFFF;
    bool transform = false;
    DEZEvuPadOutput output = {};
    DEZEvuPadFrame seen = {};
};

Fake* fake(void* user) { return static_cast<Fake*>(user); }

PadExtOps ops_for(Fake* f) {
    PadExtOps ops{};
    ops.user = f;
    ops.guard_active = [](void* u) { return fake(u)->guard; };
    ops.capture_local = [](void* u, int, PsxNetPad* pad, int neutral) {
        fake(u)->calls.push_back(neutral ? "capture neutral" : "capture");
        *pad = PsxNetPad{uint16_t(neutral ? 0xFFFF : fake(u)->local_buttons), {0x80, 0x80, 0x10, 0x20}, 1, 1};
        return fake(u)->local ? 1 : 0;
    };
    ops.source_sample = [](void* u, int, DEZEvuControllerState* s, int* released) {
        if (!fake(u)->source) return 0;
        *s = DEZEvuControllerState{28, fake(u)->source_buttons, 1, 2, 3, 4, 1};
        *released = fake(u)->released ? 1 : 0;
        return 1;
    };
    ops.source_release = [](void* u, int, PsxNetPad* pad) {
        fake(u)->calls.push_back("release");
        *pad = PsxNetPad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0, 1};
    };
    ops.source_resolve = [](void* u, int, const DEZEvuControllerState* s, int, PsxNetPad* pad) {
        fake(u)->calls.push_back("resolve " + std::to_string(s->buttons));
        *pad = PsxNetPad{uint16_t(s->buttons), {1, 2, 3, 4}, 1, 1};
    };
    ops.mouse_reset = [](void* u) { fake(u)->calls.push_back("mouse reset"); };
    ops.mouse_fold = [](void* u, int, int, uint16_t, uint8_t* rx, uint8_t*) {
        fake(u)->calls.push_back("mouse fold");
        *rx = 0x99;
    };
    ops.host_extras = [](void*, int, uint32_t* flags, uint32_t* l, uint32_t* r) {
        *flags = 7;
        *l = 100;
        *r = 200;
    };
    ops.pad_transform = [](void* u, int, const DEZEvuPadFrame* frame, const DEZEvuPadOutput*, DEZEvuPadOutput* out) {
        fake(u)->seen = *frame;
        if (!fake(u)->transform) return 0;
        *out = fake(u)->output;
        return 1;
    };
    return ops;
}

TEST(PadExt, LocalPadIsFoldedWithTheMouseOnSlot0Only) {
    Fake f;
    f.local_buttons = 0xBFFF;
    const PadExtOps ops = ops_for(&f);
    PsxNetPad pad{};
    ASSERT_EQ(pad_ext_resolve(&ops, 0, &pad), 1);
    EXPECT_EQ(pad.buttons, 0xBFFF);
    EXPECT_EQ(pad.sticks[2], 0x99);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"capture", "mouse fold"}));
    EXPECT_EQ(f.seen.host_flags, 7u);
    f.calls.clear();
    ASSERT_EQ(pad_ext_resolve(&ops, 1, &pad), 1);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"capture"}));
}

TEST(PadExt, NoLocalSourceGivesNoPadAndResetsTheMouse) {
    Fake f;
    f.local = false;
    const PadExtOps ops = ops_for(&f);
    PsxNetPad pad{};
    EXPECT_EQ(pad_ext_resolve(&ops, 0, &pad), 0);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"capture", "mouse reset"}));
}

TEST(PadExt, RemovedSourceDeliversOneReleasedPad) {
    Fake f;
    f.source = f.released = true;
    const PadExtOps ops = ops_for(&f);
    PsxNetPad pad{};
    ASSERT_EQ(pad_ext_resolve(&ops, 0, &pad), 1);
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.sticks[0], 0x80);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"release", "mouse reset"}));
}

TEST(PadExt, SourceButtonsAreAndedWithTheLocalPad) {
    Fake f;
    f.source = true;
    f.source_buttons = 0xFFF7;  // Start from the mod
    f.local_buttons = 0xBFFF;   // cross from the keyboard
    const PadExtOps ops = ops_for(&f);
    PsxNetPad pad{};
    ASSERT_EQ(pad_ext_resolve(&ops, 0, &pad), 1);
    EXPECT_EQ(pad.buttons, 0xBFF7);
    EXPECT_EQ(f.seen.host_flags, 7u | 8u) << "flag 8: the pad came from a source";
}

TEST(PadExt, GuardGivesAReleasedPadAndZeroTriggersToTheTransform) {
    Fake f;
    f.guard = 1;
    f.local_buttons = 0x0000;
    f.transform = true;
    f.output = DEZEvuPadOutput{40, 0x0000, 1, {1, 2, 3, 4}, 9, 9, 9};
    const PadExtOps ops = ops_for(&f);
    PsxNetPad pad{};
    ASSERT_EQ(pad_ext_resolve(&ops, 0, &pad), 1);
    EXPECT_EQ(f.seen.left_trigger, 0u);
    EXPECT_EQ(f.seen.right_trigger, 0u);
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.sticks[0], 0x80);
    EXPECT_EQ(f.calls.back(), "mouse reset");
}

TEST(PadExt, TransformOutputTypes) {
    struct Case {
        uint32_t type;
        std::vector<int> sticks;
    };
    const Case cases[] = {
        {0, {0x80, 0x80, 0x80, 0x80}},
        {1, {1, 2, 3, 4}},
        {2, {1, 2, 3, 4}},
        {3, {1, 7, 5, 6}},  // twist, then L, I, II from the neGcon fields
    };
    for (const Case& c : cases) {
        Fake f;
        f.transform = true;
        f.output = DEZEvuPadOutput{40, 0x7FFF, c.type, {1, 2, 3, 4}, 5, 6, 7};
        const PadExtOps ops = ops_for(&f);
        PsxNetPad pad{};
        ASSERT_EQ(pad_ext_resolve(&ops, 1, &pad), 1);
        EXPECT_EQ(pad.buttons, 0x7FFF);
        EXPECT_EQ(pad.type, c.type);
        EXPECT_EQ((std::vector<int>{pad.sticks[0], pad.sticks[1], pad.sticks[2], pad.sticks[3]}), c.sticks) << c.type;
    }
}

TEST(PadExt, LivenessNeedsEveryConditionClear) {
    PadExtLiveness live{};
    EXPECT_EQ(pad_ext_live(&live), 1);
    EXPECT_EQ(pad_ext_live(nullptr), 0);
    for (int i = 0; i < 11; ++i) {
        PadExtLiveness one{};
        one.conditions[i] = 1;
        EXPECT_EQ(pad_ext_live(&one), 0) << i;
    }
}

}  // namespace

}  // namespace pad_ext_test
