// Card read summary and data-write commands through the front end's own hooks; SPU status and
// voices after register writes; the audio commands; the movie state.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/machine_hooks.h"
#include "debug/server/output_folders.h"
#include "devices/audio/audio_trace.h"
#include "devices/spu/spu.h"
#include "frontend/frame_loop/telemetry/card_data_writes.h"
#include "frontend/frame_loop/telemetry/card_read_summary.h"
#include "frontend/frame_loop/telemetry/video_records.h"
#include "frontend/game_run/debug_services/debug_machine_hooks.h"
#include "frontend/program_runner.h"
#include "runtime/clock/clock.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"

namespace card_audio_commands_test {

namespace {

constexpr uint32_t kSpu = 0x1F801C00;

void reset_all() {
    reset_debug_commands();
    debug_set_machine_hooks(nullptr);
    card_read_summary_reset();
    card_data_writes_reset();
    video_records_set_config_path(nullptr);
    audio_trace_reset_for_test();
    spu_init();
    g_debug_current_func_addr = 0;
    g_debug_last_store_pc = 0;
    psx_cycle_count = 0;
}

class DebugCardAudio : public ::testing::Test {
protected:
    void SetUp() override {
        reset_all();
        debug_machine_hooks_register();
    }
    void TearDown() override {
        debug_set_output_folders("", "");
        reset_all();
    }
};

std::string field(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return "<missing>";
    const size_t from = at + key.size() + 3;
    return reply.substr(from, reply.find_first_of(",}", from) - from);
}

TEST_F(DebugCardAudio, ReadSummaryPrintsTheTableAndResets) {
    uint8_t data[128];
    for (int i = 0; i < 128; ++i) data[i] = uint8_t(0xF0 + i);
    psx_cycle_count = 1234;
    g_debug_current_func_addr = 0x80012340;
    g_debug_last_store_pc = 0x80012358;
    card_read_summary_record(1, 'R', 0x3F, 0xA5, 128, data);
    card_read_summary_set_dest(0x800A0000);
    card_read_summary_record(0, 'R', 2, 0x01, 7, nullptr);
    const std::string reply = run_debug_request(R"({"cmd":"card_read_summary","id":4})");
    EXPECT_EQ(reply,
              R"({"id":4,"ok":true,"count":2,"cap":32,"entries":[)"
              R"({"seq":0,"cyc":1234,"slot":1,"cmd":"0x52","sector":63,"checksum":"0xA5","data_idx":128,"current_func":"0x80012340",)"
              R"("last_store_pc":"0x80012358","dest_ram":"0x800A0000","data_peek":"F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF"},)"
              R"({"seq":1,"cyc":1234,"slot":0,"cmd":"0x52","sector":2,"checksum":"0x01","data_idx":7,"current_func":"0x80012340",)"
              R"("last_store_pc":"0x80012358","dest_ram":"0x00000000","data_peek":"00000000000000000000000000000000"}]})"
              "\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"card_read_summary_reset","id":5})"), "{\"id\":5,\"ok\":true}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"card_read_summary"})"), "{\"id\":0,\"ok\":true,\"count\":0,\"cap\":32,\"entries\":[]}\n");
    // A full table of 32 entries fits whole.
    for (int i = 0; i < 40; ++i) card_read_summary_record(0, 'R', uint16_t(i), 0, 128, data);
    const std::string full = run_debug_request(R"({"cmd":"card_read_summary"})");
    EXPECT_EQ(field(full, "count"), "32");
    EXPECT_NE(full.find("\"seq\":31,"), std::string::npos);
    EXPECT_EQ(full.substr(full.size() - 5), "\"}]}\n");
}

TEST_F(DebugCardAudio, DataWritesNewestOldestFirstAndReset) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"card_data_writes","id":1})"),
              "{\"id\":1,\"ok\":true,\"total_seq\":0,\"avail\":0,\"count\":0,\"entries\":[]}\n");
    g_debug_current_func_addr = 0x80030000;
    for (uint32_t i = 0; i < 5; ++i) {
        psx_cycle_count = 100 + i;
        g_debug_last_store_pc = 0x80030010 + 4 * i;
        card_data_writes_arm(uint8_t(0x40 + i), 7, uint8_t(10 + i), 1);
        ASSERT_EQ(card_data_writes_check(0x800B0000 + i, 0x1200 + 0x40 + i, 1), 1);
    }
    const std::string two = run_debug_request(R"({"cmd":"card_data_writes","count":2})");
    EXPECT_EQ(two,
              R"({"id":0,"ok":true,"total_seq":5,"avail":5,"count":2,"entries":[)"
              R"({"seq":3,"cyc":103,"addr":"0x800B0003","value":"0x00001243","width":1,"mc_state":7,"mc_idx":13,"slot":1,)"
              R"("store_pc":"0x8003001C","func":"0x80030000"},)"
              R"({"seq":4,"cyc":104,"addr":"0x800B0004","value":"0x00001244","width":1,"mc_state":7,"mc_idx":14,"slot":1,)"
              R"("store_pc":"0x80030020","func":"0x80030000"}]})"
              "\n");
    struct Case {
        const char* request;
        const char* count;
    };
    const Case cases[] = {
        {R"({"cmd":"card_data_writes"})", "5"},
        {R"({"cmd":"card_data_writes","count":0})", "1"},
        {R"({"cmd":"card_data_writes","count":-9})", "1"},
        {R"({"cmd":"card_data_writes","count":"0x3"})", "3"},
        {R"({"cmd":"card_data_writes","count":100000})", "5"},
    };
    for (const Case& c : cases) EXPECT_EQ(field(run_debug_request(c.request), "count"), c.count) << c.request;
    EXPECT_EQ(run_debug_request(R"({"cmd":"card_data_writes_reset","id":2})"), "{\"id\":2,\"ok\":true}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"card_data_writes"})"),
              "{\"id\":0,\"ok\":true,\"total_seq\":0,\"avail\":0,\"count\":0,\"entries\":[]}\n");
    EXPECT_EQ(card_data_writes_check(0x800B0000, 0x44, 1), 0) << "the reset disarmed the watch";
}

TEST_F(DebugCardAudio, CommandsWithoutTheFrontEndHooksAreNotAvailable) {
    debug_set_machine_hooks(nullptr);
    for (const char* name : {"card_read_summary", "card_read_summary_reset", "card_data_writes", "card_data_writes_reset",
                             "fmv_state"}) {
        EXPECT_EQ(run_debug_request(std::string("{\"cmd\":\"") + name + "\",\"id\":9}"),
                  "{\"id\":9,\"ok\":false,\"error\":\"not available\"}\n")
            << name;
    }
    const std::string stats = run_debug_request(R"({"cmd":"audio_stats"})");
    EXPECT_NE(stats.find("\"out\":{\"active\":false,\"mode\":\"bridge-pull\",\"host_rate\":0,\"fill_ms\":0.0,"), std::string::npos)
        << stats;
}

TEST_F(DebugCardAudio, SpuStatusAndVoicesAfterRegisterWrites) {
    spu_write(kSpu + 0x1AA, 0xC000);            // control: enabled, unmuted
    spu_write(kSpu + 0x180, 0x3FFF);            // main volume left
    spu_write(kSpu + 0x182, 0x2000);            // main volume right
    spu_write(kSpu + 3 * 16 + 0x0, 0x1234);     // voice 3 volume left
    spu_write(kSpu + 3 * 16 + 0x4, 0x1000);     // voice 3 pitch
    spu_write(kSpu + 3 * 16 + 0x6, 0x0200);     // voice 3 start (x8)
    spu_write(kSpu + 3 * 16 + 0x8, 0x80FF);     // voice 3 ADSR low
    spu_write(kSpu + 3 * 16 + 0xE, 0x0300);     // voice 3 repeat (x8)
    spu_write(kSpu + 0x194, 0x0010);            // noise enable: voice 4
    spu_write(kSpu + 0x1A4, 0xFFFF);            // IRQ address
    const std::string status = run_debug_request(R"({"cmd":"spu_status","id":1})");
    EXPECT_EQ(status.rfind(R"({"id":1,"ok":true,"ctrl":"0xC000","active_mask":"0x)", 0), 0u) << status;
    EXPECT_EQ(field(status, "non"), "\"0x000010\"");
    EXPECT_EQ(field(status, "irq_addr"), "\"0x7FFF8\"") << "the address register times 8, in 20 bits";
    size_t at = 0;
    for (const char* key : {"main_l", "cd_r", "key_on_count", "render_frames", "peak", "cd_underflow_frames", "pmon", "endx",
                            "irq_flag", "reverb_on", "reverb_cur", "capture_pos", "noise_lfsr", "sweep_r_mask", "sweep_main"}) {
        const size_t found = status.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }

    const std::string voices = run_debug_request(R"({"cmd":"spu_voices","id":2})");
    EXPECT_EQ(voices.rfind(R"({"id":2,"ok":true,"ctrl":"0xC000","main_l":"0x3FFF","main_r":"0x2000","kon":"0x000000",)", 0), 0u)
        << voices.substr(0, 200);
    const size_t v3 = voices.find("{\"v\":3,");
    ASSERT_NE(v3, std::string::npos);
    const std::string voice3 = voices.substr(v3, voices.find('}', v3) - v3 + 1);
    EXPECT_EQ(voice3.rfind(R"({"v":3,"active":0,"vol_l":"0x1234","vol_r":"0x0000","pitch":"0x1000","start":"0x01000",)"
                           R"("loop":"0x01800","adsr_lo":"0x80FF","adsr_hi":"0x0000",)",
                           0),
              0u)
        << voice3;
    EXPECT_NE(voices.find("{\"v\":23,"), std::string::npos);
    EXPECT_EQ(voices.find("{\"v\":24,"), std::string::npos);
    EXPECT_EQ(voices.substr(voices.size() - 4), "}]}\n");
}

TEST_F(DebugCardAudio, AudioEventsAndStats) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"audio_events","id":1})"), "{\"id\":1,\"ok\":true,\"total\":0,\"count\":0,\"events\":[]}\n");
    audio_trace_event(AUDIO_EVENT_MUTE, 1, 2);
    audio_trace_event(AUDIO_EVENT_SINK_DROP, 0xABC, 0);
    audio_trace_event(42, 0, 0);
    const std::string two = run_debug_request(R"({"cmd":"audio_events","count":2})");
    EXPECT_EQ(two.rfind(R"({"id":0,"ok":true,"total":3,"count":2,"events":[{"seq":1,"smp":0,"frame":0,"kind":"SINK_DROP","a":"0xABC","b":"0x0"},)",
                        0),
              0u)
        << two;
    EXPECT_NE(two.find("\"kind\":\"?\""), std::string::npos);
    EXPECT_EQ(field(run_debug_request(R"({"cmd":"audio_events","count":0})"), "count"), "1");

    const int16_t frames[4] = {0, 0, 1000, -2000};
    audio_trace_pcm(AUDIO_TAP_CD_IN, frames, 2);
    const std::string stats = run_debug_request(R"({"cmd":"audio_stats","id":3})");
    EXPECT_EQ(stats.rfind(R"({"id":3,"ok":true,"taps":[{"name":"spu_out","frames":0,)", 0), 0u) << stats;
    EXPECT_NE(stats.find(R"({"name":"cd_in","frames":2,"nonzero":1,)"), std::string::npos) << stats;
    EXPECT_NE(stats.find(R"({"name":"host","frames":0,)"), std::string::npos);
    EXPECT_NE(stats.find(R"(,"events_total":3,"out":{"active":)"), std::string::npos) << stats;
    EXPECT_NE(stats.find(R"(,"spu_out":{"queued":)"), std::string::npos);
}

// The host output report: the mode follows the legacy flag, the numbers their stated precision.
int fake_legacy = 0;
int fake_audio_out(double* fill, double* target, uint64_t* underruns, uint64_t* drops, double* correction, int* legacy,
                   int32_t* rate) {
    *fill = 12.345;
    *target = 40;
    *underruns = 3;
    *drops = 4;
    *correction = 0.000123456;
    *legacy = fake_legacy;
    *rate = 48000;
    return 1;
}

TEST_F(DebugCardAudio, AudioOutModeFollowsTheLegacyQueue) {
    DebugMachineHooks hooks = debug_machine_hooks();
    hooks.audio_out = fake_audio_out;
    debug_set_machine_hooks(&hooks);
    for (int legacy : {0, 1}) {
        fake_legacy = legacy;
        const std::string stats = run_debug_request(R"({"cmd":"audio_stats"})");
        EXPECT_NE(stats.find(std::string(R"("out":{"active":true,"mode":")") + (legacy ? "legacy-push" : "bridge-pull") +
                             R"(","host_rate":48000,"fill_ms":12.3,"target_ms":40.0,"underruns":3,"overflow_drops":4,"correction":0.00012})"),
                  std::string::npos)
            << stats;
    }
}

TEST_F(DebugCardAudio, AudioWavAlwaysFailsAndWritesNothing) {
    TempFolder folder;
    debug_set_output_folders("", (folder.path() / "diagnostics").c_str());
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"audio_wav","id":1})", R"({"id":1,"ok":false,"err":"missing path"})"},
        {R"({"cmd":"audio_wav","path":"out.wav"})", R"x({"id":0,"ok":false,"err":"dump failed (bad tap/path or empty ring)"})x"},
        {R"({"cmd":"audio_wav","path":"../out.wav","tap":1})", R"x({"id":0,"ok":false,"err":"dump failed (bad tap/path or empty ring)"})x"},
        {R"({"cmd":"audio_wav","path":"out.wav","tap":-1})", R"x({"id":0,"ok":false,"err":"dump failed (bad tap/path or empty ring)"})x"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "diagnostics" / "out.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.wav"));
}

TEST_F(DebugCardAudio, FmvStateEscapesTheConfigPath) {
    const std::string none = run_debug_request(R"({"cmd":"fmv_state","id":7})");
    EXPECT_EQ(none.rfind(R"x({"id":7,"ok":true,"config_path":"(null)","auto_skip_fmv":)x", 0), 0u) << none;
    size_t at = 0;
    for (const char* key : {"fmv_skip_no_xa_hold", "fmv_skip_total_table", "fmv_skip_movie_id", "mdec_decode_count",
                            "mdec_decode_macroblocks", "mdec_dma_out_words", "xa_stream_active", "cd_dataready_fires",
                            "cd_irq_delivered", "pad1"}) {
        const size_t found = none.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    video_records_set_config_path("/games/a \"b\"\\c\n/game.toml");
    EXPECT_EQ(field(run_debug_request(R"({"cmd":"fmv_state"})"), "config_path"), R"x("/games/a \"b\"\\c\u000A/game.toml")x");
    // The escaped path stops before the piece that would pass 1,023 bytes.
    video_records_set_config_path((std::string(1022, 'a') + "\"").c_str());
    EXPECT_EQ(field(run_debug_request(R"({"cmd":"fmv_state"})"), "config_path"), "\"" + std::string(1022, 'a') + "\"");
}

}  // namespace

}  // namespace card_audio_commands_test
