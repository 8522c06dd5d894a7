// Freeze-report sections and the watched-access dump written by the debug server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/traces/freeze_dumps.h"
#include "debug/commands/machine/ram_read_watch.h"
#include "runtime/dma/dma.h"

namespace freeze_dumps_test {

namespace {

// What `write` puts into a file.
template <typename Write>
std::string dumped(Write write) {
    FILE* file = std::tmpfile();
    write(file);
    std::string text(size_t(std::ftell(file)), '\0');
    std::rewind(file);
    if (!text.empty()) { EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size()); }
    std::fclose(file);
    return text;
}

class FreezeDumps : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        dma_debug_clear_trace();
    }
    void TearDown() override {
        reset_debug_commands();
        debug_server_set_cpu(nullptr);
    }
};

TEST_F(FreezeDumps, WatchedAccessesOfTheArmedFrame) {
    const uint32_t watched[] = {0x1000, 0x2000};
    EXPECT_EQ(dumped([&](FILE* f) { debug_server_dump_watched_writes(f, watched, 2); }),
              "{\"kind\":\"coverage\",\"total_writes\":0,\"retained_writes\":0}\n");
    run_debug_request(R"({"cmd":"record_frame","frame":0})");
    debug_read_recording_set_range(0x1000, 0x3000);
    debug_server_trace_ram_read_watch(0x1000, 7);
    debug_server_trace_ram_read_watch(0x1004, 8);  // in range but not listed
    debug_server_trace_ram_read_watch(0x2000, 9);
    const std::string text = dumped([&](FILE* f) { debug_server_dump_watched_writes(f, watched, 2); });
    EXPECT_NE(text.find("{\"kind\":\"recorded_frame_coverage\",\"frame\":0,\"count\":3,\"overflow\":0}\n"),
              std::string::npos);
    EXPECT_NE(text.find("{\"kind\":\"recorded_read\",\"i\":0,\"frame\":0,\"cycle\":"), std::string::npos);
    EXPECT_NE(text.find(",\"addr\":4096,\"new\":7,\"pc\":0,\"ra\":0}\n"), std::string::npos);
    EXPECT_NE(text.find("{\"kind\":\"recorded_read\",\"i\":2,"), std::string::npos);
    EXPECT_EQ(text.find("\"i\":1,"), std::string::npos);
    // An empty list still reports coverage but no RAM accesses; a list over 32 writes nothing.
    const std::string unlisted = dumped([&](FILE* f) { debug_server_dump_watched_writes(f, watched, 0); });
    EXPECT_EQ(unlisted.find("recorded_read"), std::string::npos);
    EXPECT_NE(unlisted.find("recorded_frame_coverage"), std::string::npos);
    uint32_t many[33] = {};
    EXPECT_EQ(dumped([&](FILE* f) { debug_server_dump_watched_writes(f, many, 33); }), "");
}

TEST_F(FreezeDumps, FrameHistoryListsTheLastFramesStillHeld) {
    EXPECT_EQ(dumped([](FILE* f) { debug_server_freeze_dump_frame_history_json(f, 3600); }), "[]");
    CPUState cpu{};
    cpu.cop0[PSX_COP0_SR] = 0x10000001;
    debug_server_set_cpu(&cpu);
    debug_frame_records_allocate();
    for (int i = 0; i < 36001; ++i) debug_server_record_frame(0);
    const std::string all = dumped([](FILE* f) { debug_server_freeze_dump_frame_history_json(f, 100000); });
    EXPECT_EQ(all.rfind("[{\"frame\":1,\"verify\":-1,\"sr\":\"0x10000001\",", 0), 0u) << all.substr(0, 80);
    EXPECT_NE(all.find("\"last_func\":\"(no tracking)\"}]"), std::string::npos);
    const std::string two = dumped([](FILE* f) { debug_server_freeze_dump_frame_history_json(f, 2); });
    EXPECT_EQ(two.rfind("[{\"frame\":35999,", 0), 0u);
    EXPECT_NE(two.find("},{\"frame\":36000,"), std::string::npos);
    EXPECT_EQ(dumped([](FILE* f) { debug_server_freeze_dump_frame_history_json(f, 0); }), "[]");
}

TEST_F(FreezeDumps, EmptyTracesAndTheDmaObject) {
    EXPECT_EQ(dumped([](FILE* f) { debug_server_freeze_dump_dirty_block_json(f, 5); }), "[]");
    EXPECT_EQ(dumped([](FILE* f) { debug_server_freeze_dump_wtrace_json(f, 5); }), "[]");
    EXPECT_EQ(dumped([](FILE* f) { debug_server_freeze_dump_fn_entry_json(f, 5); }), "[]");
    debug_server_freeze_dump_sio_pc_json(nullptr, 5);  // a null file is ignored
    EXPECT_EQ(dumped([](FILE* f) { debug_server_freeze_dump_dma_trace_json(f, 128); }),
              "{\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}");
    for (int i = 0; i < 3; ++i) dma_write(0x1F8010F4, 0);  // three DICR writes
    const std::string last_two = dumped([](FILE* f) { debug_server_freeze_dump_dma_trace_json(f, 2); });
    EXPECT_EQ(last_two.rfind("{\"total\":3,\"oldest\":0,\"entries\":[{\"seq\":1,", 0), 0u) << last_two;
    EXPECT_NE(last_two.find("\"kind\":\"write\",\"ch\":4294967295,"), std::string::npos);
    EXPECT_NE(last_two.find("\"addr\":\"0x1F8010F4\""), std::string::npos);
    EXPECT_NE(last_two.find("],\"emitted\":2}"), std::string::npos);
    const std::string all = dumped([](FILE* f) { debug_server_freeze_dump_dma_trace_json(f, 128); });
    EXPECT_NE(all.find("\"entries\":[{\"seq\":0,"), std::string::npos);
    EXPECT_NE(all.find("],\"emitted\":3}"), std::string::npos);
    dma_debug_clear_trace();
}

}  // namespace

}  // namespace freeze_dumps_test
