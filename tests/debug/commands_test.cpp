// Debug commands run through the command table: lookup, replies, pad overrides, routes, frame
// records and savestate requests.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/host/pad_overrides.h"
#include "debug/commands/machine/ram_read_watch.h"
#include "debug/server/reply_buffer.h"
#include "devices/sio/sio.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/lockstep.h"
#include "support/scratch_dir.h"

namespace commands_test {

namespace {

class DebugCommands : public ::testing::Test {
protected:
    void SetUp() override { reset_debug_commands(); }
    void TearDown() override {
        reset_debug_commands();
        debug_server_set_cpu(nullptr);
    }
};

std::string error_reply(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

TEST_F(DebugCommands, LookupAndIds) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame","id":7})"), "{\"id\":7,\"ok\":true,\"frame\":0}\n");
    EXPECT_EQ(run_debug_request("frame"), "{\"id\":0,\"ok\":true,\"frame\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"nothing","id":-3})"), error_reply(-3, "unknown command"));
    EXPECT_EQ(run_debug_request("Frame"), error_reply(0, "unknown command"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame","id":5)"), error_reply(5, "invalid JSON"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"x","tag":"id","id":4})"), error_reply(0, "unknown command"));
}

TEST_F(DebugCommands, LinesTheFieldScanReadsReachTheirHandler) {
    psx_host_write_byte(0x80001000u, 0x3C);
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {R"({"cmd":"frame","n":010})", "{\"id\":0,\"ok\":true,\"frame\":0}\n"},
        {R"({"cmd":frame})", "{\"id\":0,\"ok\":true,\"frame\":0}\n"},
        {R"({"id":010,"cmd":"frame"})", "{\"id\":8,\"ok\":true,\"frame\":0}\n"},
        {R"({"id":0x10,"cmd":"frame"} trailing)", "{\"id\":16,\"ok\":true,\"frame\":0}\n"},
        {R"({"cmd":"read_ram","addr":0x80001000,"len":1})", "{\"id\":0,\"ok\":true,\"addr\":\"0x80001000\",\"len\":1,\"hex\":\"3c\"}\n"},
        {R"({"cmd":"frame","tag":"a\"}b"})", "{\"id\":0,\"ok\":true,\"frame\":0}\n"},
        {R"({"cmd":"frame","id":5)", "{\"id\":5,\"ok\":false,\"error\":\"invalid JSON\"}\n"},
        {R"({"cmd":"frame"}})", "{\"id\":0,\"ok\":false,\"error\":\"invalid JSON\"}\n"},
        {R"({"cmd":"frame,"id":3})", "{\"id\":3,\"ok\":false,\"error\":\"invalid JSON\"}\n"},
        {R"({"cmd":"frame","a":[1})", "{\"id\":0,\"ok\":false,\"error\":\"invalid JSON\"}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_debug_request(c.line), c.reply) << c.line;
}

TEST_F(DebugCommands, ReplyPastTheCapBecomesOneError) {
    debug_reply_set_cap_for_tests(4096);
    const std::string reply = run_debug_request(R"({"cmd":"read_ram","addr":"0x80000000","len":4000,"id":9})");
    EXPECT_EQ(reply, error_reply(9, "reply too large"));
    debug_reply_set_cap_for_tests(0);
    const std::string whole = run_debug_request(R"({"cmd":"read_ram","addr":"0x80000000","len":100000,"id":9})");
    EXPECT_EQ(whole.size(), std::string(R"({"id":9,"ok":true,"addr":"0x80000000","len":100000,"hex":""})").size() + 200000 + 1);
}

TEST_F(DebugCommands, AppendsOutsideAHandlerAreIgnored) {
    run_debug_request("frame");
    debug_server_send_line("stray");
    EXPECT_EQ(std::string(debug_reply_text(), debug_reply_length()), "{\"id\":0,\"ok\":true,\"frame\":0}\n");
}

TEST_F(DebugCommands, ReadAndWriteRam) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"write_ram","addr":"0x80001000","val":"AB","id":1})"), "{\"id\":1,\"ok\":true}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"write_ram","addr":2147487745,"val":205})"), "{\"id\":0,\"ok\":true}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"read_ram","addr":"80001000","len":2,"id":2})"),
              "{\"id\":2,\"ok\":true,\"addr\":\"0x80001000\",\"len\":2,\"hex\":\"abcd\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"dump_ram","addr":"0x80001000","len":0})"),
              "{\"id\":0,\"ok\":true,\"addr\":\"0x80001000\",\"len\":1,\"hex\":\"ab\"}\n");
    const std::string huge = run_debug_request(R"({"cmd":"read_ram","addr":"0x80000000","len":99999999})");
    EXPECT_NE(huge.find("\"len\":" + std::to_string(g_psx_ram_size)), std::string::npos);
    EXPECT_EQ(run_debug_request(R"({"cmd":"write_ram","val":"1"})"), error_reply(0, "missing addr"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"write_ram","addr":"0x80001000"})"), error_reply(0, "missing val"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"read_ram"})"), error_reply(0, "missing addr"));
}

TEST_F(DebugCommands, Registers) {
    EXPECT_EQ(run_debug_request("get_registers"), error_reply(0, "no cpu"));
    CPUState cpu{};
    cpu.r[31] = 0x80012345u;
    cpu.pc = 0xBFC00000u;
    debug_server_set_cpu(&cpu);
    const std::string reply = run_debug_request("get_registers");
    EXPECT_NE(reply.find("\"gpr\":[\"0x00000000\","), std::string::npos);
    EXPECT_NE(reply.find(",\"0x80012345\"],\"hi\""), std::string::npos);
    EXPECT_NE(reply.find("\"pc\":\"0xBFC00000\"}"), std::string::npos);
    EXPECT_EQ(debug_guest_ra(), 0x80012345u);
}

TEST_F(DebugCommands, PressIsSeenByExactlyItsPolls) {
    EXPECT_EQ(debug_server_get_input_override(), -1);
    EXPECT_EQ(run_debug_request(R"({"cmd":"press","buttons":65471,"frames":3})"), "{\"id\":0,\"ok\":true}\n");
    EXPECT_EQ(debug_server_get_input_override(), 0xFFBF);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFBF);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFBF);
    EXPECT_EQ(debug_server_get_input_override(), -1);
    // A held word stays until cleared.
    run_debug_request(R"({"cmd":"set_input","buttons":"0xFFF7"})");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(debug_server_get_input_override(), 0xFFF7);
    run_debug_request(R"({"cmd":"clear_input","port":1})");
    EXPECT_EQ(debug_server_get_input_override(), -1);
    run_debug_request(R"({"cmd":"press","buttons":1,"frames":1,"port":2})");
    EXPECT_EQ(debug_server_get_input_override_port2(), 1);
    EXPECT_EQ(debug_server_get_input_override_port2(), -1);
}

TEST_F(DebugCommands, PadOverrideErrors) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {R"({"cmd":"set_input","buttons":"FFFF","port":9})", "port must be 1..8"},
        {R"({"cmd":"set_input","buttons":"FFFF","port":0})", "port must be 1..8"},
        {R"({"cmd":"set_input","buttons":"FFFF","connected":2})", "connected must be -1 (automatic), 0, or 1"},
        {R"({"cmd":"set_input","layer":"host","port":2})", "host input layer supports port 1 only"},
        {R"({"cmd":"set_input","layer":"hosts"})", "missing buttons"},
        {R"({"cmd":"set_input"})", "missing buttons"},
        {R"({"cmd":"set_input","buttons":"FFFF","pad_type":3})", "pad_type must be -1 (automatic), 0, 1, or 2"},
        {R"({"cmd":"press","buttons":-1})", "missing buttons"},
        {R"({"cmd":"press"})", "missing buttons"},
        {R"({"cmd":"clear_input","port":9})", "port must be 0..8"},
        {R"({"cmd":"input_route_append","frames":0,"buttons":1})", "frames must be positive"},
        {R"({"cmd":"input_route_append","frames":1,"buttons":65536})", "buttons must be a 16-bit pad word"},
        {R"({"cmd":"input_route_append","frames":1})", "buttons must be a 16-bit pad word"},
        {R"({"cmd":"input_route_start"})", "input route is empty"},
        {R"({"cmd":"turbo"})", "missing enabled"},
        {R"({"cmd":"pause"})",
         "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) instead of "
         "synthesizing a snapshot"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_debug_request(c.line), error_reply(0, c.error)) << c.line;
        EXPECT_EQ(debug_server_get_input_override(), -1) << c.line;  // a refusal changes nothing
    }
}

TEST_F(DebugCommands, AxesAndHostLayerInPadStatus) {
    run_debug_request(R"({"cmd":"set_input","buttons":"FFFF","lx":300})");
    std::string status = run_debug_request("pad_status");
    EXPECT_NE(status.find("\"override_axes\":[255,128,128,128],\"override_axes_valid\":true"), std::string::npos) << status;
    run_debug_request(R"({"cmd":"set_input","buttons":"FFFF","ry":0})");
    status = run_debug_request("pad_status");
    EXPECT_NE(status.find("\"override_axes\":[128,128,128,0],\"override_axes_valid\":true"), std::string::npos) << status;
    run_debug_request(R"({"cmd":"set_input","layer":"host","buttons":"0xFFFE","lt":-5,"rt":999})");
    status = run_debug_request("pad_status");
    EXPECT_NE(status.find("\"host_layer\":true,\"host_buttons\":\"0xFFFE\",\"host_axes\":[128,128,128,128],\"host_lt\":0,"
                          "\"host_rt\":255}\n"),
              std::string::npos)
        << status;
}

TEST_F(DebugCommands, InputRoutePlaysItsSteps) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"input_route_append","frames":2,"buttons":65534})"), "{\"id\":0,\"ok\":true,\"steps\":1}\n");
    run_debug_request(R"({"cmd":"input_route_append","frames":1,"buttons":65533})");
    EXPECT_EQ(run_debug_request(R"({"cmd":"input_route_start","after_load":1,"at_frame":100})"),
              error_reply(0, "after_load must be 0 or 1 and cannot combine with at_frame"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"input_route_start","port":3})"), error_reply(0, "port must be 1 or 2"));
    run_debug_request(R"({"cmd":"press","buttons":1,"frames":9})");
    EXPECT_EQ(run_debug_request(R"({"cmd":"input_route_start"})"),
              "{\"id\":0,\"ok\":true,\"steps\":2,\"port\":1,\"waiting_for_load\":false,\"start_frame\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"input_route_append","frames":1,"buttons":1})"), error_reply(0, "input route is active"));
    // Clearing the other port leaves the route playing.
    run_debug_request(R"({"cmd":"clear_input","port":2})");
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFD);
    EXPECT_EQ(debug_server_get_input_override(), -1);  // the route ended and start cleared the press
    EXPECT_NE(run_debug_request("input_route_status").find("\"active\":false,\"steps\":2"), std::string::npos);

    // A route waiting for a savestate load starts at the load.
    run_debug_request(R"({"cmd":"input_route_start","after_load":1})");
    EXPECT_EQ(debug_server_get_input_override(), -1);
    debug_server_note_savestate_loaded();
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
}

TEST_F(DebugCommands, InputRouteHoldsAtMost4096Steps) {
    for (int i = 0; i < 4096; ++i) run_debug_request(R"({"cmd":"input_route_append","frames":1,"buttons":0})");
    EXPECT_EQ(run_debug_request(R"({"cmd":"input_route_append","frames":1,"buttons":0})"), error_reply(0, "input route is full"));
    run_debug_request("input_route_clear");
    EXPECT_EQ(run_debug_request(R"({"cmd":"input_route_append","frames":1,"buttons":0})"), "{\"id\":0,\"ok\":true,\"steps\":1}\n");
}

TEST_F(DebugCommands, Turbo) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"turbo","enabled":-1,"on":1})"), "{\"id\":0,\"ok\":true,\"enabled\":1}\n");
    EXPECT_EQ(debug_server_turbo_enabled(), 1);
    EXPECT_EQ(run_debug_request(R"({"cmd":"turbo","enabled":0})"), "{\"id\":0,\"ok\":true,\"enabled\":0}\n");
    EXPECT_EQ(run_debug_request("turbo_state"), "{\"id\":0,\"ok\":true,\"enabled\":0}\n");
}

TEST_F(DebugCommands, SavestateArgumentErrors) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {R"({"cmd":"savestate","op":"save"})", "missing slot"},
        {R"({"cmd":"savestate","slot":-1,"op":"save"})", "missing slot"},
        {R"({"cmd":"savestate","slot":12,"op":"save"})", "slot 12 out of range (0..11)"},
        {R"({"cmd":"savestate","slot":1})", "missing op"},
        {R"({"cmd":"savestate","slot":1,"op":"Save"})", "op must be save|load"},
        {R"({"cmd":"savestate","slot":1,"op":"saves"})", "op must be save|load"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_debug_request(c.line), error_reply(0, c.error)) << c.line;
}

class DebugFrameHistory : public DebugCommands {
protected:
    void SetUp() override {
        DebugCommands::SetUp();
        debug_frame_records_allocate();
        cpu_.cop0[12] = 0x40000401u;
        debug_server_set_cpu(&cpu_);
    }
    CPUState cpu_{};
};

TEST_F(DebugFrameHistory, HistoryCountsRecordedFrames) {
    EXPECT_EQ(run_debug_request("history"), "{\"id\":0,\"ok\":true,\"count\":0,\"oldest\":0,\"newest\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"get_frame","frame":0})"), error_reply(0, "frame not in buffer"));
    for (int i = 0; i < 3; ++i) debug_server_record_frame(0);
    EXPECT_EQ(run_debug_request("history"), "{\"id\":0,\"ok\":true,\"count\":3,\"oldest\":0,\"newest\":2}\n");
    const std::string frame = run_debug_request(R"({"cmd":"get_frame","frame":2})");
    EXPECT_NE(frame.find("\"frame\":2,\"verify_pass\":-1"), std::string::npos) << frame;
    EXPECT_NE(frame.find("\"cop0_sr\":\"0x40000401\""), std::string::npos);
    EXPECT_NE(frame.find("\"last_func\":\"(no tracking)\""), std::string::npos);
    EXPECT_EQ(run_debug_request("first_failure"), "{\"id\":0,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}\n");
}

TEST_F(DebugFrameHistory, RecordingReturnsTheGuestCycleCount) {
    psx_cycle_count = 123456789;
    EXPECT_EQ(debug_server_record_frame(0), 123456789u);
    psx_cycle_count = 123460000;
    EXPECT_EQ(debug_server_record_frame(7), 123460000u);
    EXPECT_EQ(debug_server_frame_count(), 2u);
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(debug_server_record_frame(0), 0u);  // nothing recorded
    EXPECT_EQ(debug_server_frame_count(), 3u);
    psx_cycle_count = 0;
}

TEST_F(DebugFrameHistory, ListWindows) {
    sio_set_pad_state(0xFFBF);
    for (int i = 0; i < 3; ++i) debug_server_record_frame(0);
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_range","start":10,"end":210})"), error_reply(0, "max 200 frames per request"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_range","start":20,"end":10})"), "{\"id\":0,\"ok\":true,\"frames\":[]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_range","end":10})"), error_reply(0, "missing start/end"));
    const std::string range = run_debug_request(R"({"cmd":"frame_range","start":10,"end":209})");
    size_t entries = 0;
    for (size_t at = range.find("\"frame\":"); at != std::string::npos; at = range.find("\"frame\":", at + 1)) ++entries;
    EXPECT_EQ(entries, 200u);
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_timeseries","start":1,"end":3})"),
              "{\"id\":0,\"ok\":true,\"ts\":[{\"f\":1,\"v\":-1,\"sr\":\"0x40000401\",\"ist\":\"0x00000000\",\"imk\":"
              "\"0x00000000\",\"pad\":\"0xFFBF\",\"dc\":0},{\"f\":2,\"v\":-1,\"sr\":\"0x40000401\",\"ist\":\"0x00000000\","
              "\"imk\":\"0x00000000\",\"pad\":\"0xFFBF\",\"dc\":0},null]}\n");
}

TEST_F(DebugFrameHistory, SnapshotWindows) {
    psx_host_write_byte(0x80002000u, 0x5A);
    psx_host_write_byte(0x80002001u, 0xC3);
    EXPECT_EQ(run_debug_request(R"({"cmd":"set_snapshot","slot":4,"addr":"0x80002000"})"), error_reply(0, "invalid slot (0-3)"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"set_snapshot","slot":1})"), error_reply(0, "missing addr"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"set_snapshot","slot":1,"addr":"0x80002000"})"),
              "{\"id\":0,\"ok\":true,\"slot\":1,\"addr\":\"0x80002000\"}\n");
    debug_server_record_frame(0);
    EXPECT_EQ(run_debug_request(R"({"cmd":"read_frame_ram","frame":0,"addr":"0x80002000","len":2})"),
              "{\"id\":0,\"ok\":true,\"frame\":0,\"addr\":\"0x80002000\",\"len\":2,\"hex\":\"5ac3\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"read_frame_ram","frame":0,"addr":"0x80002000","len":0})"),
              "{\"id\":0,\"ok\":true,\"frame\":0,\"addr\":\"0x80002000\",\"len\":1,\"hex\":\"5a\"}\n");
    const std::string whole = run_debug_request(R"({"cmd":"read_frame_ram","frame":0,"addr":"0x80002000","len":500})");
    EXPECT_NE(whole.find("\"len\":128"), std::string::npos);
    EXPECT_EQ(run_debug_request(R"({"cmd":"read_frame_ram","frame":0,"addr":"0x80002070","len":32})"),
              error_reply(0, "address not in any snapshot region for this frame"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"read_frame_ram","frame":5,"addr":"0x80002000"})"), error_reply(0, "frame not in buffer"));
    run_debug_request(R"({"cmd":"set_snapshot","slot":1,"addr":0})");
    EXPECT_NE(run_debug_request("get_snapshots").find("{\"slot\":1,\"addr\":\"0x00000000\",\"active\":0}"), std::string::npos);
}

}  // namespace

namespace {

class DebugMachineState : public DebugCommands {};

TEST_F(DebugMachineState, InterruptStateWithoutACpu) {
    i_stat = 0x5;
    i_mask = 0x4;
    EXPECT_EQ(run_debug_request("irq_state").rfind(
                  "{\"id\":0,\"ok\":true,\"i_stat\":\"0x00000005\",\"i_mask\":\"0x00000004\",\"pending\":\"0x00000004\","
                  "\"cop0_sr\":\"0x00000000\",\"IEc\":0,\"IM2\":0,\"BEV\":0,",
                  0),
              0u);
    CPUState cpu{};
    cpu.cop0[12] = 0x00400401u;
    debug_server_set_cpu(&cpu);
    EXPECT_NE(run_debug_request("irq_state").find("\"cop0_sr\":\"0x00400401\",\"IEc\":1,\"IM2\":1,\"BEV\":1,"), std::string::npos);
    i_stat = i_mask = 0;
}

TEST_F(DebugMachineState, NoDeviceEventWhileEveryLineIsMasked) {
    i_mask = 0;
    const std::string reply = run_debug_request("cycles_to_next_event");
    EXPECT_NE(reply.find("\"timers\":4294967295,\"cdrom\":4294967295,\"dma\":4294967295,\"sio\":4294967295}"), std::string::npos)
        << reply;
}

// A request's guest reads stay out of a shadow recording made meanwhile.
TEST_F(DebugMachineState, ARequestsReadsAreNotRecorded) {
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    run_debug_request(R"({"cmd":"mem_words","addr":"0x80003000","count":4})");
    EXPECT_EQ(g_ls_suppress_record, 0) << "the depth is back where it was";
    psx_read_word(0x80003000u);
    uint32_t recorded = 0;
    int broken = 0;
    ls_shadow_record_end(&recorded, &broken);
    EXPECT_EQ(recorded, 1u) << "only the read outside the request";
}

TEST_F(DebugMachineState, MemoryWords) {
    psx_host_write_byte(0x80003000u, 0x78);
    psx_host_write_byte(0x80003001u, 0x56);
    psx_host_write_byte(0x80003002u, 0x34);
    psx_host_write_byte(0x80003003u, 0x12);
    EXPECT_EQ(run_debug_request(R"({"cmd":"mem_words","addr":"0x80003000","count":0})"),
              "{\"id\":0,\"ok\":true,\"addr\":\"0x80003000\",\"words\":[\"0x12345678\"]}\n");
    const std::string many = run_debug_request(R"({"cmd":"mem_words","addr":"0x80003000","count":1000})");
    size_t words = 0;
    for (size_t at = many.find("\"0x", many.find("\"words\"")); at != std::string::npos; at = many.find("\"0x", at + 1)) ++words;
    EXPECT_EQ(words, 256u);
    EXPECT_EQ(run_debug_request(R"({"cmd":"mem_words"})"), error_reply(0, "missing addr"));
}

}  // namespace

namespace {

class DebugReadRecording : public DebugCommands {
protected:
    void SetUp() override {
        DebugCommands::SetUp();
        debug_install_memory_hooks();
    }
    void TearDown() override {
        memory_set_ram_read_watch_hook(nullptr, nullptr);
        DebugCommands::TearDown();
    }
};

TEST_F(DebugReadRecording, ReadsOfTheArmedFrameOnly) {
    debug_read_recording_set_range(0x1000, 0x1010);
    EXPECT_EQ(run_debug_request(R"({"cmd":"record_frame","frame":1})"), "{\"id\":0,\"ok\":true,\"armed_frame\":1,\"cur_frame\":0}\n");
    psx_host_write_byte(0x80001004u, 0x77);
    psx_read_word(0x80001004u);  // frame 0: not armed
    debug_server_record_frame(0);
    psx_read_word(0x80001004u);
    psx_read_word(0x80002000u);  // outside the range
    debug_server_record_frame(0);
    psx_read_word(0x80001008u);  // frame 2: past the armed frame
    const std::string dump = run_debug_request(R"({"cmd":"record_frame_dump","kind":4})");
    EXPECT_EQ(dump.rfind("{\"id\":0,\"ok\":true,\"frame\":1,\"total\":1,\"overflow\":0,\"offset\":0,\"entries\":[{\"i\":0,\"kind\":"
                         "\"ramr\",\"addr\":\"0x00001004\",\"val\":\"0x00000077\",",
                         0),
              0u)
        << dump;
    EXPECT_EQ(run_debug_request(R"({"cmd":"record_frame_dump","kind":0})"),
              "{\"id\":0,\"ok\":true,\"frame\":1,\"total\":1,\"overflow\":0,\"offset\":0,\"entries\":[]}\n");
    EXPECT_EQ(run_debug_request("record_reads_dump"), "{\"id\":0,\"ok\":true,\"frame\":1,\"total\":1,\"offset\":0,\"entries\":[]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"record_frame","frame":-7})"), "{\"id\":0,\"ok\":true,\"armed_frame\":-1,\"cur_frame\":2}\n");
}

}  // namespace

namespace {

TEST_F(DebugCommands, RewindAndSnapshotStatus) {
    EXPECT_EQ(run_debug_request("rewind_status"),
              "{\"id\":0,\"ok\":true,\"enabled\":false,\"open\":false,\"title_blocked\":false,\"snaps\":0,\"hd_residency_bytes\":0}\n");
    const std::string snapshot = run_debug_request(R"({"cmd":"snapshot_status","id":4})");
    EXPECT_EQ(snapshot.rfind("{\"id\":4,\"ok\":true,\"callback_active\":false,\"host_call_depth\":0,\"site\":", 0), 0u) << snapshot;
    EXPECT_NE(snapshot.find("\"safe\":"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DebugFrameHistory, FingerprintsOfRecordedFrames) {
    for (int i = 0; i < 3; ++i) debug_server_record_frame(0);
    const std::string all = run_debug_request("frame_fingerprint");
    EXPECT_EQ(all.rfind("{\"id\":0,\"ok\":true,\"total\":3,\"available\":3,\"entries\":[{\"frame\":1,\"wr\":\"0x14650fb0739d0383\","
                        "\"pc\":\"0x14650fb0739d0383\",\"wc\":0,",
                        0),
              0u)
        << all;
    EXPECT_NE(all.find("{\"frame\":3,"), std::string::npos);
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_fingerprint","frame_lo":10,"frame_hi":5})"),
              "{\"id\":0,\"ok\":true,\"total\":3,\"available\":3,\"entries\":[]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_fingerprint","reset_on_load":1,"count":5})"), "{\"id\":0,\"ok\":true,\"armed\":1}\n");
    debug_server_note_savestate_loaded();
    EXPECT_EQ(run_debug_request("frame_fingerprint"), "{\"id\":0,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n");
    debug_server_record_frame(0);
    debug_server_note_savestate_loaded();  // one-shot: this load resets nothing
    EXPECT_NE(run_debug_request("frame_fingerprint").find("\"total\":1,"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DebugFrameHistory, MovieQuietCountsFramesWithoutRecordingThem) {
    debug_server_set_fmv_quiet(1);
    EXPECT_EQ(debug_server_fmv_quiet(), 1);
    debug_server_record_frame(0);
    debug_server_set_fmv_quiet(0);
    debug_server_record_frame(0);
    EXPECT_EQ(run_debug_request("history"), "{\"id\":0,\"ok\":true,\"count\":2,\"oldest\":0,\"newest\":1}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"get_frame","frame":0})"), error_reply(0, "frame record mismatch"));
    EXPECT_NE(run_debug_request(R"({"cmd":"get_frame","frame":1})").find("\"frame\":1,"), std::string::npos);
}

TEST_F(DebugFrameHistory, MovieQuietSwitchIsReadOnTheFirstRequest) {
    struct Case {
        const char* env;  // null: unset
        int quiet;
    };
    const Case cases[] = {{nullptr, 1}, {"1", 1}, {"0", 0}, {"0x", 0}, {"", 1}, {"no", 1}};
    for (const Case& c : cases) {
        reset_debug_commands();
        testsupport::ScopedEnv env("PSX_DEBUG_FMV_QUIET", c.env);
        debug_server_set_fmv_quiet(1);
        EXPECT_EQ(debug_server_fmv_quiet(), c.quiet) << (c.env ? c.env : "unset");
    }
    // Read once: a later change of the variable is not seen.
    reset_debug_commands();
    {
        testsupport::ScopedEnv env("PSX_DEBUG_FMV_QUIET", "0");
        debug_server_set_fmv_quiet(0);
    }
    debug_server_set_fmv_quiet(1);
    EXPECT_EQ(debug_server_fmv_quiet(), 0);
    reset_debug_commands();
}

}  // namespace

}  // namespace commands_test
