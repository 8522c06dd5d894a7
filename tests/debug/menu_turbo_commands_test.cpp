// Disc-tray log, runtime menu and turbo switches over the front end's own tray, menu and frame
// loop; each answers "not available" without the front end's hooks.
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/memory/memory_fixture.h"
#include "debug/debug_reply.h"
#include "debug/server/machine_hooks.h"
#include "devices/cdrom/cdrom.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/game_run/debug_services/debug_machine_hooks.h"
#include "frontend/program_runner.h"

namespace menu_turbo_commands_test {

namespace {

class DebugMenuTurbo : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        psx_runtime_menu_close();
        reset();
        debug_set_machine_hooks(nullptr);
    }
    void reset() {
        reset_debug_commands();
        memtest::boot();
        cdrom_init(nullptr);
        cdrom_disc_roster_set(nullptr, 0, 0);
        psx_disc_tray_log_reset();
        frame_loop_reset();
        g_turbo_audio_sink_frames = 0;
        debug_machine_hooks_register();
    }
    void two_discs() {
        for (int n = 0; n < 2; ++n) {
            paths_[n] = (folder_.path() / ("disc" + std::to_string(n + 1) + ".iso")).string();
            write_file(paths_[n], std::string(2048 * 32, char('1' + n)));
        }
        const char* list[2] = {paths_[0].c_str(), paths_[1].c_str()};
        cdrom_disc_roster_set(list, 2, 1);
    }
    TempFolder folder_;
    std::string paths_[2];
};

TEST_F(DebugMenuTurbo, TrayLogListsTheLast32Events) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"disc_tray_log","id":1})"), "{\"id\":1,\"ok\":true,\"total\":0,\"events\":[]}\n");
    for (int i = 0; i < 40; ++i) psx_disc_tray_cycle(1, 6);  // no roster
    const std::string log = run_debug_request(R"({"cmd":"disc_tray_log"})");
    EXPECT_EQ(log.rfind("{\"id\":0,\"ok\":true,\"total\":40,\"events\":[{\"seq\":8,\"cycle\":", 0), 0u) << log;
    EXPECT_NE(log.find(",\"origin\":\"auto\",\"requested\":1,\"from\":0,\"to\":0,\"result\":\"no_roster\",\"rewind_dropped\":0}"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("{\"seq\":39,"), std::string::npos);
    EXPECT_EQ(log.find("{\"seq\":7,"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 4), "}]}\n");
}

TEST_F(DebugMenuTurbo, DebugDiscChangesAreLoggedWithTheirOrigin) {
    two_discs();
    run_debug_request(R"({"cmd":"disc_select","n":3})");
    run_debug_request(R"({"cmd":"disc_select","n":2})");
    run_debug_request(R"({"cmd":"cd_reinsert"})");
    const std::string log = run_debug_request(R"({"cmd":"disc_tray_log"})");
    const char* const events[] = {
        "\"origin\":\"debug_select\",\"requested\":3,\"from\":1,\"to\":1,\"result\":\"out_of_range\"",
        "\"origin\":\"debug_select\",\"requested\":2,\"from\":1,\"to\":2,\"result\":\"ok\"",
        "\"origin\":\"debug_reinsert\",\"requested\":0,\"from\":2,\"to\":2,\"result\":\"ok\"",
    };
    size_t at = 0;
    for (const char* event : events) {
        at = log.find(event, at);
        ASSERT_NE(at, std::string::npos) << event << "\n" << log;
    }
}

TEST_F(DebugMenuTurbo, RuntimeMenuOperations) {
    two_discs();
    psx_runtime_menu_init();
    const auto reply = [](const char* ok, const char* open, int selected, int mounted, int events, int last) {
        return std::string("{\"id\":0,\"ok\":") + ok + ",\"open\":" + open + ",\"selected\":" + std::to_string(selected) +
               ",\"mounted\":" + std::to_string(mounted) + ",\"tray_events\":" + std::to_string(events) +
               ",\"last_result\":" + std::to_string(last) + "}\n";
    };
    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"cmd":"runtime_menu"})", reply("true", "false", 0, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"opened"})", reply("false", "false", 0, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":7})", reply("false", "false", 0, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"open","n":"x","button":"y"})", reply("true", "true", 1, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"close"})", reply("true", "false", 1, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"select","n":2})", reply("false", "false", 1, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"open"})", reply("true", "true", 1, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"select","n":3})", reply("false", "true", 1, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"select","n":2})", reply("true", "true", 2, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"input","button":99})", reply("true", "true", 2, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"status"})", reply("true", "true", 2, 1, 0, 0)},
        {R"({"cmd":"runtime_menu","op":"insert"})", reply("true", "false", 2, 2, 1, 0)},
        {R"({"cmd":"runtime_menu","op":"open"})", reply("true", "true", 2, 2, 1, 0)},
        {R"({"cmd":"runtime_menu","op":"close"})", reply("true", "false", 2, 2, 1, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
    psx_disc_tray_cycle(5, 1);
    EXPECT_EQ(run_debug_request(R"({"cmd":"runtime_menu"})"), reply("true", "false", 2, 2, 2, 2));
}

TEST_F(DebugMenuTurbo, TurboSwitchesTakeOnlyZeroOrOne) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"turbo_loads","id":1})", "{\"id\":1,\"ok\":true,\"enabled\":0,\"load_active\":0,\"game_started\":0,\"turbo_frames\":0}\n"},
        {R"({"cmd":"turbo_loads","n":1})", "{\"id\":0,\"ok\":true,\"enabled\":1,\"load_active\":0,\"game_started\":0,\"turbo_frames\":0}\n"},
        {R"({"cmd":"turbo_loads","n":2})", "{\"id\":0,\"ok\":true,\"enabled\":1,\"load_active\":0,\"game_started\":0,\"turbo_frames\":0}\n"},
        {R"({"cmd":"turbo_loads","n":"on"})", "{\"id\":0,\"ok\":true,\"enabled\":1,\"load_active\":0,\"game_started\":0,\"turbo_frames\":0}\n"},
        {R"({"cmd":"turbo_loads","n":0})", "{\"id\":0,\"ok\":true,\"enabled\":0,\"load_active\":0,\"game_started\":0,\"turbo_frames\":0}\n"},
        {R"({"cmd":"turbo_audio_sink","n":1,"id":2})", "{\"id\":2,\"ok\":true,\"enabled\":1,\"active\":0,\"discarded_spu_frames\":0}\n"},
        {R"({"cmd":"turbo_audio_sink","n":-1})", "{\"id\":0,\"ok\":true,\"enabled\":1,\"active\":0,\"discarded_spu_frames\":0}\n"},
        {R"({"cmd":"turbo_audio_sink","n":0})", "{\"id\":0,\"ok\":true,\"enabled\":0,\"active\":0,\"discarded_spu_frames\":0}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
    g_turbo_audio_sink_frames = 5000;
    EXPECT_EQ(run_debug_request(R"({"cmd":"turbo_audio_sink"})"),
              "{\"id\":0,\"ok\":true,\"enabled\":0,\"active\":0,\"discarded_spu_frames\":5000}\n");
    EXPECT_EQ(frame_loop_config()->turbo_audio_sink, 0);
}

TEST_F(DebugMenuTurbo, CommandsNeedTheFrontEnd) {
    debug_set_machine_hooks(nullptr);
    for (const char* name : {"disc_tray_log", "runtime_menu", "turbo_loads", "turbo_audio_sink"}) {
        EXPECT_EQ(run_debug_request(std::string("{\"cmd\":\"") + name + "\",\"id\":3}"),
                  "{\"id\":3,\"ok\":false,\"error\":\"not available\"}\n")
            << name;
    }
}

}  // namespace

}  // namespace menu_turbo_commands_test
