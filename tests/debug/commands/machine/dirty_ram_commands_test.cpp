// Dirty-RAM commands: per-PC matches by physical range and skip, the block and flow logs, the
// last unsupported instruction, and the block-log dump confined to the diagnostics folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/output_folders.h"
#include "frontend/program_runner.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/dirty_ram_block_log.h"

namespace dirty_ram_commands_test {

namespace {

constexpr uint32_t kSlots[] = {10, 11, 12, 13};

// The whole per-PC table: guest runs of other tests leave their own slots.
void reset_logs() {
    for (PsxInterpAddressEntry& slot : g_dirty_ram_pc_table) slot = PsxInterpAddressEntry{};
    g_dirty_ram_block_log = DirtyRamBlockLogEntry{};
    g_dirty_ram_block_log_seq = 0;
    dirty_ram_dispatch_reset_for_test();
    debug_set_output_folders("", "");
}

class DebugDirtyRam : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        reset_logs();
    }
    void TearDown() override {
        reset_logs();
        reset_debug_commands();
    }
};

std::string field(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return "<missing>";
    const size_t from = at + key.size() + 3;
    return reply.substr(from, reply.find_first_of(",}]", from) - from);
}

TEST_F(DebugDirtyRam, PerPcMatchesByPhysicalRangeAndSkip) {
    const uint32_t pcs[] = {0x10000, 0x1FFFC, 0x20000, 0x15000};
    const uint64_t hits[] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) g_dirty_ram_pc_table[kSlots[i]] = PsxInterpAddressEntry{pcs[i], hits[i], 40, 5, 0xABCD, 1, 0x80010008};
    struct Case {
        const char* request;
        const char* matching;
        const char* skipped;
        const char* emitted;
    };
    const Case cases[] = {
        {R"({"cmd":"dirty_ram_stats","lo":"80010000","hi":"80020000"})", "2", "0", "2"},
        {R"({"cmd":"dirty_ram_stats","lo":"0x80010000","hi":"0xA0020000","skip":1})", "2", "1", "1"},
        {R"({"cmd":"dirty_ram_stats","lo":"80010000","hi":"80020000","skip":5})", "2", "2", "0"},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_EQ(field(reply, "per_pc_matching"), c.matching) << c.request;
        EXPECT_EQ(field(reply, "per_pc_skipped"), c.skipped) << c.request;
        EXPECT_EQ(field(reply, "per_pc_emitted"), c.emitted) << c.request;
    }
    const std::string first = run_debug_request(R"({"cmd":"dirty_ram_stats","lo":"80010000","hi":"80010004","id":3})");
    EXPECT_NE(first.find(R"("per_pc":[{"pc":"0x00010000","hits":1,"insns":40,"entries":5,"occ_crc":"0x0000ABCD","occ_ok":1,)"
                         R"("ext_ra":"0x80010008"}],"per_pc_matching":1,)"),
              std::string::npos)
        << first.substr(0, 400);
    EXPECT_EQ(first.rfind("{\"id\":3,\"ok\":true,\"blocks_run\":", 0), 0u);
    EXPECT_NE(first.find(",\"text_diverged_bitmap_words\":[\"0x"), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 3), "]}\n");
}

TEST_F(DebugDirtyRam, BlockFlowAndUnsupportedReplies) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case empty[] = {
        {R"({"cmd":"dirty_block_log","id":1})",
         R"({"id":1,"ok":true,"total":0,"available":0,"target_lo":"0x00000000","target_hi":"0xFFFFFFFF","entries":[],"emitted":0})"},
        {R"({"cmd":"dirty_flow_log","target_lo":"80010000","count":9})",
         R"({"id":0,"ok":true,"total":0,"available":0,"target_lo":"0x80010000","target_hi":"0xFFFFFFFF","entries":[],"emitted":0})"},
    };
    for (const Case& c : empty) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
    g_dirty_ram_block_log = DirtyRamBlockLogEntry{7, 0x80030000, 0x80010000, 1, 2, 3, 4, 5, 6, 7, 0x801FFF00, 99};
    g_dirty_ram_block_log_seq = 8;
    EXPECT_EQ(run_debug_request(R"({"cmd":"dirty_block_log","target_lo":"80030000","target_hi":"80030004"})"),
              R"({"id":0,"ok":true,"total":8,"available":1,"target_lo":"0x80030000","target_hi":"0x80030004","entries":[)"
              R"({"seq":7,"target":"0x80030000","ra":"0x80010000","a0":"0x00000001","a1":"0x00000002","a2":"0x00000003",)"
              R"("a3":"0x00000004","sp":"0x801FFF00","t0":"0x00000005","t1":"0x00000006","t2":"0x00000007","frame":99}],"emitted":1})"
              "\n");
    EXPECT_EQ(field(run_debug_request(R"({"cmd":"dirty_block_log","target_hi":"80030000"})"), "emitted"), "0")
        << "the upper bound is exclusive";
    const std::string unsupported = run_debug_request(R"({"cmd":"dirty_ram_unsupported"})");
    EXPECT_EQ(unsupported.rfind("{\"id\":0,\"ok\":true,\"aborts\":", 0), 0u);
    const std::string tail = ",\"entry_insns\":0,\"last_pc\":\"0x00000000\",\"last_insn\":\"0x00000000\",\"reason\":\"\"}\n";
    EXPECT_EQ(unsupported.substr(unsupported.size() - tail.size()), tail);
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(DebugDirtyRam, BlockDumpFileStaysInTheDiagnosticsFolder) {
    TempFolder folder;
    const std::filesystem::path diagnostics = folder.path() / "diagnostics";
    debug_set_output_folders("", diagnostics.c_str());
    EXPECT_EQ(run_debug_request(R"({"cmd":"dirty_block_dump_file","id":1})"),
              "{\"id\":1,\"ok\":true,\"file\":\"" + (diagnostics / "dirty_block_log.json").string() + "\",\"entries\":0}\n");
    EXPECT_EQ(contents(diagnostics / "dirty_block_log.json"), "[]\n");
    g_dirty_ram_block_log = DirtyRamBlockLogEntry{0, 0x80030000, 0x80010000, 1, 2, 3, 4, 5, 6, 7, 0x801FFF00, 9};
    g_dirty_ram_block_log_seq = 1;
    EXPECT_EQ(field(run_debug_request(R"({"cmd":"dirty_block_dump_file","path":"blocks.json"})"), "entries"), "1");
    EXPECT_EQ(contents(diagnostics / "blocks.json"),
              R"([{"seq":0,"target":"0x80030000","ra":"0x80010000","a0":"0x00000001","a1":"0x00000002","a2":"0x00000003",)"
              R"("a3":"0x00000004","t0":"0x00000005","t1":"0x00000006","t2":"0x00000007","sp":"0x801FFF00","frame":9}])"
              "\n");
    for (const char* request : {R"({"cmd":"dirty_block_dump_file","path":"../escape.json"})",
                                R"({"cmd":"dirty_block_dump_file","path":"/tmp/escape.json"})"}) {
        EXPECT_EQ(run_debug_request(request).rfind("{\"id\":0,\"ok\":false,\"error\":\"", 0), 0u) << request;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "escape.json"));
}

}  // namespace

}  // namespace dirty_ram_commands_test
