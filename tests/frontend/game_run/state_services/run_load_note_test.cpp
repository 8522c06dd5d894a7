// The run's load note: empty until a savestate is loaded, then naming the frame of the latest
// load as the likely cause; forgotten when the next run starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frontend/game_run/state_services/run_load_note.h"
#include "frontend/game_run/state_services/savestate_loaded.h"
#include "runtime/clock/host_frame.h"

namespace run_load_note_test {

namespace {

class RunLoadNote : public testing::Test {
protected:
    void SetUp() override {
        run_load_note_reset();
        psx_host_frame_counter_register(&frames_);
    }
    void TearDown() override {
        run_load_note_reset();
        psx_host_frame_counter_register(nullptr);
    }
    uint64_t frames_ = 0;
};

TEST_F(RunLoadNote, NamesTheLatestLoadOfTheRunUntilTheNextRun) {
    frames_ = 50;
    EXPECT_EQ(run_load_note_text(), "");
    psx_frontend_on_savestate_loaded();
    frames_ = 1234;
    psx_frontend_on_savestate_loaded();
    frames_ = 3234;
    EXPECT_EQ(run_load_note_text(), "a savestate was loaded at frame 1234; the loaded state is the likely cause");
    run_load_note_reset();
    EXPECT_EQ(run_load_note_text(), "");
}

}  // namespace

}  // namespace run_load_note_test
