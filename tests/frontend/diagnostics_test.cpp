// Building blocks of the crash and freeze reports: escaping, time, dump names, the dump policy,
// the wedge classifier and the BIOS phase line.
#include <gtest/gtest.h>

#include <string>

#include "frontend/startup/reports/bios_phase_report.h"
#include "frontend/startup/reports/freeze_dump.h"
#include "frontend/startup/reports/report_text.h"

namespace diagnostics_test {

namespace {

TEST(ReportText, ReasonEscaping) {
    struct Case {
        std::string in;
        bool control_to_space;
        std::string out;
    } cases[] = {
        {"say \"hi\"\\now\nnext", false, "say \\\"hi\\\"\\\\now" "next"},
        {"tab\there", true, "tab here"},
        {std::string(500, 'a'), false, std::string(383, 'a')},
        {std::string(382, 'a') + "\"", false, std::string(382, 'a')},
    };
    for (const Case& c : cases) {
        char out[384];
        report_escape(out, sizeof out, c.in.c_str(), c.control_to_space, 1);
        EXPECT_EQ(std::string(out), c.out);
    }
}

TEST(ReportText, PiecesThatDoNotFitAreLeftOut) {
    char buffer[8];
    ReportText t{buffer, sizeof buffer, 0};
    report_put(&t, "abc");
    report_put(&t, "12345");  // would need the last byte, kept for the zero
    report_put_hex(&t, 0xAB, 2);
    EXPECT_STREQ(buffer, "abc0xAB");
}

TEST(ReportText, UtcTime) {
    char out[32];
    report_utc_time(out, 0);
    EXPECT_STREQ(out, "1970-01-01T00:00:00Z");
    report_utc_time(out, 951782400);  // leap day
    EXPECT_STREQ(out, "2000-02-29T00:00:00Z");
    report_utc_time(out, 1796169599);
    EXPECT_STREQ(out, "2026-12-01T23:59:59Z");
}

TEST(FreezeDump, PathFormat) {
    char path[128];
    EXPECT_EQ(freeze_dump_format_path(path, sizeof path, "psx-runtime", 1700000000, 0), 1);
    EXPECT_STREQ(path, "psx_freeze_dump_psx-runtime_1700000000_0.json");
    char small[16];
    EXPECT_EQ(freeze_dump_format_path(small, sizeof small, "psx-runtime", 1, 0), 0);
    EXPECT_EQ(freeze_dump_format_path(path, sizeof path, nullptr, 1, 0), 0);
}

TEST(FreezeDump, PolicyGrantsOnePerClassAndRearmsAfterHealth) {
    FreezeDumpPolicy p{};
    EXPECT_EQ(freeze_dump_policy_observe(&p, 2, 0), 1);
    freeze_dump_policy_record_result(&p, 1);
    EXPECT_EQ(freeze_dump_policy_observe(&p, 2, 0), 0);
    EXPECT_EQ(p.skipped, 0u) << "same episode: not counted as skipped";
    EXPECT_EQ(freeze_dump_policy_observe(&p, 1, 0), 1) << "kind 1 switches the episode once";
    freeze_dump_policy_record_result(&p, 1);
    EXPECT_EQ(freeze_dump_policy_observe(&p, 1, 0), 0);
    for (int i = 0; i < 19; ++i) freeze_dump_policy_observe(&p, 0, 0);
    EXPECT_EQ(p.in_episode, 1u) << "nineteen healthy observations do not end it";
    freeze_dump_policy_observe(&p, 0, 0);
    EXPECT_EQ(p.in_episode, 0u);
    EXPECT_EQ(freeze_dump_policy_observe(&p, 3, 0), 0);
    EXPECT_EQ(p.skipped, 1u) << "class A is done";
    EXPECT_EQ(freeze_dump_policy_observe(&p, 2, 1), 0) << "suppressed";
    EXPECT_EQ(freeze_dump_policy_observe(nullptr, 2, 0), 0);
}

TEST(FreezeDump, PolicyRetriesAfterFailureUntilTheThird) {
    FreezeDumpPolicy p{};
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(freeze_dump_policy_observe(&p, 2, 0), 1) << attempt;
        freeze_dump_policy_record_result(&p, 0);
    }
    EXPECT_EQ(freeze_dump_policy_observe(&p, 2, 0), 0);
    for (int i = 0; i < 600; ++i) freeze_dump_policy_observe(&p, 0, 0);
    EXPECT_EQ(freeze_dump_policy_observe(&p, 2, 0), 1) << "re-armed after 600 healthy observations";
}

TEST(FreezeDump, DistinctSet) {
    FreezeDistinctSet set{};
    for (uint32_t v = 1; v <= 8; ++v) EXPECT_EQ(freeze_distinct_add(&set, v), 0);
    EXPECT_EQ(freeze_distinct_add(&set, 3), 0);
    EXPECT_EQ(freeze_distinct_add(&set, 9), 1);
    EXPECT_EQ(freeze_distinct_add(&set, 3), 1);
}

TEST(FreezeDump, WedgeClassification) {
    const FreezeHeartbeatSample stalled[2] = {{100, 0, 0, 0, 0}, {100, 5, 1, 0, 0}};
    const FreezeHeartbeatSample barely[2] = {{0, 0, 0, 0, 0}, {5, 0, 1, 0, 0}};
    const FreezeHeartbeatSample racing[2] = {{0, 0, 0, 0, 0}, {1000, 30000000, 1, 0, 0}};
    const FreezeHeartbeatSample same[3] = {{0, 0, 7, 1, 2}, {500, 10, 7, 1, 2}, {1000, 20, 7, 1, 2}};
    const FreezeHeartbeatSample moving[2] = {{0, 0, 7, 1, 2}, {1000, 20, 8, 1, 2}};
    EXPECT_EQ(freeze_wedge_classify(stalled, 2, 3, nullptr), 1);
    EXPECT_EQ(freeze_wedge_classify(barely, 2, 3, nullptr), 3);
    EXPECT_EQ(freeze_wedge_classify(racing, 2, 3, nullptr), 2);
    EXPECT_EQ(freeze_wedge_classify(same, 3, 3, nullptr), 5);
    EXPECT_EQ(freeze_wedge_classify(same, 3, 9, nullptr), 0) << "too many functions";
    EXPECT_EQ(freeze_wedge_classify(same, 3, 3, [](uint64_t span, size_t, int) { return span == 1001 ? 1 : 0; }), 0);
    EXPECT_EQ(freeze_wedge_classify(moving, 2, 3, nullptr), 0);
    EXPECT_EQ(freeze_wedge_classify(same, 1, 3, nullptr), 0);
}

TEST(FreezeDump, FunctionDiversity) {
    auto reader = [](uint64_t index, int* exists, uint32_t* function, int* excluded) {
        *function = static_cast<uint32_t>(index % 4);
        *exists = *function != 3;
        *excluded = *function == 2;
    };
    EXPECT_EQ(freeze_window_fn_diversity(0, 8, 0, reader), 2) << "0 and 1; 2 excluded, 3 absent";
    EXPECT_EQ(freeze_window_fn_diversity(0, 8, 5, reader), 1) << "starts at the later first index";
    EXPECT_EQ(freeze_window_fn_diversity(5, 5, 0, reader), -1);
    auto many = [](uint64_t index, int* exists, uint32_t* function, int* excluded) {
        *exists = 1;
        *function = static_cast<uint32_t>(index);
        *excluded = 0;
    };
    EXPECT_EQ(freeze_window_fn_diversity(0, 100, 0, many), 9);
}

TEST(BiosPhase, PlacesAndLine) {
    EXPECT_EQ(bios_phase_place(0x0FFFF), 0);
    EXPECT_EQ(bios_phase_place(0x10000), 3);
    EXPECT_EQ(bios_phase_place(0x5AFFF), 1);
    EXPECT_EQ(bios_phase_place(0x5B000), 2);
    EXPECT_EQ(bios_phase_place(0x97FEF), 2);
    EXPECT_EQ(bios_phase_place(0x97FF0), 3);
    const BiosPhaseEntry table[] = {{0x80030010u, 5}, {0x80031000u, 2}, {0x500u, 7}, {0, 9}, {0x80040000u, 0}};
    BiosPhaseStats stats;
    bios_phase_count_table(table, 5, &stats);
    char line[384];
    ASSERT_GT(bios_phase_format(line, sizeof line, "game_entry", 12, &stats), 0);
    EXPECT_STREQ(line, "psxzorv: bios phase: end=game_entry frame=12 disp_interp=14 kernel=7 shell=7 shell_tail=0 "
                       "other=0 shell_pcs=2 shell_rom=0x1FC18010-0x1FC19000");
    bios_phase_count_table(nullptr, 0, &stats);
    ASSERT_GT(bios_phase_format(line, sizeof line, nullptr, 0, &stats), 0);
    EXPECT_NE(std::string(line).find("end=? frame=0 disp_interp=0"), std::string::npos);
    EXPECT_NE(std::string(line).find("shell_pcs=0 shell_rom=none"), std::string::npos);
    char tiny[10];
    EXPECT_EQ(bios_phase_format(tiny, sizeof tiny, "x", 0, nullptr), -1);
    EXPECT_STREQ(tiny, "");
}

}  // namespace

}  // namespace diagnostics_test
