// The instruction log's reply and dump file, and the event-ring commands: tail, file and clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/output_folders.h"
#include "frontend/program_runner.h"
#include "runtime/interpreter/insn_watch.h"
#include "runtime/trace/event_ring.h"
#include "runtime/trace/fntrace.h"

namespace insn_log_event_ring_test {

namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class DebugInsnLogEventRing : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    void reset() {
        reset_debug_commands();
        g_dirty_ram_insn_log = DirtyRamInsnLogEntry{};
        g_dirty_ram_insn_log_seq = 0;
        g_insn_log_frozen = 0;
        event_ring_clear();
        debug_set_output_folders("", "");
    }
};

const char* const kEmptyLog =
    "{\"id\":0,\"ok\":true,\"total\":0,\"available\":0,\"pc_lo\":\"0x00000000\",\"pc_hi\":\"0xFFFFFFFF\",\"changed_only\":0,"
    "\"entries\":[],\"emitted\":0}\n";

TEST_F(DebugInsnLogEventRing, InsnLogListsTheMarkerWithinItsFilters) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"dirty_insn_log"})"), kEmptyLog);
    dirty_ram_log_marker(0x80012340, 0x80020000, 60);
    dirty_ram_log_marker(0x80012344, 0x80030000, 58);
    const std::string record =
        "{\"seq\":1,\"pc\":\"0x80012344\",\"insn\":\"0x00000000\",\"next_pc\":\"0x00000000\",\"target\":\"0x80030000\","
        "\"before_s0\":\"0x00000000\",\"after_s0\":\"0x00000000\",\"sp\":\"0x00000000\",\"ra\":\"0x00000000\",\"v0\":\"0x00000000\","
        "\"v1\":\"0x00000000\",\"a0\":\"0x00000000\",\"a1\":\"0x00000000\",\"a2\":\"0x00000000\",\"a3\":\"0x00000000\","
        "\"t0\":\"0x00000000\",\"t1\":\"0x00000000\",\"t2\":\"0x00000000\",\"at\":\"0x00000000\",\"k0\":\"0x00000000\","
        "\"k1\":\"0x00000000\",\"current_tcb\":\"0x00000000\",\"task_ptr\":\"0x00000000\",\"task_mode\":0,\"task_submode\":0,"
        "\"frame\":0,\"transferred\":2}";
    const auto head = [](const char* lo, const char* hi, int changed) {
        return std::string("{\"id\":3,\"ok\":true,\"total\":2,\"available\":1,\"pc_lo\":\"") + lo + "\",\"pc_hi\":\"" + hi +
               "\",\"changed_only\":" + std::to_string(changed) + ",\"entries\":[";
    };
    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"cmd":"dirty_insn_log","id":3})", head("0x00000000", "0xFFFFFFFF", 0) + record + "],\"emitted\":1}\n"},
        {R"({"cmd":"dirty_insn_log","id":3,"pc_lo":"80012344","pc_hi":"0x80012348","count":1})",
         head("0x80012344", "0x80012348", 0) + record + "],\"emitted\":1}\n"},
        {R"({"cmd":"dirty_insn_log","id":3,"pc_hi":"0x80012344"})", head("0x00000000", "0x80012344", 0) + "],\"emitted\":0}\n"},
        {R"({"cmd":"dirty_insn_log","id":3,"pc_lo":"0x80012345"})", head("0x80012345", "0xFFFFFFFF", 0) + "],\"emitted\":0}\n"},
        // s0 before and after are both 0 as the marker records them.
        {R"({"cmd":"dirty_insn_log","id":3,"changed_only":7})", head("0x00000000", "0xFFFFFFFF", 1) + "],\"emitted\":0}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
    g_dirty_ram_insn_log.after_s0 = 5;
    EXPECT_NE(run_debug_request(R"({"cmd":"dirty_insn_log","changed_only":1})").find("\"emitted\":1"), std::string::npos);
}

TEST_F(DebugInsnLogEventRing, FrozenLogKeepsItsRecord) {
    dirty_ram_log_marker(0x80010000, 0x80020000, 56);
    g_insn_log_frozen = 1;
    dirty_ram_log_marker(0x80010004, 0x80040000, 57);
    EXPECT_EQ(g_dirty_ram_insn_log_seq, 1u);
    EXPECT_EQ(g_dirty_ram_insn_log.pc, 0x80010000u);
    EXPECT_EQ(g_dirty_ram_insn_log.transferred, 0u);
}

TEST_F(DebugInsnLogEventRing, InsnDumpFileLeavesOutTheTaskFields) {
    TempFolder folder;
    const std::filesystem::path diagnostics = folder.path() / "diagnostics";
    debug_set_output_folders("", diagnostics.c_str());
    EXPECT_EQ(run_debug_request(R"({"cmd":"dirty_insn_dump_file","id":1})"),
              "{\"id\":1,\"ok\":true,\"file\":\"" + (diagnostics / "dirty_insn_log.json").string() + "\",\"entries\":0}\n");
    EXPECT_EQ(contents(diagnostics / "dirty_insn_log.json"), "[]\n");
    dirty_ram_log_marker(0x80012340, 0x80020000, 300);
    g_dirty_ram_insn_log.k0 = 0x1234;
    EXPECT_EQ(run_debug_request(R"({"cmd":"dirty_insn_dump_file","path":"insn.json"})"),
              "{\"id\":0,\"ok\":true,\"file\":\"" + (diagnostics / "insn.json").string() + "\",\"entries\":1}\n");
    const std::string file = contents(diagnostics / "insn.json");
    EXPECT_EQ(file.rfind("[{\"seq\":0,\"pc\":\"0x80012340\",", 0), 0u) << file;
    EXPECT_NE(file.find("\"t2\":\"0x00000000\",\"frame\":0,\"transferred\":244}]\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("k0"), std::string::npos) << file;
    for (const char* request : {R"({"cmd":"dirty_insn_dump_file","path":"../escape.json"})",
                                R"({"cmd":"dirty_insn_dump_file","path":"/tmp/escape.json"})"}) {
        EXPECT_EQ(run_debug_request(request).rfind("{\"id\":0,\"ok\":false,\"error\":\"", 0), 0u) << request;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "escape.json"));
}

TEST_F(DebugInsnLogEventRing, EventRingTailListsTheNewestRecords) {
    for (uint32_t i = 0; i < 10; ++i) event_ring_record_aux(uint16_t(i), 300 + i, i);
    const std::string tail = run_debug_request(R"({"cmd":"event_ring_tail","n":3,"id":2})");
    EXPECT_EQ(tail.rfind("{\"id\":2,\"ok\":true,\"ring\":{\"total\":10,\"events\":[{\"seq\":7,", 0), 0u) << tail;
    EXPECT_EQ(occurrences(tail, "{\"seq\":"), 3u);
    EXPECT_NE(tail.find("\"kind\":\"ENQ\",\"mode\":\"STATIC\""), std::string::npos) << tail;
    EXPECT_NE(tail.find("\"detail\":53,\"aux\":\"0x00000009\"}]}}\n"), std::string::npos) << "309 cut to 8 bits" << tail;
    struct Case {
        const char* request;
        size_t records;
    };
    const Case cases[] = {
        {R"({"cmd":"event_ring_tail"})", 10},          {R"({"cmd":"event_ring_tail","n":0})", 1},
        {R"({"cmd":"event_ring_tail","n":-5})", 1},    {R"({"cmd":"event_ring_tail","n":"x"})", 10},
        {R"({"cmd":"event_ring_tail","n":99999})", 10},
    };
    for (const Case& c : cases) EXPECT_EQ(occurrences(run_debug_request(c.request), "{\"seq\":"), c.records) << c.request;
    EXPECT_EQ(run_debug_request(R"({"cmd":"event_ring_clear","id":4})"), "{\"id\":4,\"ok\":true,\"cleared\":true}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"event_ring_tail"})"), "{\"id\":0,\"ok\":true,\"ring\":{\"total\":0,\"events\":[]}}\n");
}

// Each record starts only while 600 bytes of room remain; the list is closed either way.
TEST_F(DebugInsnLogEventRing, EventRingJsonEndsEarlyInASmallBuffer) {
    for (uint32_t i = 0; i < 5000; ++i) event_ring_record(1, i);
    char buffer[2000];
    const int length = event_ring_dump_json(buffer, sizeof buffer, 4000);
    const std::string text(buffer);
    EXPECT_EQ(size_t(length), text.size());
    EXPECT_EQ(text.substr(text.size() - 2), "]}");
    EXPECT_EQ(text.rfind("{\"total\":5000,\"events\":[{\"seq\":1000,", 0), 0u) << text;
    const size_t listed = occurrences(text, "{\"seq\":");
    EXPECT_GE(listed, 2u);
    EXPECT_LT(listed, 10u);
    const size_t last_start = text.rfind("{\"seq\":");
    EXPECT_LT(text.rfind("},", last_start), sizeof buffer - 600) << "the last record began with room to spare";
}

TEST_F(DebugInsnLogEventRing, EventRingDumpWritesTheFileInTheDiagnosticsFolder) {
    TempFolder folder;
    const std::filesystem::path diagnostics = folder.path() / "diagnostics";
    debug_set_output_folders("", diagnostics.c_str());
    event_ring_record(3, 1);
    event_ring_record(5, 2);
    EXPECT_EQ(run_debug_request(R"({"cmd":"event_ring_dump","id":6})"),
              "{\"id\":6,\"ok\":true,\"file\":\"" + (diagnostics / "event_ring.json").string() + "\",\"entries\":2}\n");
    const std::string file = contents(diagnostics / "event_ring.json");
    EXPECT_EQ(file.rfind("[{\"seq\":0,", 0), 0u) << file;
    EXPECT_NE(file.find("},\n{\"seq\":1,"), std::string::npos) << file;
    EXPECT_NE(file.find("\"kind\":\"DMA_KICK\""), std::string::npos) << file;
    EXPECT_EQ(file.substr(file.size() - 3), "}]\n");
    EXPECT_NE(run_debug_request(R"({"cmd":"event_ring_dump","path":"ev.json"})").find("\"entries\":2}"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(diagnostics / "ev.json"));
    for (const char* request : {R"({"cmd":"event_ring_dump","path":"../ev.json"})", R"({"cmd":"event_ring_dump","path":"/tmp/ev.json"})"}) {
        EXPECT_EQ(run_debug_request(request).rfind("{\"id\":0,\"ok\":false,\"error\":\"", 0), 0u) << request;
    }
    // A path that names a folder cannot be opened as a file.
    std::filesystem::create_directories(diagnostics / "taken");
    EXPECT_EQ(run_debug_request(R"({"cmd":"event_ring_dump","path":"taken"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"event_ring file open failed\"}\n");
}

}  // namespace

}  // namespace insn_log_event_ring_test
