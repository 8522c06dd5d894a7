// Interpreter miss report: places, the preload record, the hottest list and all-or-nothing output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "frontend/startup/reports/interp_miss_report.h"

namespace interp_miss_report_test {

namespace {

PsxInterpReportInput base_input() {
    PsxInterpReportInput in{};
    in.kernel_end = 0x10000;
    in.text_low_bound = 0x20000;
    in.text_high_bound = 0x98000;
    return in;
}

nlohmann::json report(const PsxInterpReportInput& in) {
    std::vector<char> buffer(1 << 16);
    const int n = psx_interp_report_json(buffer.data(), buffer.size(), &in);
    EXPECT_GT(n, 0);
    const std::string text(buffer.data(), n > 0 ? n : 0);
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    return nlohmann::json::accept(text) ? nlohmann::json::parse(text) : nlohmann::json();
}

TEST(InterpMissReport, BeforeTheGameLoadsEverythingRepeatsTheCurrentValues) {
    PsxInterpReportInput in = base_input();
    in.counters[1] = 77;
    in.misses[3] = 5;
    const nlohmann::json r = report(in);
    EXPECT_EQ(r["interpreter"]["insns_run"], 77);
    EXPECT_EQ(r["interpreter_after_game_entry"]["insns_run"], 0);
    EXPECT_EQ(r["per_address"]["preload"]["game_started"], 0);
    EXPECT_EQ(r["per_address"]["preload"]["interpreter"]["insns_run"], 77);
    EXPECT_EQ(r["loader_miss"]["above_kernel"]["outside_window"], 5);
    EXPECT_EQ(r["loader_miss_preload"]["above_kernel"]["outside_window"], 5);
    EXPECT_EQ(r["loader_miss_after_game_entry"]["above_kernel"]["outside_window"], 0);
}

TEST(InterpMissReport, AfterTheLoadCountersSplitAtTheLoad) {
    PsxInterpReportInput in = base_input();
    std::vector<PsxInterpAddressEntry> table = {{0x8000FFFCu, 3, 9, 1, 0, 0, 0},
                                                {0x80020000u, 4, 8, 2, 0, 0, 0},
                                                {0x80018000u, 5, 7, 3, 0, 0, 0},
                                                {0, 9, 9, 9, 0, 0, 0},
                                                {0x80098000u, 0, 0, 0, 0, 0, 0}};
    const uint64_t at_load[PSX_INTERP_COUNTERS] = {0, 100, 0, 0, 0};
    uint64_t misses[PSX_INTERP_MISS_COUNTS] = {};
    misses[13] = 4;
    psx_interp_preload_counters(&in.preload, at_load, misses);
    psx_interp_preload_close(table.data(), static_cast<uint32_t>(table.size()), 0x10000, 0x20000, 0x98000, 42,
                             &in.preload);
    EXPECT_EQ(table[0].hits, 0u) << "cleared, the PC stays";
    EXPECT_EQ(table[0].pc, 0x8000FFFCu);
    const uint64_t later[PSX_INTERP_COUNTERS] = {0, 999, 0, 0, 0};
    psx_interp_preload_counters(&in.preload, later, nullptr);
    EXPECT_EQ(in.preload.counters[1], 100u) << "a closed record never changes";
    in.counters[1] = 250;
    in.misses[13] = 10;
    const nlohmann::json r = report(in);
    EXPECT_EQ(r["interpreter"]["insns_run"], 250);
    EXPECT_EQ(r["interpreter_after_game_entry"]["insns_run"], 150);
    EXPECT_EQ(r["per_address"]["preload"]["interpreter"]["insns_run"], 100);
    EXPECT_EQ(r["per_address"]["preload"]["game_started"], 1);
    EXPECT_EQ(r["per_address"]["preload"]["frame"], 42);
    const nlohmann::json places = r["per_address"]["preload"]["by_place"];
    EXPECT_EQ(places["kernel"]["hits"], 3) << "0x0000FFFC is kernel";
    EXPECT_EQ(places["text"]["hits"], 4);
    EXPECT_EQ(places["overlay"]["hits"], 5) << "above the kernel end but below the text";
    EXPECT_EQ(r["loader_miss_after_game_entry"]["kernel"]["miss_cached"], 6);
    EXPECT_EQ(r["loader_miss_preload"]["kernel"]["miss_cached"], 4);
}

TEST(InterpMissReport, HottestListsThe32LowestPcsAmongEqualHits) {
    PsxInterpReportInput in = base_input();
    std::vector<PsxInterpAddressEntry> table;
    for (uint32_t i = 40; i > 0; --i) table.push_back({0x80030000u + 4 * i, 7, 1, 1, 0, 1, 0});
    in.table = table.data();
    in.table_size = static_cast<uint32_t>(table.size());
    const nlohmann::json r = report(in);
    const nlohmann::json hottest = r["per_address"]["hottest"];
    ASSERT_EQ(hottest.size(), 32u);
    EXPECT_EQ(hottest[0]["pc"], "0x80030004");
    EXPECT_EQ(hottest[31]["pc"], "0x80030080");
    EXPECT_EQ(hottest[0]["place"], "text");
    EXPECT_EQ(r["per_address"]["addresses"], 40);
}

TEST(InterpMissReport, TooSmallABufferGivesNothing) {
    PsxInterpReportInput in = base_input();
    char small[256];
    EXPECT_EQ(psx_interp_report_json(small, sizeof small, &in), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(psx_interp_report_json(nullptr, 10, &in), -1);
    EXPECT_EQ(psx_interp_report_json(small, sizeof small, nullptr), -1);
}

TEST(InterpMissReport, ReasonNamesAndAfterEntry) {
    EXPECT_STREQ(psx_interp_miss_reason_name(0), "miss_cached");
    EXPECT_STREQ(psx_interp_miss_reason_name(12), "static_text");
    EXPECT_STREQ(psx_interp_miss_reason_name(13), "unknown");
    EXPECT_EQ(psx_interp_after_entry(250, 100, 1), 150u);
    EXPECT_EQ(psx_interp_after_entry(50, 100, 1), 0u);
    EXPECT_EQ(psx_interp_after_entry(250, 100, 0), 0u);
}

}  // namespace

}  // namespace interp_miss_report_test
