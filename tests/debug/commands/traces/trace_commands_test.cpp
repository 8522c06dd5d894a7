// Parity-trace and device-trace commands: arming through the port and the listings.
#include <gtest/gtest.h>

#include <string>

#include "runtime/exceptions/interrupts.h"

#include "debug/debug_reply.h"
#include "runtime/trace/parity_trace.h"

namespace trace_commands_test {

namespace {

class DebugTraceCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        parity_trace_arm(0);
        device_trace_arm(0);
        parity_trace_reset();
        device_trace_reset();
        parity_trace_config(0, 0, 136, 0, nullptr, 0);
    }
    void TearDown() override {
        parity_trace_arm(0);
        device_trace_arm(0);
        parity_trace_reset();
        device_trace_reset();
        parity_trace_config(0, 0, 136, 0, nullptr, 0);
    }
};

uint32_t g_watched_word = 0;

// Thread pointer 0 (no current thread); every watched word reads g_watched_word.
uint32_t read_word(void*, uint32_t address) { return address == 0x108 ? 0 : g_watched_word; }

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(DebugTraceCommands, RequestsAndReplies) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"parity_ctl","arm":1,"id":1})", R"({"id":1,"ok":true,"armed":1,"frozen":0,"total":0})"},
        {R"({"cmd":"parity_ctl","arm":2})", R"({"id":0,"ok":true,"armed":1,"frozen":0,"total":0})"},
        {R"({"cmd":"parity_dump","count":5,"transitions":1,"id":2})",
         R"({"id":2,"ok":true,"total":0,"armed":1,"frozen":0,"count":0,"entries":[],"emitted":0})"},
        {R"({"cmd":"devtrace_ctl","arm":"1","id":3})", R"({"id":3,"ok":true,"armed":1,"total":0})"},
        {R"({"cmd":"devtrace_dump","src":3,"id":4})",
         R"({"id":4,"ok":true,"total":0,"armed":1,"count":0,"events":[],"emitted":0})"},
        {R"({"cmd":"devtrace_ctl","arm":true})", R"({"id":0,"ok":true,"armed":1,"total":0})"},
        // Reset comes before arming; a reset leaves either trace armed as it was.
        {R"({"cmd":"parity_ctl","reset":1,"arm":1})", R"({"id":0,"ok":true,"armed":1,"frozen":0,"total":0})"},
        {R"({"cmd":"devtrace_ctl"})", R"({"id":0,"ok":true,"armed":1,"total":0})"},
        {R"({"cmd":"parity_ctl","reset":1})", R"({"id":0,"ok":true,"armed":1,"frozen":0,"total":0})"},
        {R"({"cmd":"devtrace_ctl","reset":1})", R"({"id":0,"ok":true,"armed":1,"total":0})"},
        {R"({"cmd":"parity_ctl","arm":0})", R"({"id":0,"ok":true,"armed":0,"frozen":0,"total":0})"},
        {R"({"cmd":"devtrace_ctl","arm":0})", R"({"id":0,"ok":true,"armed":0,"total":0})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
    EXPECT_EQ(parity_trace_is_armed(), 0);
}

TEST_F(DebugTraceCommands, ParityDumpFoldsUnchangedDispatchRunsOnlyWithTransitions) {
    const uint32_t watch[1] = {0x80030000};
    parity_trace_config(0, 0, 136, 0, watch, 1);
    parity_trace_arm(1);
    g_watched_word = 5;
    for (uint32_t i = 0; i < 6; ++i) parity_trace_record(PARITY_KIND_DISPATCH, 0x80040000 + 4 * i, 0, 0, 0, read_word, nullptr);
    g_watched_word = 6;
    parity_trace_record(PARITY_KIND_DISPATCH, 0x80050000, 0, 0, 0, read_word, nullptr);
    parity_trace_record(PARITY_KIND_YIELD, 0x80050004, 0, 0, 0, read_word, nullptr);

    const std::string folded = run_debug_request(R"({"cmd":"parity_dump","transitions":1,"id":7})");
    EXPECT_EQ(folded.rfind(R"({"id":7,"ok":true,"total":8,"armed":1,"frozen":0,"count":8,"entries":[{"seq":5,)", 0), 0u)
        << folded;
    EXPECT_NE(folded.find(R"("reps":6,"kind":"dispatch","cur_tcb":"0x00000000","pc":"0x80040014")"), std::string::npos);
    EXPECT_NE(folded.find(R"("w":["0x00000005","0x00000000",)"), std::string::npos);
    EXPECT_NE(folded.find(R"("seq":7,"frame":0,"cycle":)"), std::string::npos);
    EXPECT_NE(folded.find(R"("kind":"yield")"), std::string::npos);
    EXPECT_EQ(folded.substr(folded.size() - 15), "],\"emitted\":3}\n");

    const std::string plain = run_debug_request(R"({"cmd":"parity_dump"})");
    EXPECT_EQ(occurrences(plain, R"("reps":1,)"), 8u);
    const std::string newest = run_debug_request(R"({"cmd":"parity_dump","count":0})");
    EXPECT_NE(newest.find(R"("count":1,"entries":[{"seq":7,)"), std::string::npos) << newest;
}

TEST_F(DebugTraceCommands, DevtraceDumpFiltersBySourceAndCycleWindow) {
    device_trace_arm(1);
    for (uint32_t line : {0u, 3u, 2u, 3u}) device_trace_note(line, line + 100);
    const std::string dma = run_debug_request(R"({"cmd":"devtrace_dump","src":3,"id":2})");
    EXPECT_EQ(dma.rfind(R"({"id":2,"ok":true,"total":4,"armed":1,"count":4,"events":[{"seq":1,"cycle":)", 0), 0u) << dma;
    EXPECT_EQ(occurrences(dma, R"("srcn":3,"src":"dma","detail":103})"), 2u);
    EXPECT_EQ(occurrences(dma, "\"seq\""), 2u);
    EXPECT_NE(dma.find(R"("emitted":2})"), std::string::npos);
    // Every note here has the same guest cycle, so a window above it lists nothing.
    const std::string none = run_debug_request(R"({"cmd":"devtrace_dump","cyc_lo":"0xFFFFFFFFFFFF"})");
    EXPECT_NE(none.find(R"("count":4,"events":[],"emitted":0})"), std::string::npos) << none;
    const std::string last = run_debug_request(R"({"cmd":"devtrace_dump","count":1})");
    EXPECT_NE(last.find(R"("count":1,"events":[{"seq":3,)"), std::string::npos) << last;
    EXPECT_EQ(run_debug_request(R"({"cmd":"devtrace_ctl","reset":1})"), "{\"id\":0,\"ok\":true,\"armed\":1,\"total\":0}\n");
}

}  // namespace

}  // namespace trace_commands_test
