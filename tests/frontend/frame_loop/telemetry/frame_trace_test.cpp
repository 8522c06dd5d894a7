// Frame trace: environment switches, the writers' saturation and flags, the ring's overwrite
// accounting, pair ages, and the JSON, CSV and Chrome exports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/frame_loop/telemetry/frame_trace.h"

namespace frame_trace_test {

namespace {

uint64_t s_now_ms = 0;
uint64_t test_clock() { return s_now_ms; }

class FrameTrace : public ::testing::Test {
protected:
    void SetUp() override { configure("1", "2048"); }
    void TearDown() override {
        configure(nullptr, "2048");
        unsetenv("PSX_FRAME_TRACE_CAP");
        psx_frame_trace_set_clock(nullptr);
    }

    static void configure(const char* on, const char* cap) {
        if (on) setenv("PSX_FRAME_TRACE", on, 1);
        else unsetenv("PSX_FRAME_TRACE");
        if (cap) setenv("PSX_FRAME_TRACE_CAP", cap, 1);
        else unsetenv("PSX_FRAME_TRACE_CAP");
        psx_frame_trace_configure_from_env();
        psx_frame_trace_reset();
        s_now_ms = 0;
        psx_frame_trace_set_clock(test_clock);
    }
};

std::string json(int count = 0) {
    std::string text(size_t(psx_frame_trace_to_json(nullptr, 0, count)) + 1, '\0');
    text.resize(size_t(psx_frame_trace_to_json(text.data(), int(text.size()), count)));
    return text;
}

std::string csv() {
    std::string text(size_t(psx_frame_trace_to_csv(nullptr, 0, 0)) + 1, '\0');
    text.resize(size_t(psx_frame_trace_to_csv(text.data(), int(text.size()), 0)));
    return text;
}

std::string chrome() {
    std::string text(size_t(psx_frame_trace_to_chrome_json(nullptr, 0, 0)) + 1, '\0');
    text.resize(size_t(psx_frame_trace_to_chrome_json(text.data(), int(text.size()), 0)));
    return text;
}

// One committed record with a stage duration so that it is not counted as missing.
void commit_one(uint32_t stage_us = 1) {
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(0, stage_us);
    psx_frame_trace_commit();
}

TEST_F(FrameTrace, EnvironmentSwitchesTheTraceAndSetsTheCapacity) {
    struct Case {
        const char* on;
        const char* cap;
        int enabled;
        uint32_t capacity;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, 2048}, {"0", nullptr, 0, 2048}, {"", nullptr, 0, 2048},
        {"yes", nullptr, 1, 2048},   {"1", "63", 1, 2048},    {"1", "100", 1, 128},
        {"1", "64", 1, 64},          {"1", "5000", 1, 4096},  {"1", "9000", 1, 4096},
        {"1", "0x100", 1, 256},      {"1", "0200", 1, 128},   {"1", "-5", 1, 2048},
    };
    for (const Case& c : cases) {
        configure(nullptr, "2048");
        configure(c.on, c.cap);
        EXPECT_EQ(psx_frame_trace_enabled(), c.enabled) << (c.on ? c.on : "unset");
        EXPECT_EQ(psx_frame_trace_capacity(), c.capacity) << (c.cap ? c.cap : "unset");
    }
}

// The debug server's export is often the first use: it must see the switches, as the counts the
// server prints beside it do.
TEST_F(FrameTrace, AnExportOrTheCapacityAsTheFirstUseReadsTheEnvironment) {
    const std::vector<std::string> readers = {"json", "capacity"};
    for (const std::string& reader : readers) {
        psx_frame_trace_unconfigure_for_test();
        setenv("PSX_FRAME_TRACE", "1", 1);
        setenv("PSX_FRAME_TRACE_CAP", "100", 1);
        if (reader == "json") {
            const std::string text = json();
            EXPECT_EQ(text.rfind("{\"enabled\":1,\"capacity\":128,", 0), 0u) << text;
        } else {
            EXPECT_EQ(psx_frame_trace_capacity(), 128u);
        }
        unsetenv("PSX_FRAME_TRACE");
        EXPECT_EQ(psx_frame_trace_enabled(), 1) << reader << ": read once, at the first use";
    }
}

TEST_F(FrameTrace, DisabledTraceOpensNothingAndExportsAnEmptyList) {
    configure(nullptr, "2048");
    EXPECT_EQ(psx_frame_trace_open(), 0);
    psx_frame_trace_commit();
    EXPECT_EQ(psx_frame_trace_committed(), 0u);
    const std::string text = json();
    EXPECT_NE(text.find("\"enabled\":0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"records\":[]}"), std::string::npos) << text;
    psx_frame_trace_set_enabled(1);
    EXPECT_EQ(psx_frame_trace_open(), 1);
}

TEST_F(FrameTrace, SecondOpenIsRefusedUntilCommitAndWritersNeedAnOpenRecord) {
    psx_frame_trace_note("lost");
    ASSERT_EQ(psx_frame_trace_open(), 1);
    EXPECT_EQ(psx_frame_trace_open(), 0);
    psx_frame_trace_commit();
    EXPECT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_commit();
    PsxFrameTraceRecord r[2];
    ASSERT_EQ(psx_frame_trace_read(r, 2), 2);
    EXPECT_EQ(r[0].seq, 1u);
    EXPECT_EQ(r[1].seq, 2u);
    EXPECT_STREQ(r[0].note, "");
    EXPECT_EQ(r[0].eye_failed, -1);
}

TEST_F(FrameTrace, WritersFillTheRecord) {
    s_now_ms = 77;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(5, 3000000000u);
    psx_frame_trace_add(5, 3000000000u);
    psx_frame_trace_add(33, 9);
    psx_frame_trace_add(-1, 9);
    psx_frame_trace_ids(12, 34);
    psx_frame_trace_eye_cycles(1, 500);
    psx_frame_trace_eye_cycles(2, 600);
    psx_frame_trace_draw(0, 10, 4);
    psx_frame_trace_draw(1, 20, 8);
    psx_frame_trace_gpu(100, 0xFFFFFFF0u);
    psx_frame_trace_gpu(50, 0x100);
    psx_frame_trace_gpu_sample(1, 2, 3);
    psx_frame_trace_xr_cadence(1111, 0);
    psx_frame_trace_source(4);
    psx_frame_trace_result(0, 9, -7, "a failure text of thirty chars");
    psx_frame_trace_commit();
    PsxFrameTraceRecord r;
    ASSERT_EQ(psx_frame_trace_read(&r, 1), 1);
    EXPECT_EQ(r.open_ms, 77u);
    EXPECT_EQ(r.stages_us[5], 4294967295u);
    EXPECT_EQ(r.guest_frame, 12u);
    EXPECT_EQ(r.guest_cycle, 34u);
    EXPECT_EQ(r.cycles_l, 0u);
    EXPECT_EQ(r.cycles_r, 500u);
    EXPECT_EQ(r.prims_l, 10u);
    EXPECT_EQ(r.tex_prims_r, 8u);
    EXPECT_EQ(r.prims, 20u);
    EXPECT_EQ(r.tex_prims, 8u);
    EXPECT_EQ(r.tex_bytes, 150u);
    EXPECT_EQ(r.vram_leaks, 4294967295u);
    EXPECT_EQ(r.gpu_sample_age_frames, 3u);
    EXPECT_EQ(r.xr_display_delta_us, 1111u);
    EXPECT_EQ(r.source, 4u);
    EXPECT_EQ(r.pair_id, 9u);
    EXPECT_EQ(r.eye_failed, -1);
    EXPECT_STREQ(r.failure, "a failure text of thirt");
    EXPECT_EQ(r.flags, unsigned(PSX_FRAME_TRACE_STALE | PSX_FRAME_TRACE_FAILED | PSX_FRAME_TRACE_XR_REPEAT));
    EXPECT_EQ(psx_frame_trace_missing(), 0u);
}

TEST_F(FrameTrace, RecordWithoutTelemetryIsMissingUnlessShed) {
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_commit();
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_attempt(3, 2, 40);
    psx_frame_trace_commit();
    PsxFrameTraceRecord r[2];
    ASSERT_EQ(psx_frame_trace_read(r, 2), 2);
    EXPECT_EQ(r[0].flags, 128u);
    EXPECT_EQ(r[1].flags, unsigned(PSX_FRAME_TRACE_SHED));
    EXPECT_EQ(psx_frame_trace_missing(), 1u);
}

TEST_F(FrameTrace, OpenTimesNeverGoBackAndPairAgeCountsFromTheLastPublished) {
    s_now_ms = 500;
    commit_one();
    s_now_ms = 1000;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(1, 1);
    psx_frame_trace_result(1, 1, -1, nullptr);
    psx_frame_trace_commit();
    s_now_ms = 1250;
    commit_one();
    s_now_ms = 900;
    commit_one();
    PsxFrameTraceRecord r[4];
    ASSERT_EQ(psx_frame_trace_read(r, 4), 4);
    EXPECT_EQ(r[0].pair_age_ms, 0u);
    EXPECT_EQ(r[1].pair_age_ms, 0u);
    EXPECT_EQ(r[1].source, 1u);
    EXPECT_EQ(r[2].pair_age_ms, 250u);
    EXPECT_EQ(r[3].open_ms, 1250u);
}

TEST_F(FrameTrace, RingKeepsTheNewestRecordsAndCountsTheDropped) {
    for (int i = 0; i < 3000; ++i) commit_one();
    EXPECT_EQ(psx_frame_trace_committed(), 3000u);
    EXPECT_EQ(psx_frame_trace_dropped(), 952u);
    const std::string text = json();
    EXPECT_EQ(text.find("{\"seq\":953,"), text.find("\"records\":[") + 11);
    size_t records = 0;
    for (size_t at = text.find("{\"seq\":"); at != std::string::npos; at = text.find("{\"seq\":", at + 1)) ++records;
    EXPECT_EQ(records, 2048u);
    PsxFrameTraceRecord r[3];
    ASSERT_EQ(psx_frame_trace_read(r, 3), 3);
    EXPECT_EQ(r[0].seq, 2998u);
    EXPECT_EQ(r[2].seq, 3000u);
    EXPECT_EQ(psx_frame_trace_read(nullptr, 3), 0);
    EXPECT_EQ(psx_frame_trace_read(r, 0), 0);
}

TEST_F(FrameTrace, FlagNamesJoinTheSetBits) {
    char names[96];
    psx_frame_trace_flag_names(0, names, sizeof names);
    EXPECT_STREQ(names, "");
    psx_frame_trace_flag_names(1u | 4u | 512u, names, sizeof names);
    EXPECT_STREQ(names, "published|shed|xr_repeat");
    char small[8];
    psx_frame_trace_flag_names(1u | 2u, small, sizeof small);
    EXPECT_STREQ(small, "publish");
    EXPECT_STREQ(psx_frame_trace_stage_name(32), "host_prep");
    EXPECT_STREQ(psx_frame_trace_stage_name(33), "?");
}

TEST_F(FrameTrace, JsonEscapesTextsAndMeasuresWithAShortBuffer) {
    psx_frame_trace_session("run\"time\\", 16667);
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(1, 7);
    psx_frame_trace_note("a\"b\nc\x01");
    psx_frame_trace_commit();
    const std::string text = json();
    EXPECT_NE(text.find("\"runtime\":\"run\\\"time\\\\\",\"target_period_us\":16667"), std::string::npos) << text;
    EXPECT_NE(text.find("\"note\":\"a\\\"b\\nc\\u0001\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"pair_total\":7,"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "}}]}");
    char small[16];
    EXPECT_EQ(psx_frame_trace_to_json(small, sizeof small, 0), int(text.size()));
    EXPECT_EQ(std::string(small), text.substr(0, 15));
    EXPECT_EQ(psx_frame_trace_to_json(small, 0, 0), 0);
    EXPECT_EQ(psx_frame_trace_to_json(small, -1, 0), 0);
}

TEST_F(FrameTrace, JsonCutsEscapedNotesAt55Characters) {
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_note("\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01");
    psx_frame_trace_commit();
    const std::string text = json();
    std::string expected = "\"note\":\"";
    for (int i = 0; i < 9; ++i) expected += "\\u0001";
    EXPECT_NE(text.find(expected + "\""), std::string::npos) << text;
}

TEST_F(FrameTrace, CsvQuotesTextsAndFlags) {
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(3, 200);
    psx_frame_trace_note("x,\"y\"");
    psx_frame_trace_result(0, 2, 1, "bad");
    psx_frame_trace_commit();
    const std::string text = csv();
    const size_t line = text.find('\n');
    const std::string header = text.substr(0, line);
    EXPECT_EQ(header.rfind("seq,open_ms,", 0), 0u);
    EXPECT_TRUE(header.ends_with(",snapshot_publish,xr_locate,host_prep,failure,note")) << header;
    const std::string row = text.substr(line + 1);
    EXPECT_EQ(row.rfind("1,0,0,0,0,2,0,0,1,\"stale|failed\",0,0,", 0), 0u) << row;
    std::string stages = ",0,0,0,200";
    for (int i = 4; i < PSX_FRAME_TRACE_STAGES; ++i) stages += ",0";
    EXPECT_TRUE(row.ends_with(stages + ",\"bad\",\"x,\"\"y\"\"\"\n")) << row;
}

TEST_F(FrameTrace, ChromeEventsFollowTheStagesOfARecord) {
    s_now_ms = 10;
    ASSERT_EQ(psx_frame_trace_open(), 1);
    psx_frame_trace_add(1, 500);
    psx_frame_trace_add(3, 200);
    psx_frame_trace_attempt(4, 0, 0);
    psx_frame_trace_result(1, 6, -1, nullptr);
    psx_frame_trace_commit();
    EXPECT_EQ(chrome(),
              "{\"traceEvents\":["
              "{\"name\":\"pair_total\",\"ph\":\"X\",\"ts\":10000,\"dur\":500,\"pid\":1,\"tid\":1,"
              "\"args\":{\"seq\":1,\"attempt\":4,\"pair_id\":6,\"flags\":\"published\"}},"
              "{\"name\":\"eye_guest_l\",\"ph\":\"X\",\"ts\":10500,\"dur\":200,\"pid\":1,\"tid\":1,"
              "\"args\":{\"seq\":1,\"attempt\":4,\"pair_id\":6,\"flags\":\"published\"}}]}");
}

TEST_F(FrameTrace, SessionNeedsTheTraceAndResetClearsIt) {
    configure(nullptr, "2048");
    psx_frame_trace_session("off", 5);
    EXPECT_NE(json().find("\"runtime\":\"\",\"target_period_us\":0"), std::string::npos);
    psx_frame_trace_set_enabled(1);
    psx_frame_trace_session("on", 5);
    commit_one();
    EXPECT_NE(json().find("\"runtime\":\"on\",\"target_period_us\":5"), std::string::npos);
    psx_frame_trace_reset();
    EXPECT_EQ(psx_frame_trace_committed(), 0u);
    EXPECT_NE(json().find("\"runtime\":\"\",\"target_period_us\":0,\"records\":[]"), std::string::npos);
}

}  // namespace

}  // namespace frame_trace_test
