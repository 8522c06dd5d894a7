// The front end's reports printed by "latency", "game_options", "stack_profile", "overlay_status" and
// "display_timing".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "debug/debug_reply.h"
#include "debug/commands/host/frontend_reports.h"

namespace frontend_report_commands_test {

namespace {

int g_summary_frames = 0;
int g_dump_frames = 0;

int summary(char* buffer, size_t size, int frames) {
    g_summary_frames = frames;
    return std::snprintf(buffer, size, "{\"frames\":%d}", frames);
}
int dump(char* buffer, size_t size, int frames) {
    g_dump_frames = frames;
    return std::snprintf(buffer, size, "[%d]", frames);
}
int options(char* buffer, int size) { return std::snprintf(buffer, size_t(size), "{\"fps\":60}"); }
int stack(char* buffer, size_t size) { return std::snprintf(buffer, size, "{\"depth\":3}"); }
int timing(char* buffer, int size) { return std::snprintf(buffer, size_t(size), "\"pal\":0,\"swaps\":{}"); }
int timing_too_long(char* buffer, int size) {
    if (size > 0) buffer[0] = '\0';
    return -1;
}
void menu_open_on_slot_7(int* open, int* selection, int* unavailable) {
    *open = 1;
    *selection = 7;
    *unavailable = 1;
}

class DebugFrontendReportCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        g_summary_frames = 0;
        g_dump_frames = 0;
    }
    void TearDown() override { reset_debug_commands(); }
};

TEST_F(DebugFrontendReportCommands, RegisteredReports) {
    const DebugFrontendReports reports = {summary, dump, options, stack, nullptr, timing};
    debug_set_frontend_reports(&reports);
    EXPECT_EQ(run_debug_request(R"({"cmd":"latency","id":1})"), "{\"id\":1,\"ok\":true,\"summary\":{\"frames\":240}}\n");
    EXPECT_EQ(g_dump_frames, 0);
    EXPECT_EQ(run_debug_request(R"({"cmd":"latency","window":30,"raw":1,"id":2})"),
              "{\"id\":2,\"ok\":true,\"summary\":{\"frames\":30},\"frames\":[120]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"latency","raw":"1","count":7})"),
              "{\"id\":0,\"ok\":true,\"summary\":{\"frames\":240},\"frames\":[7]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"game_options","id":3})"), "{\"id\":3,\"ok\":true,\"go\":{\"fps\":60}}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"stack_profile","id":4})"), "{\"id\":4,\"ok\":true,\"sp\":{\"depth\":3}}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_timing","id":8})"),
              "{\"id\":8,\"ok\":true,\"pal\":0,\"swaps\":{}}\n");
}

TEST_F(DebugFrontendReportCommands, DisplayTimingThatDoesNotFitIsAnError) {
    const DebugFrontendReports reports = {nullptr, nullptr, nullptr, nullptr, nullptr, timing_too_long};
    debug_set_frontend_reports(&reports);
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_timing","id":9})"),
              "{\"id\":9,\"ok\":false,\"error\":\"too long\"}\n");
}

TEST_F(DebugFrontendReportCommands, UnregisteredReportsAreNotAvailable) {
    for (const char* name : {"latency", "game_options", "stack_profile", "display_timing"}) {
        EXPECT_EQ(run_debug_request(std::string("{\"cmd\":\"") + name + "\",\"id\":5}"),
                  "{\"id\":5,\"ok\":false,\"error\":\"not available\"}\n")
            << name;
    }
    const DebugFrontendReports only_options = {nullptr, nullptr, options, nullptr, nullptr, nullptr};
    debug_set_frontend_reports(&only_options);
    EXPECT_EQ(run_debug_request(R"({"cmd":"latency","raw":1})"), "{\"id\":0,\"ok\":false,\"error\":\"not available\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"game_options"})"), "{\"id\":0,\"ok\":true,\"go\":{\"fps\":60}}\n");
}

TEST_F(DebugFrontendReportCommands, OverlayStatus) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_status","id":6})"),
              "{\"id\":6,\"ok\":true,\"save_menu_open\":false,\"save_slot\":0,\"save_unavailable\":false,"
              "\"rewind_open\":false,\"rewind_blocked\":false}\n");
    const DebugFrontendReports menu = {nullptr, nullptr, nullptr, nullptr, menu_open_on_slot_7, nullptr};
    debug_set_frontend_reports(&menu);
    EXPECT_EQ(run_debug_request("overlay_status"),
              "{\"id\":0,\"ok\":true,\"save_menu_open\":true,\"save_slot\":7,\"save_unavailable\":true,"
              "\"rewind_open\":false,\"rewind_blocked\":false}\n");
}

}  // namespace

}  // namespace frontend_report_commands_test
