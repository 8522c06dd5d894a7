// Warning boxes of start-up: which runs show them, and the refusal that follows a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/launcher_warning.h"
#include "config/run_flags.h"
#include "frontend/startup/reports/start_refusal.h"
#include "platform/sdl/warning_box.h"
#include "state/start_refusal_record.h"

namespace start_refusal_box_test {

namespace {

struct Box {
    std::string title;
    std::string text;
};
std::vector<Box> g_boxes;

void record_box(const char* title, const char* text) { g_boxes.push_back({title, text}); }

struct RunKind {
    const char* name;
    bool headless;
    bool hidden_window;
    bool launcher_shown;
    bool warning_box;  // a launcher warning shows a box
    bool refusal_box;  // a refusal with no warning before it shows a box
};

const RunKind kRuns[] = {
    {"launcher", false, false, true, true, true},
    {"no_launcher", false, false, false, true, false},
    {"hidden_window", false, true, false, false, false},
    {"headless", true, false, false, false, false},
};

class StartRefusalBox : public testing::TestWithParam<RunKind> {
protected:
    void SetUp() override {
        g_boxes.clear();
        set_warning_box_presenter(record_box);
        const RunKind& run = GetParam();
        psx_frontend_set_headless(run.headless);
        psx_frontend_set_hidden_window(run.hidden_window);
        psx_frontend_set_launcher_shown(run.launcher_shown);
    }
};

TEST_P(StartRefusalBox, WarningShowsBoxOnlyWhenWindowCanBeSeen) {
    testing::internal::CaptureStderr();
    launcher_warning("Already running", "Another program is running.");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Already running: Another program is running.\n");
    ASSERT_EQ(g_boxes.size(), GetParam().warning_box ? 1u : 0u);
    if (!g_boxes.empty()) {
        EXPECT_EQ(g_boxes[0].title, "Already running");
        EXPECT_EQ(g_boxes[0].text, "Another program is running.");
    }
}

TEST_P(StartRefusalBox, RefusalShowsBoxOnlyOverLauncher) {
    testing::internal::CaptureStderr();
    refuse_start("no_bios", "No PlayStation BIOS selected", "No PlayStation BIOS was selected, so the game cannot start.",
                 launcher_warning_generation());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "psxzorv: start refused (no_bios)\n");
    EXPECT_STREQ(psx_start_refusal_kind(), "no_bios");
    ASSERT_EQ(g_boxes.size(), GetParam().refusal_box ? 1u : 0u);
    if (!g_boxes.empty()) {
        EXPECT_EQ(g_boxes[0].title, "No PlayStation BIOS selected");
        EXPECT_EQ(g_boxes[0].text, "No PlayStation BIOS was selected, so the game cannot start.");
    }
}

TEST_P(StartRefusalBox, ReportedRefusalShowsBoxTextAndRecordsReportText) {
    testing::internal::CaptureStderr();
    refuse_start_reported("netplay_start", "Match could not start", "text for the box", "text for the report");
    testing::internal::GetCapturedStderr();
    char json[2048];
    ASSERT_GT(psx_start_refusal_json(json, sizeof json), 0);
    EXPECT_NE(std::string(json).find("text for the report"), std::string::npos);
    EXPECT_EQ(std::string(json).find("text for the box"), std::string::npos);
    ASSERT_EQ(g_boxes.size(), GetParam().refusal_box ? 1u : 0u);
    if (!g_boxes.empty()) {
        EXPECT_EQ(g_boxes[0].text, "text for the box");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, StartRefusalBox, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<RunKind>& info) { return std::string(info.param.name); });

// A warning shown before the refusal: one box in all, and the report carries the warning's words.
TEST(StartRefusalAfterWarning, OneBoxAndReportKeepsWarning) {
    g_boxes.clear();
    set_warning_box_presenter(record_box);
    psx_frontend_set_launcher_shown(1);
    testing::internal::CaptureStderr();
    const unsigned generation = launcher_warning_generation();
    launcher_warning("Already running", "Close the other one, then start this one again.");
    refuse_start("already_running", "Already running", "a different message", generation);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_boxes.size(), 1u);
    char json[2048];
    ASSERT_GT(psx_start_refusal_json(json, sizeof json), 0);
    const std::string report = json;
    EXPECT_NE(report.find("already_running"), std::string::npos);
    EXPECT_NE(report.find("Close the other one, then start this one again."), std::string::npos);
    EXPECT_EQ(report.find("a different message"), std::string::npos);
}

}  // namespace

}  // namespace start_refusal_box_test
