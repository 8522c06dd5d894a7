// CD-ROM commands over the controller's rings: windows, filters, clears and the sector copy.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"

namespace cdrom_commands_test {

namespace {

class CdromCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        clear();
    }
    void TearDown() override { clear(); }
    static void clear() {
        cdrom_debug_clear_trace();
        cdrom_debug_clear_command_history();
        cdrom_debug_clear_sector_history();
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CdromCommands, ClearedRingsReportNothing) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"cdrom_command_history","id":2})"),
              "{\"id\":2,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"cdrom_trace_dump"})"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"cdrom_sector_history","lba":16})"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n");
}

TEST_F(CdromCommands, CommandWritesShowInTheRings) {
    cdrom_write(0x1F801800, 0);     // index 0
    cdrom_write(0x1F801801, 0x01);  // Getstat
    const std::string history = run_debug_request(R"({"cmd":"cdrom_command_history","count":1})");
    EXPECT_TRUE(has(history, "\"cmd\":\"0x01\",\"param_count\":0,\"params\":[],")) << history;
    EXPECT_TRUE(has(history, "\"emitted\":1}")) << history;
    EXPECT_FALSE(has(history, "\"kind\":\"unknown\"")) << history;

    const std::string all = run_debug_request(R"({"cmd":"cdrom_trace_dump","count":65536})");
    EXPECT_TRUE(has(all, "{\"seq\":0,\"kind\":\"write\",\"addr\":\"0x1F801800\"")) << all.substr(0, 300);
    // Count 0 scans only the last entry; a frame bound past every entry leaves none.
    const std::string last = run_debug_request(R"({"cmd":"cdrom_trace_dump","count":0})");
    EXPECT_TRUE(has(last, "\"emitted\":1}")) << last;
    EXPECT_FALSE(has(last, "{\"seq\":0,")) << last;
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"cdrom_trace_dump","frame_lo":1000000})"), "\"entries\":[],\"emitted\":0}"));

    EXPECT_EQ(run_debug_request(R"({"cmd":"cdrom_command_history_clear","id":5})"), "{\"id\":5,\"ok\":true}\n");
    EXPECT_TRUE(has(run_debug_request("cdrom_command_history"), "\"total\":0,\"oldest\":0,\"entries\":[]"));
    EXPECT_EQ(run_debug_request("cdrom_trace_clear"), "{\"id\":0,\"ok\":true}\n");
    EXPECT_TRUE(has(run_debug_request("cdrom_trace_dump"), "\"total\":0,"));
}

TEST_F(CdromCommands, StateAndSectorCopyWithoutADisc) {
    const std::string state = run_debug_request(R"({"cmd":"cdrom_state","id":1})");
    EXPECT_EQ(state.rfind("{\"id\":1,\"ok\":true,\"seq\":", 0), 0u);
    EXPECT_TRUE(has(state, "\"has_disc\":0,"));
    EXPECT_TRUE(has(state, "\"pending\":{\"cmd\":"));
    EXPECT_TRUE(has(state, "},\"i_stat\":\"0x"));
    const std::string dump = run_debug_request(R"({"cmd":"cdrom_sector_dump","offset":5000})");
    EXPECT_TRUE(has(dump, "\"offset\":5000,\"len\":0,\"hex\":\"\"}")) << dump;
}

}  // namespace

}  // namespace cdrom_commands_test
