// Local mouse policy: when a click captures, which events reach the mod, releases on stale or
// absurd input, the hold control, invalid samples, and the refusal of a second policy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devices/input/host_input_reset.h"
#include "devices/input/local_mouse_policy.h"

namespace local_mouse_policy_test {

namespace {

constexpr uint64_t kMs = 1'000'000;

struct Recorder {
    std::vector<uint32_t> events;
    std::vector<std::string> calls;
    bool capture_ok = true;
};
Recorder* s_rec = nullptr;
DEZEvuMouseSample s_sample_answer = {16, 0, 128, 128};

void sink(const DEZEvuMouseEvent* e) { s_rec->events.push_back(e->kind); }
int active(uint32_t) { return 1; }
void sampler(uint64_t, DEZEvuMouseSample* s) { *s = s_sample_answer; }

bool capture(void* user, bool on) {
    auto* rec = static_cast<Recorder*>(user);
    rec->calls.push_back(on ? "capture on" : "capture off");
    return on ? rec->capture_ok : true;
}
void suppress(void* user, psx::MouseControl c) {
    static_cast<Recorder*>(user)->calls.push_back("suppress " + std::to_string(int(c)));
}
void notice(void* user, const char* text) { static_cast<Recorder*>(user)->calls.push_back(text); }

class MousePolicy : public testing::Test {
protected:
    void SetUp() override {
        s_rec = &rec_;
        s_sample_answer = {16, 0, 128, 128};
        ASSERT_EQ(policy_.install(&record_), 1);
        rec_.events.clear();
        host_.input_live = host_.window_focused = host_.pad_present = host_.pad_analog = 1;
        policy_.update(now_, host_);
    }
    void TearDown() override { s_rec = nullptr; }

    bool click() { return policy_.control(now_, now_, psx::MOUSE_LEFT, true, false); }

    Recorder rec_;
    DEZEvuMousePolicy record_{32, 2, active, sink, sampler};
    psx::LocalMousePolicy policy_{&rec_, capture, suppress, notice};
    psx::LocalMouseHost host_;
    uint64_t now_ = 10'000 * kMs;
};

TEST_F(MousePolicy, CapturingClickIsConsumedAndSuppressesTheLeftButton) {
    EXPECT_TRUE(click());
    EXPECT_TRUE(policy_.captured());
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"suppress 1", "capture on"}));
    EXPECT_EQ(rec_.events, (std::vector<uint32_t>{1}));
    EXPECT_FALSE(policy_.control(now_, now_, psx::MOUSE_LEFT, true, false)) << "already down";
}

TEST_F(MousePolicy, ClickWhileTheRightStickIsDeflectedDoesNotCapture) {
    host_.right_stick_off_centre = 1;
    policy_.update(now_, host_);
    EXPECT_FALSE(click());
    EXPECT_FALSE(policy_.captured());
    EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(MousePolicy, WithoutPersistentCaptureTheMouseIsHeldOnlyWhileTheButtonIs) {
    click();
    EXPECT_TRUE(policy_.control(now_ + kMs, now_ + kMs, psx::MOUSE_LEFT, false, false)) << "the capturing click's release";
    EXPECT_FALSE(policy_.captured());
    EXPECT_EQ(rec_.events, (std::vector<uint32_t>{1, 0}));
}

TEST_F(MousePolicy, PersistentCaptureOutlivesTheRelease) {
    ASSERT_EQ(policy_.persistent_capture(1), 1);
    click();
    policy_.control(now_ + kMs, now_ + kMs, psx::MOUSE_LEFT, false, false);
    EXPECT_TRUE(policy_.captured());
    EXPECT_EQ(policy_.persistent_capture(2), 0);
}

TEST_F(MousePolicy, StaleOrAbsurdMotionReleases) {
    struct Case {
        const char* what;
        int64_t t_offset_ms;  // event time relative to now
        double dx;
    };
    const Case cases[] = {
        {"300 ms old", -300, 1.0},
        {"from the future", 5, 1.0},
        {"older than the capturing click", -1, 1.0},
        {"not finite", 0, NAN},
        {"huge", 0, 2e9},
    };
    for (const Case& c : cases) {
        psx::LocalMousePolicy p{&rec_, capture, suppress, notice};
        ASSERT_EQ(p.install(&record_), 1);
        p.update(now_, host_);
        ASSERT_TRUE(p.control(now_, now_, psx::MOUSE_LEFT, true, false)) << c.what;
        rec_.events.clear();
        p.motion(uint64_t(int64_t(now_) + c.t_offset_ms * int64_t(kMs)), now_, c.dx, 0.0);
        EXPECT_FALSE(p.captured()) << c.what;
        EXPECT_EQ(rec_.events, (std::vector<uint32_t>{0})) << c.what;
    }
}

TEST_F(MousePolicy, MotionAndWheelReachTheModWhileCaptured) {
    click();
    policy_.motion(now_ + kMs, now_ + 2 * kMs, 3.0, -1.0);
    policy_.motion(now_ + 2 * kMs, now_ + 2 * kMs, 0.0, 0.0);  // dropped
    EXPECT_TRUE(policy_.wheel(now_ + 2 * kMs, now_ + 2 * kMs, 0.0, 1.0));
    EXPECT_FALSE(policy_.wheel(now_ + 2 * kMs, now_ + 2 * kMs, 0.0, 2e6)) << "dropped without release";
    EXPECT_TRUE(policy_.captured());
    EXPECT_EQ(rec_.events, (std::vector<uint32_t>{1, 2, 5}));
}

TEST_F(MousePolicy, EscapeReleasesOnlyWhileCaptured) {
    EXPECT_FALSE(policy_.control(now_, now_, psx::MOUSE_ESCAPE, true, false));
    click();
    EXPECT_TRUE(policy_.control(now_, now_, psx::MOUSE_ESCAPE, true, false));
    EXPECT_FALSE(policy_.captured());
    EXPECT_EQ(rec_.calls.back(), "capture off");
}

TEST_F(MousePolicy, HoldBoundToAPadButtonIsDisabledWithOneNotice) {
    click();
    host_.hold_bound = 1;
    policy_.update(now_, host_);
    policy_.update(now_, host_);
    policy_.control(now_, now_, psx::MOUSE_LEFT_ALT, true, false);
    policy_.control(now_, now_, psx::MOUSE_LEFT_ALT, false, false);
    int notices = 0;
    for (const std::string& c : rec_.calls) notices += c == "Mouse hold disabled: control is bound to P1";
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(rec_.events, (std::vector<uint32_t>{1})) << "no hold events";

    host_.hold_bound = 0;
    policy_.update(now_, host_);
    policy_.control(now_, now_, psx::MOUSE_LEFT_ALT, true, false);
    policy_.control(now_, now_, psx::MOUSE_LEFT_ALT, false, false);
    EXPECT_EQ(rec_.events, (std::vector<uint32_t>{1, 3, 4}));
}

TEST_F(MousePolicy, InvalidSampleReleasesAndAValidOneSetsTheRightStick) {
    click();
    uint8_t rx = 0x80, ry = 0x80;
    s_sample_answer = {16, 1, 200, 10};
    policy_.sample(now_, &rx, &ry);
    EXPECT_EQ(rx, 200);
    EXPECT_EQ(ry, 10);
    s_sample_answer = {16, 1, 256, 10};
    policy_.sample(now_, &rx, &ry);
    EXPECT_FALSE(policy_.captured());
    EXPECT_EQ(rx, 200);
}

TEST_F(MousePolicy, CaptureFailureIsUndoneAndNoticedOnce) {
    rec_.capture_ok = false;
    EXPECT_TRUE(click());
    policy_.control(now_, now_, psx::MOUSE_LEFT, false, false);
    EXPECT_TRUE(click());
    EXPECT_FALSE(policy_.captured());
    int notices = 0;
    for (const std::string& c : rec_.calls) notices += c == "Mouse capture failed; native controls remain active";
    EXPECT_EQ(notices, 1);
}

TEST(MousePolicyInstall, SecondPolicyIsRefusedWithTheGivenSize) {
    host_input_reset();
    const DEZEvuMousePolicy good{32, 1, active, sink, sampler};
    Recorder rec;
    s_rec = &rec;
    DEZEvuMousePolicy bad = good;
    bad.hold_mode = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&bad), 0);
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&good), 1);
    DEZEvuMousePolicy other = good;
    other.struct_size = 40;
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&other), 0);
    EXPECT_EQ(psx_mod_set_local_mouse_policy(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: local mouse policy rejected (null/invalid, struct_size 32 expected 32, or one is already "
              "registered)\n"
              "psxzorv: local mouse policy rejected (null/invalid, struct_size 40 expected 32, or one is already "
              "registered)\n"
              "psxzorv: local mouse policy rejected (null/invalid, struct_size 0 expected 32, or one is already "
              "registered)\n");
    EXPECT_EQ(psx_local_mouse_installed(), 1);
    psx_local_mouse_clear();
    EXPECT_EQ(psx_local_mouse_installed(), 0);
    host_input_reset();
    s_rec = nullptr;
}

}  // namespace

}  // namespace local_mouse_policy_test
