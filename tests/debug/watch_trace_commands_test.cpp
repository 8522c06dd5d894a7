// Watchpoints, the write-trace and read-trace range tables, and the trace ring commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/json_text.h"
#include "debug/commands/traces/trace_rings.h"
#include "runtime/memory/memory.h"

namespace watch_trace_commands_test {

namespace {

std::string error_reply(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

class DebugWatchTrace : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("PSX_WTRACE_BOOT_RANGES");
        reset_debug_commands();
    }
    void TearDown() override {
        unsetenv("PSX_WTRACE_BOOT_RANGES");
        reset_debug_commands();
    }
};

TEST_F(DebugWatchTrace, WatchSlotsFillFreeAndRefuse) {
    for (int i = 0; i < 8; ++i) {
        const std::string address = "0x8000200" + std::to_string(i);
        EXPECT_EQ(run_debug_request("{\"cmd\":\"watch\",\"addr\":\"" + address + "\",\"id\":4}"),
                  "{\"id\":4,\"ok\":true,\"slot\":" + std::to_string(i) + ",\"addr\":\"" + "0x8000200" +
                      std::to_string(i) + "\"}\n");
    }
    EXPECT_EQ(run_debug_request(R"({"cmd":"watch","addr":"0x80003000","id":5})"),
              error_reply(5, "all watchpoint slots full (max 8)"));
    // The address is compared as given: the KSEG1 alias of an armed word is another address.
    EXPECT_EQ(run_debug_request(R"({"cmd":"unwatch","addr":"0xA0002003","id":6})"), error_reply(6, "watchpoint not found"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"unwatch","addr":"0x80002003","id":6})"), "{\"id\":6,\"ok\":true}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"unwatch","addr":"0x80002003","id":7})"), error_reply(7, "watchpoint not found"));
    // Exactly one slot came free, and it is slot 3.
    EXPECT_EQ(run_debug_request(R"({"cmd":"watch","addr":"A0002003"})"),
              "{\"id\":0,\"ok\":true,\"slot\":3,\"addr\":\"0xA0002003\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"watch","addr":"0x80003000"})"), error_reply(0, "all watchpoint slots full (max 8)"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"watch"})"), error_reply(0, "missing addr"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"unwatch","id":2})"), error_reply(2, "missing addr"));
}

TEST_F(DebugWatchTrace, WriteTraceRangeEdits) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        // Start: the title's own ranges are not known, so the table is empty.
        {R"({"cmd":"wtrace_ranges","id":1})", R"({"id":1,"ok":true,"count":0,"ranges":[]})"},
        {R"({"cmd":"wtrace_stats","id":1})",
         R"({"id":1,"ok":true,"total":0,"capacity":262144,"oldest_seq":0,"newest_seq":0,"ranges":0})"},
        // KSEG0 bounds with and without "0x" are stored physical.
        {R"({"cmd":"wtrace_add","lo":"80010000","hi":"0x80010100","id":2})",
         R"({"id":2,"ok":true,"slot":0,"lo":"0x00010000","hi":"0x00010100"})"},
        // A bare decimal is read as decimal.
        {R"({"cmd":"wtrace_arm","lo":4096,"hi":"A0002000","id":3})",
         R"({"id":3,"ok":true,"slot":1,"lo":"0x00001000","hi":"0x00002000"})"},
        // Nothing requires lo < hi.
        {R"({"cmd":"wtrace_add","lo":"0x3000","hi":"0x2000"})", R"({"id":0,"ok":true,"slot":2,"lo":"0x00003000","hi":"0x00002000"})"},
        {R"({"cmd":"wtrace_add","lo":"0x4000","id":4})", R"({"id":4,"ok":false,"error":"missing hi"})"},
        {R"({"cmd":"wtrace_add","hi":"0x4000","id":4})", R"({"id":4,"ok":false,"error":"missing lo"})"},
        {R"({"cmd":"wtrace_stats"})",
         R"({"id":0,"ok":true,"total":0,"capacity":262144,"oldest_seq":0,"newest_seq":0,"ranges":3})"},
        // Removing slot 0 moves the others down in order.
        {R"({"cmd":"wtrace_del","slot":0,"id":5})", R"({"id":5,"ok":true})"},
        {R"({"cmd":"wtrace_ranges"})",
         R"({"id":0,"ok":true,"count":2,"ranges":[{"slot":0,"lo":"0x00001000","hi":"0x00002000"},{"slot":1,"lo":"0x00003000","hi":"0x00002000"}]})"},
        {R"({"cmd":"wtrace_disarm","slot":2})", R"({"id":0,"ok":false,"error":"invalid slot"})"},
        {R"({"cmd":"wtrace_del","slot":-1})", R"({"id":0,"ok":false,"error":"invalid slot"})"},
        {R"({"cmd":"wtrace_del","slot":"one"})", R"({"id":0,"ok":false,"error":"invalid slot"})"},
        {R"({"cmd":"wtrace_del"})", R"({"id":0,"ok":false,"error":"invalid slot"})"},
        {R"({"cmd":"wtrace_disarm","slot":"1"})", R"({"id":0,"ok":true})"},
        // Equal bounds leave the table empty but are reported.
        {R"({"cmd":"wtrace_range","lo":"0x80005000","hi":"0x00005000","id":6})",
         R"({"id":6,"ok":true,"lo":"0x00005000","hi":"0x00005000"})"},
        {R"({"cmd":"wtrace_ranges"})", R"({"id":0,"ok":true,"count":0,"ranges":[]})"},
        {R"({"cmd":"wtrace_range","lo":"0x5000","hi":"0x6000"})", R"({"id":0,"ok":true,"lo":"0x00005000","hi":"0x00006000"})"},
        {R"({"cmd":"wtrace_range","hi":"0x6000"})", R"({"id":0,"ok":false,"error":"missing lo"})"},
        {R"({"cmd":"wtrace_ranges"})", R"({"id":0,"ok":true,"count":1,"ranges":[{"slot":0,"lo":"0x00005000","hi":"0x00006000"}]})"},
        {R"({"cmd":"wtrace_disarm_all","id":7})", R"({"id":7,"ok":true})"},
        {R"({"cmd":"wtrace_ranges"})", R"({"id":0,"ok":true,"count":0,"ranges":[]})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
}

TEST_F(DebugWatchTrace, AFullWriteTraceTableIsListedWhole) {
    for (int i = 0; i < 64; ++i) {
        const std::string lo = std::to_string(0x1000 * (i + 1));
        ASSERT_NE(run_debug_request("{\"cmd\":\"wtrace_add\",\"lo\":" + lo + ",\"hi\":\"0xFFFFFFFF\"}").find("\"ok\":true"),
                  std::string::npos);
    }
    EXPECT_EQ(run_debug_request(R"({"cmd":"wtrace_add","lo":"1","hi":"2","id":3})"),
              error_reply(3, "all write-trace range slots full (max 64)"));
    const std::string list = run_debug_request(R"({"cmd":"wtrace_ranges"})");
    EXPECT_GT(list.size(), 2048u);
    EXPECT_EQ(list.rfind("{\"id\":0,\"ok\":true,\"count\":64,\"ranges\":[{\"slot\":0,\"lo\":\"0x00001000\"", 0), 0u);
    EXPECT_NE(list.find("{\"slot\":63,\"lo\":\"0x00040000\",\"hi\":\"0x1FFFFFFF\"}]}\n"), std::string::npos) << list;
}

TEST_F(DebugWatchTrace, ReadTraceRanges) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"rtrace_ranges"})"),
              R"({"id":0,"ok":true,"count":2,"ranges":[{"slot":0,"lo":"0x1F801800","hi":"0x1F801804"},)"
              R"({"slot":1,"lo":"0x1F801070","hi":"0x1F801078"}]})"
              "\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"rtrace_arm","lo":"0xBF801100","id":1})"), error_reply(1, "missing hi"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"rtrace_arm","id":1})"), error_reply(1, "missing lo"));
    for (int slot = 2; slot < 8; ++slot) {
        EXPECT_EQ(run_debug_request(R"({"cmd":"rtrace_arm","lo":"0xBF801100","hi":"0xBF801110","id":1})"),
                  "{\"id\":1,\"ok\":true,\"slot\":" + std::to_string(slot) + R"(,"lo":"0x1F801100","hi":"0x1F801110"})" + "\n");
    }
    EXPECT_EQ(run_debug_request(R"({"cmd":"rtrace_arm","lo":"1","hi":"2","id":9})"), error_reply(9, "max ranges reached"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"rtrace_stats"})"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"capacity\":262144,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":8}\n");
}

struct RingCase {
    const char* request;
    const char* absent;  // error text while the ring is absent
    const char* reply;   // members after "id" and "ok" once it exists
};

const RingCase kDumps[] = {
    {R"({"cmd":"wtrace_dump","count":0,"newest":1,"id":3})", "trace not initialized",
     R"("total":0,"available":0,"pc_lo":"0x00000000","pc_hi":"0xFFFFFFFF","entries":[],"emitted":0)"},
    {R"({"cmd":"wtrace_dump","pc_lo":"0x80010000","addr_lo":"1","id":3})", "trace not initialized",
     R"("total":0,"available":0,"pc_lo":"0x80010000","pc_hi":"0xFFFFFFFF","entries":[],"emitted":0)"},
    {R"({"cmd":"wtrace_boot_dump","count":99999,"id":3})", "boot trace not initialized",
     R"("total":0,"stored":0,"entries":[],"emitted":0)"},
    {R"({"cmd":"wtrace_boot_summary","max_addrs":4,"id":3})", "boot trace not initialized",
     R"("total":0,"stored":0,"distinct":0,"overflow":false,"entries":[])"},
    {R"({"cmd":"wtrace_all_dump","count":-5,"id":3})", "wtrace_all not initialized",
     R"("total":0,"available":0,"entries":[],"emitted":0)"},
    {R"({"cmd":"wtrace_trans_dump","seq_lo":7,"id":3})", "wtrace_trans not initialized",
     R"("total":0,"available":0,"entries":[],"emitted":0)"},
    {R"({"cmd":"call_focus_dump","func":"0x80010000","id":3})", "call_focus not initialized",
     R"("total":0,"available":0,"oldest":0,"seq_lo":0,"seq_hi":0,"entries":[],"emitted":0)"},
    {R"({"cmd":"mmio_dump","count":9999999,"id":3})", "mmio trace not initialized",
     R"("total":0,"available":0,"entries":[],"emitted":0)"},
    {R"({"cmd":"gp1_dump","frame_lo":2,"id":3})", "gp1 trace not initialized",
     R"("total":0,"available":0,"entries":[],"emitted":0)"},
    {R"({"cmd":"rtrace_dump","addr":"0x1F801800","id":3})", "rtrace not initialized",
     R"("total":0,"available":0,"entries":[],"emitted":0)"},
};

TEST_F(DebugWatchTrace, RingDumpsAnswerEmptyOnceTheRingsExist) {
    for (const RingCase& c : kDumps) EXPECT_EQ(run_debug_request(c.request), error_reply(3, c.absent)) << c.request;
    debug_trace_rings_allocate();
    for (const RingCase& c : kDumps)
        EXPECT_EQ(run_debug_request(c.request), std::string("{\"id\":3,\"ok\":true,") + c.reply + "}\n") << c.request;
}

TEST_F(DebugWatchTrace, RingStatisticsAndResets) {
    const RingCase stats[] = {
        {R"({"cmd":"wtrace_all_stats"})", nullptr, R"("total":0,"capacity":4194304,"oldest_seq":0,"newest_seq":0)"},
        {R"({"cmd":"call_focus_stats"})", nullptr, R"("total":0,"capacity":1048576,"oldest_seq":0,"newest_seq":0)"},
        {R"({"cmd":"wtrace_boot_stats"})", nullptr,
         R"("total":0,"stored":0,"capacity":262144,"newest_seq":0,"ranges":1,"full":false,"env_ranges":0,"env_error":"")"},
        {R"({"cmd":"wtrace_trans_stats"})", nullptr,
         R"("total":0,"capacity":1048576,"oldest_seq":0,"newest_seq":0,"ranges":1,"env_ranges":0,"env_error":"")"},
    };
    for (const RingCase& c : stats) EXPECT_EQ(run_debug_request(c.request), std::string("{\"id\":0,\"ok\":true,") + c.reply + "}\n");
    const char* resets[] = {"wtrace_reset", "wtrace_clear", "wtrace_boot_reset", "wtrace_all_reset",
                            "wtrace_trans_reset", "call_focus_reset", "mmio_clear", "rtrace_clear"};
    // An absent ring is no error; an existing one is zeroed.
    for (const char* name : resets) EXPECT_EQ(run_debug_request(name), "{\"id\":0,\"ok\":true}\n") << name;
    debug_trace_rings_allocate();
    for (const char* name : resets) EXPECT_EQ(run_debug_request(name), "{\"id\":0,\"ok\":true}\n") << name;
    EXPECT_TRUE(debug_trace_ring_present(kRingCallFocus));
}

TEST_F(DebugWatchTrace, BootRangeRefusalIsReported) {
    setenv("PSX_WTRACE_BOOT_RANGES", "1000-2000,3000-4000", 1);
    reset_debug_commands();
    EXPECT_EQ(run_debug_request(R"({"cmd":"wtrace_trans_stats"})"),
              R"({"id":0,"ok":true,"total":0,"capacity":1048576,"oldest_seq":0,"newest_seq":0,"ranges":3,"env_ranges":2,"env_error":""})"
              "\n");
    setenv("PSX_WTRACE_BOOT_RANGES", "1000-2000,\"x", 1);
    testing::internal::CaptureStderr();
    reset_debug_commands();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(run_debug_request(R"({"cmd":"wtrace_boot_stats"})"),
              R"({"id":0,"ok":true,"total":0,"stored":0,"capacity":262144,"newest_seq":0,"ranges":1,"full":false,"env_ranges":0,)"
              R"("env_error":"range 2: expected hex lo-hi"})"
              "\n");
}

}  // namespace

namespace {

TEST(DebugJsonText, EscapesQuotesBackslashesAndControls) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain/path.bin", "plain/path.bin"},
        {"a\"b", "a\\\"b"},
        {"C:\\x", "C:\\\\x"},
        {"line\nnext\t\x01\x1f", "line\\u000Anext\\u0009\\u0001\\u001F"},
        // DEL and bytes from 0x80 up are copied as they are.
        {"\x7F\xC3\xA9", "\x7F\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_json_escaped(c.in), c.out) << c.in;
}

// Copying ends before the first byte or escape that would pass the limit: an escape is never split.
TEST(DebugJsonText, LimitNeverSplitsAnEscape) {
    struct Case {
        const char* in;
        size_t cap;
        const char* out;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},      {"abcd", 3, "abc"},          {"ab\"c", 3, "ab"},        {"ab\"c", 4, "ab\\\""},
        {"a\x01" "b", 6, "a"},   {"a\x01" "b", 7, "a\\u0001"}, {"a\x01" "b", 8, "a\\u0001b"}, {"x", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_json_escaped(c.in, c.cap), c.out) << c.in << " " << c.cap;
}

// Replies quote escaped paths of any length: appended text is never cut.
TEST(DebugJsonText, AppendKeepsLongTextWhole) {
    const std::string path(5000, 'p');
    std::string reply = debug_reply_head(7);
    debug_text_append(&reply, ",\"path\":\"%s\",\"n\":%d}", path.c_str(), 42);
    EXPECT_EQ(reply, "{\"id\":7,\"ok\":true,\"path\":\"" + path + "\",\"n\":42}");
    debug_text_append(&reply, "%s", "");
    EXPECT_EQ(reply.size(), 5000u + 35u);
}

}  // namespace

}  // namespace watch_trace_commands_test
