// Disc-side commands: the CD-ROM DMA log filters, disc changes over a two-disc roster, the read
// rate, bursts and timing replies, load transitions and the card-manager rows.
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/memory/memory_fixture.h"
#include "debug/debug_reply.h"
#include "debug/server/machine_hooks.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "frontend/game_run/debug_services/debug_machine_hooks.h"
#include "frontend/program_runner.h"
#include "runtime/dma/dma.h"

namespace disc_commands_test {

namespace {

class DebugDisc : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        memtest::boot();
        cdrom_init(nullptr);
        cdrom_disc_roster_set(nullptr, 0, 0);
        cd_dma_log_reset_for_test();
        rate_ = cdrom_get_instant_rate();
        debug_machine_hooks_register();
    }
    void TearDown() override {
        cdrom_set_instant_rate(rate_);
        cdrom_disc_roster_set(nullptr, 0, 0);
        cd_dma_log_reset_for_test();
        debug_set_machine_hooks(nullptr);
        reset_debug_commands();
    }
    // Two discs; the first path holds a double quote.
    void two_discs() {
        paths_[0] = (folder_.path() / "disc \"1\".iso").string();
        paths_[1] = (folder_.path() / "disc2.iso").string();
        for (int n = 0; n < 2; ++n) write_file(paths_[n], std::string(2048 * 32, char('1' + n)));
        const char* list[2] = {paths_[0].c_str(), paths_[1].c_str()};
        cdrom_disc_roster_set(list, 2, 1);
    }
    int rate_ = 0;
    TempFolder folder_;
    std::string paths_[2];
};

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

TEST_F(DebugDisc, ReadLogFiltersByLbaAndStopsAtMaxEntries) {
    const uint32_t word = 7;
    for (int lba : {50, 150, 199, 201, 120}) ASSERT_EQ(dma_host_cdrom_write(0x80020000u + 4 * lba, &word, 4, lba), 1);
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"cd_read_log","lba_lo":100,"lba_hi":200,"id":1})",
         "{\"id\":1,\"ok\":true,\"total\":5,\"count\":5,\"entries\":[{\"lba\":150,\"dest\":\"0x00020258\",\"size\":4}"
         ",{\"lba\":199,\"dest\":\"0x0002031C\",\"size\":4},{\"lba\":120,\"dest\":\"0x000201E0\",\"size\":4}]}\n"},
        {R"({"cmd":"cd_read_log","max_entries":0})", "{\"id\":0,\"ok\":true,\"total\":5,\"count\":5,\"entries\":[]}\n"},
        {R"({"cmd":"cd_read_log","tail":1})",
         "{\"id\":0,\"ok\":true,\"total\":5,\"count\":1,\"entries\":[{\"lba\":120,\"dest\":\"0x000201E0\",\"size\":4}]}\n"},
        {R"({"cmd":"cd_read_log","tail":-1,"max_entries":1,"lba_lo":160})",
         "{\"id\":0,\"ok\":true,\"total\":5,\"count\":5,\"entries\":[{\"lba\":199,\"dest\":\"0x0002031C\",\"size\":4}]}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
}

TEST_F(DebugDisc, DiscSelectListsAndChangesTheRoster) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"disc_select","id":2})"),
              "{\"id\":2,\"ok\":false,\"error\":\"no multi-disc roster registered\"}\n");
    two_discs();
    const std::string tail = "\"" + escaped(paths_[0]) + "\",\"" + escaped(paths_[1]) + "\"],\"has_disc\":";
    const std::string listed = run_debug_request(R"({"cmd":"disc_select","id":3})");
    EXPECT_EQ(listed.rfind("{\"id\":3,\"ok\":true,\"count\":2,\"selected\":1,\"discs\":[" + tail, 0), 0u) << listed;
    const std::string beyond = run_debug_request(R"({"cmd":"disc_select","n":3})");
    EXPECT_EQ(beyond.rfind("{\"id\":0,\"ok\":false,\"count\":2,\"selected\":1,", 0), 0u) << beyond;
    const std::string second = run_debug_request(R"({"cmd":"disc_select","n":2})");
    EXPECT_EQ(second.rfind("{\"id\":0,\"ok\":true,\"count\":2,\"selected\":2,\"discs\":[" + tail, 0), 0u)
        << second;
    EXPECT_NE(second.find(",\"sectors\":32,\"tracks\":1}"), std::string::npos) << "the second image is mounted";
    const std::string reinsert = run_debug_request(R"({"cmd":"cd_reinsert","id":4})");
    EXPECT_EQ(reinsert, std::string("{\"id\":4,\"ok\":true,\"has_disc\":") + (cdrom_has_disc() ? "true" : "false") + "}\n");
    EXPECT_EQ(cdrom_disc_selected(), 2);
}

TEST_F(DebugDisc, RateBurstsTimingAndCardManagerReplies) {
    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"cmd":"cdrom_instant_rate","n":3,"id":1})", "{\"id\":1,\"ok\":true,\"instant_max_per_frame\":3}\n"},
        {R"({"cmd":"cdrom_instant_rate","n":0})", "{\"id\":0,\"ok\":true,\"instant_max_per_frame\":3}\n"},
        {R"({"cmd":"cdrom_instant_rate","n":-4})", "{\"id\":0,\"ok\":true,\"instant_max_per_frame\":3}\n"},
        {R"({"cmd":"cdrom_bursts","count":0})", "{\"id\":0,\"ok\":true,\"total\":0,\"instant_max_per_frame\":3,\"bursts\":[]}\n"},
        {R"({"cmd":"card_mgr_trace","count":5,"id":6})", "{\"id\":6,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[]}\n"},
        {R"({"cmd":"card_mgr_clear","id":7})", "{\"id\":7,\"ok\":true}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
    for (const char* request : {R"({"cmd":"cdrom_timing","id":8})", R"({"cmd":"cdrom_timing","reset":1,"id":8})"}) {
        const std::string timing = run_debug_request(request);
        EXPECT_EQ(timing.rfind("{\"id\":8,\"ok\":true,\"", 0), 0u) << timing;
        EXPECT_EQ(timing.substr(timing.size() - 2), "}\n");
    }
}

TEST_F(DebugDisc, LoadTransitionsListTheNewestEdges) {
    const uint64_t before = load_transition_total();
    load_transition_note(10, 1000, 3, 1, 0, 0);
    load_transition_note(11, 1016, 4, 1, 1, 0);
    load_transition_note(12, 1032, 5, 0, 0, 1);
    const std::string seq = std::to_string(before + 1);
    const std::string total = std::to_string(before + 3);
    EXPECT_EQ(run_debug_request(R"({"cmd":"load_transitions","count":2,"id":5})"),
              "{\"id\":5,\"ok\":true,\"total\":" + total + ",\"edges\":[{\"seq\":" + seq +
                  ",\"frame\":11,\"host_ms\":1016,\"read\":1,\"load\":1,\"turbo\":0,\"load_run\":4},{\"seq\":" +
                  std::to_string(before + 2) + ",\"frame\":12,\"host_ms\":1032,\"read\":0,\"load\":0,\"turbo\":1,\"load_run\":5}]}\n");
    const std::string one = run_debug_request(R"({"cmd":"load_transitions","count":0})");
    EXPECT_NE(one.find("{\"seq\":" + std::to_string(before + 2) + ","), std::string::npos) << "a count below 1 lists one";
    EXPECT_EQ(one.find("\"seq\":" + seq + ","), std::string::npos);
}

TEST_F(DebugDisc, HookedCommandsNeedTheFrontEnd) {
    two_discs();
    debug_set_machine_hooks(nullptr);
    for (const char* name : {"disc_select", "cd_reinsert", "load_transitions"}) {
        EXPECT_EQ(run_debug_request(std::string("{\"cmd\":\"") + name + "\"}"), "{\"id\":0,\"ok\":false,\"error\":\"not available\"}\n")
            << name;
    }
}

// The overwrite counters are written by translated code only; the command reports them as they stand.
TEST(DebugDiscOverwrite, ReportsTheFirstAndLastCase) {
    reset_debug_commands();
    EXPECT_EQ(run_debug_request(R"({"cmd":"cd_overwrite","id":4})"),
              "{\"id\":4,\"ok\":true,\"overwrites\":0,\"first\":{\"prev_int\":0,\"new_int\":0,\"frame\":0},"
              "\"last\":{\"prev_int\":0,\"new_int\":0,\"frame\":0}}\n");
    g_cd_overwrite_count = 3;
    g_cd_overwrite_first_prev = 3;
    g_cd_overwrite_first_new = 2;
    g_cd_overwrite_first_frame = 100;
    g_cd_overwrite_last_prev = 1;
    g_cd_overwrite_last_new = 5;
    g_cd_overwrite_last_frame = 4000000000u;
    EXPECT_EQ(run_debug_request(R"({"cmd":"cd_overwrite"})"),
              "{\"id\":0,\"ok\":true,\"overwrites\":3,\"first\":{\"prev_int\":3,\"new_int\":2,\"frame\":100},"
              "\"last\":{\"prev_int\":1,\"new_int\":5,\"frame\":4000000000}}\n");
    g_cd_overwrite_count = 0;
    g_cd_overwrite_first_prev = g_cd_overwrite_first_new = g_cd_overwrite_last_prev = g_cd_overwrite_last_new = 0;
    g_cd_overwrite_first_frame = g_cd_overwrite_last_frame = 0;
}

}  // namespace

}  // namespace disc_commands_test
