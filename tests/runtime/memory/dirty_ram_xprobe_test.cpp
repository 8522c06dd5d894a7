// Cross-call probe: calls to watched targets counted per frame into the summary ring, kept as
// detail rows with their registers, reported as JSON; crossings over the armed threshold halt.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/clock/host_frame.h"
#include "runtime/interpreter/diag/title_reentry.h"
#include "runtime/memory/dirty_ram_xprobe.h"
#include "support/scratch_dir.h"

namespace dirty_ram_xprobe_test {

namespace {

std::string report() {
    std::vector<char> text(65536);
    dirty_ram_xprobe_json(text.data(), text.size());
    return text.data();
}

}  // namespace

class Xprobe : public ::testing::Test {
protected:
    void SetUp() override {
        dirty_ram_xprobe_reset();
        title_reentry_reset();
        saved_ = psx_host_frame_counter_address();
        psx_host_frame_counter_register(&frame_);
        cpu_.r[4] = 0x44;
        cpu_.r[2] = 0x22;
        cpu_.r[29] = 0x801FFF00u;
        cpu_.r[31] = 0x80010008u;
    }
    void TearDown() override {
        psx_host_frame_counter_register(const_cast<uint64_t*>(saved_));
        dirty_ram_xprobe_reset();
        title_reentry_reset();
    }
    void note(uint32_t target, uint32_t site) { dirty_ram_xprobe_call_note(&cpu_, target, 0x80010000u, site); }
    uint64_t frame_ = 5;
    const uint64_t* saved_ = nullptr;
    CPUState cpu_{};
};

TEST_F(Xprobe, WatchTextOfTwoAddressesThenLetters) {
    dirty_ram_xprobe_watch_set("0x80010000, 0x80020000;abc 0x80030000");
    ASSERT_EQ(dirty_ram_xprobe_watch_count(), 2);
    uint32_t address = 0;
    EXPECT_EQ(dirty_ram_xprobe_watch_get(0, &address), 1);
    EXPECT_EQ(address, 0x00010000u);
    EXPECT_EQ(dirty_ram_xprobe_watch_get(1, &address), 1);
    EXPECT_EQ(address, 0x00020000u);
    EXPECT_EQ(dirty_ram_xprobe_watch_get(2, &address), 0);
}

TEST_F(Xprobe, CallsToWatchedTargetsFillTheRings) {
    dirty_ram_xprobe_watch_set("0x80030000");
    title_reentry_set_addresses(0x80030000u, 0);
    note(0x80040000u, 0);  // not watched
    note(0x80030000u, 0);
    g_mixed_depth = 1;
    note(0xA0030000u, 1);
    frame_ = 6;
    g_mixed_depth = 0;
    note(0x80030000u, 0);
    const std::string text = report();
    EXPECT_NE(text.find("\"mixed_depth_now\": 0,\n    \"first_depth_frame\": 5, \"first_depth_cycle\": "), std::string::npos)
        << text;
    // Frame 5's row was pushed when frame 6 began; frame 6's when the report was asked for.
    EXPECT_NE(text.find("\"summary\": [{\"f\":5,\"cr\":2,\"a954\":2,\"dmax\":1,\"stk\":0,\"cyc\":"), std::string::npos) << text;
    EXPECT_NE(text.find("},{\"f\":6,\"cr\":1,\"a954\":1,\"dmax\":0,\"stk\":0,\"cyc\":"), std::string::npos) << text;
    // Site 0 reports a0, site 1 v0; the detail list names the operation "?".
    EXPECT_NE(text.find("\"watched\": [{\"f\":5,\"cyc\":"), std::string::npos) << text;
    EXPECT_NE(text.find("\"op\":\"RES\",\"site\":20,\"src\":\"0x80010000\",\"tgt\":\"0x80030000\",\"ds\":\"0x00000044\","
                        "\"sp\":\"0x801FFF00\",\"ra\":\"0x80010008\",\"d\":0,\"stk\":0}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"op\":\"RES\",\"site\":21,\"src\":\"0x80010000\",\"tgt\":\"0xA0030000\",\"ds\":\"0x00000022\","),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"detail\": [{\"f\":5,"), std::string::npos) << "24 rows before frame 6's first: " << text;
    EXPECT_NE(text.find("\"op\":\"?\",\"site\":20,"), std::string::npos) << text;
    EXPECT_NE(text.find(",\"ist\":\"0x"), std::string::npos) << text;
    EXPECT_EQ(text.find("0x80040000"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 5), "]\n  }");

    // A short buffer keeps the brackets closed.
    std::vector<char> small(600);
    dirty_ram_xprobe_json(small.data(), small.size());
    const std::string cut = small.data();
    EXPECT_EQ(cut.substr(cut.size() - 5), "]\n  }") << cut;
}

TEST_F(Xprobe, ThresholdsFromTheEnvironmentAndTheTrip) {
    testsupport::ScopedEnv trip("PSX_XPROBE_FRAME_TRIP", "2");
    testsupport::ScopedEnv warmup("PSX_XPROBE_WARMUP", "");
    dirty_ram_xprobe_arm(0, 0, 3);
    dirty_ram_xprobe_watch_set("0x80030000");
    note(0x80030000u, 0);
    note(0x80030000u, 1);
    EXPECT_EQ(g_xprobe_frame_trip, 2);
    EXPECT_EQ(g_xprobe_warmup, 3) << "an empty value keeps the armed one";
    EXPECT_EXIT(note(0x80030000u, 0), ::testing::ExitedWithCode(1),
                "FATAL: xprobe: interp<->compiled boundary onset trip \\(per-frame crossings/host-stack over armed threshold");
    // Before the warm-up frame nothing trips.
    frame_ = 2;
    for (int i = 0; i < 5; ++i) note(0x80030000u, 0);
    EXPECT_NE(report().find("\"tripped\": 0,"), std::string::npos);
}

TEST_F(Xprobe, ReentrySitesJson) {
    title_reentry_set_addresses(0x80030954u, 0x80031000u);
    title_reentry_note(0x00030954u);
    title_reentry_note(0x00030954u);
    frame_ = 6;
    title_reentry_note(0x00030954u);
    title_reentry_note(0x00031000u);
    char text[4096];
    const int n = dirty_ram_re954_json(text, sizeof text);
    EXPECT_EQ(n, int(std::string(text).size()));
    const std::string s = text;
    EXPECT_EQ(s.rfind("  \"reentry_interp_00030954\": {\"max_per_frame\":0,\"cur_frame\":4294967295,\"cur_count\":0,"
                      "\"history\":[]},\n  \"dispatch_00030954\": {\"max_per_frame\":2,\"cur_frame\":6,\"cur_count\":1,"
                      "\"history\":[{\"f\":5,\"n\":2,\"cyc\":",
                      0),
              0u)
        << s;
    EXPECT_NE(s.find("}]},\n  \"dispatch_00031000\": {\"max_per_frame\":0,\"cur_frame\":6,\"cur_count\":1,\"history\":[]},\n"),
              std::string::npos)
        << s;
}

}  // namespace dirty_ram_xprobe_test
