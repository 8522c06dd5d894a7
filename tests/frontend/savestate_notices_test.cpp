// Savestate notices: the message of every save and load outcome for a slot and the quick slot,
// the input guard armed only by a successful load, and refusals shown as given.
#include <gtest/gtest.h>

#include <string>

#include "devices/input/pad_convert.h"
#include "frontend/frame_loop/host_osd.h"
#include "frontend/game_run/savestate_notices.h"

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

TEST_F(SavestateNotices, RefusalsShowTheirText) {
    psx_frontend_on_savestate_refused(1, 2, "Slot 3 needs disc 2: its image was not found");
    EXPECT_STREQ(host_osd_message_text(), "Slot 3 needs disc 2: its image was not found");
}

}  // namespace
