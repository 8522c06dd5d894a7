// Savestate notices: the message of every save and load outcome for a slot and the quick slot,
// the input guard armed only by a successful load (90 ms, up to 700 ms while a button is held, on
// a scripted tick), and refusals shown as given.
#include <gtest/gtest.h>

#include <string>

#include "devices/input/pads/pad_convert.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/game_run/state_services/savestate_notices.h"
#include "devices/virtual_pad.h"

namespace savestate_notices_test {

namespace {

class SavestateNotices : public testing::Test {
protected:
    void SetUp() override {
        host_osd_reset();
        pad_convert_reset();
    }
    void TearDown() override {
        host_osd_reset();
        pad_convert_reset();
    }
};

uint32_t g_tick = 0;
uint32_t scripted_tick() { return g_tick; }

TEST_F(SavestateNotices, EachOutcomeHasItsMessage) {
    const struct {
        int is_load, slot, ok;
        const char* text;
        int guard;
    } cases[] = {
        {0, 12, 1, "Quick saved", 0},       {0, 12, 0, "Quick save failed", 0},
        {1, 12, 1, "Quick loaded", 1},      {1, 12, 0, "Quick load failed", 0},
        {0, 0, 1, "Saved slot 1", 0},       {0, 3, 0, "Save failed slot 4", 0},
        {1, 11, 1, "Loaded slot 12", 1},    {1, 3, 0, "Load failed slot 4", 0},
    };
    for (const auto& c : cases) {
        pad_convert_reset();
        psx_frontend_on_savestate_notify(c.is_load, c.slot, c.ok);
        EXPECT_STREQ(host_osd_message_text(), c.text);
        EXPECT_EQ(savestate_input_guard_active(), c.guard) << c.text;
    }
}

// After a successful load the pad stays neutral for 90 ms of the tick, then for as long as a button
// is held, but never past 700 ms.
TEST_F(SavestateNotices, TheGuardHolds90MsAndUpTo700MsWhileAButtonIsHeld) {
    testsupport::GamepadSubsystem subsystem;
    ASSERT_TRUE(subsystem.ok()) << SDL_GetError();
    testsupport::VirtualPad pad("guard pad");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    savestate_input_guard_set_tick_source(scripted_tick);
    const struct {
        bool held;
        uint32_t after_ms;
        int active;
    } cases[] = {
        {false, 0, 1}, {false, 89, 1}, {false, 90, 0},  {true, 89, 1},
        {true, 90, 1}, {true, 699, 1}, {true, 700, 0},  {true, 5000, 0},
    };
    for (const auto& c : cases) {
        pad.button(0, c.held);
        g_tick = 50000;
        psx_frontend_on_savestate_notify(1, 0, 1);
        g_tick += c.after_ms;
        EXPECT_EQ(savestate_input_guard_active(), c.active) << c.held << " " << c.after_ms;
    }
    pad.button(0, false);
}

TEST_F(SavestateNotices, RefusalsShowTheirText) {
    psx_frontend_on_savestate_refused(1, 2, "Slot 3 needs disc 2: its image was not found");
    EXPECT_STREQ(host_osd_message_text(), "Slot 3 needs disc 2: its image was not found");
}

}  // namespace

}  // namespace savestate_notices_test
