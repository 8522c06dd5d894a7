// The source-capture probes: their switches, the per-return CPU and RAM files with their headers
// and rows, the boundary trace of a cycle window, the TAS manifest and the refusal of a probe file
// that an earlier run left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/game_run/source_probes/source_probes.h"
#include "runtime/memory/memory.h"
#include "support/scratch_dir.h"

namespace source_probes_test {

namespace {

using testsupport::ScopedEnv;
using testsupport::ScratchDir;

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

std::string registers_header() {
    std::string text;
    for (int i = 0; i < 32; ++i) text += "\tr" + std::to_string(i);
    return text;
}

struct MaximumCase {
    const char* text;
    uint32_t limit;
    uint32_t expected;  // 0: refused
};

TEST(ProbeSwitches, MaximaAreDecimalFromOneToTheLimit) {
    const MaximumCase cases[] = {
        {nullptr, 1000000, 20000}, {"1", 1000000, 1},        {"1000000", 1000000, 1000000}, {"1000001", 1000000, 0},
        {"4000000", 4000000, 4000000}, {"0", 1000000, 0},    {"", 1000000, 0},              {"12x", 1000000, 0},
        {"-5", 1000000, 0},        {"+5", 1000000, 0},       {"abc", 1000000, 0},
    };
    for (const MaximumCase& c : cases)
        EXPECT_EQ(probe_parse_maximum(c.text, c.limit), c.expected) << (c.text != nullptr ? c.text : "(unset)");
}

TEST(ProbeSwitches, AWindowMustBeOrderedAndAtMostAMillionCycles) {
    const std::pair<const char*, bool> cases[] = {
        {"10,20", true},  {"0,1000000", true}, {"0,1000001", false}, {"20,10", false}, {"10,10", false},
        {"10", false},    {",5", false},       {"5,", false},        {"a,b", false},   {"1,2,3", false},
    };
    for (const auto& [text, accepted] : cases) {
        ProbeWindow w;
        EXPECT_EQ(probe_parse_window(text, &w), accepted) << text;
        if (accepted && std::strcmp(text, "10,20") == 0) {
            EXPECT_EQ(w.start, 10u);
            EXPECT_EQ(w.end, 20u);
        }
    }
}

TEST(ProbeSwitches, SnapshotListsHoldDistinctReturnsInRange) {
    const std::pair<std::string, bool> cases[] = {
        {"1,2,3", true}, {"7", true}, {"1,1", false}, {"1,,2", false}, {"", false},
        {"0", false},    {"101", false}, {"2,", false},
    };
    uint32_t returns[64];
    uint32_t count = 0;
    for (const auto& [text, accepted] : cases) EXPECT_EQ(probe_parse_snapshots(text.c_str(), 100, returns, &count), accepted) << text;
    ASSERT_TRUE(probe_parse_snapshots("3,1", 100, returns, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(returns[0], 3u);
    EXPECT_EQ(returns[1], 1u);
    std::string many;
    for (int i = 1; i <= 65; ++i) many += (i > 1 ? "," : "") + std::to_string(i);
    EXPECT_FALSE(probe_parse_snapshots(many.c_str(), 100, returns, &count)) << "65 items";
    EXPECT_TRUE(probe_parse_snapshots(many.substr(0, many.rfind(',')).c_str(), 100, returns, &count)) << "64 items";
    EXPECT_TRUE(probe_parse_snapshots(nullptr, 100, returns, &count));
    EXPECT_EQ(count, 0u);
}

TEST(ProbeHash, Fnv1a64HasTheStandardBasisAndPrime) {
    EXPECT_EQ(probe_fnv1a64(nullptr, 0), 0xCBF29CE484222325ull);
    EXPECT_EQ(probe_fnv1a64(reinterpret_cast<const uint8_t*>("a"), 1), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(probe_fnv1a64(reinterpret_cast<const uint8_t*>("foobar"), 6), 0x85944171F73967E8ull);
}

class Probes : public ::testing::Test {
protected:
    ScratchDir dir{"source_probes"};
    ScopedEnv capture{"PSX_INPUT_ROUTE_CAPTURE_DIR", dir.path().c_str()};
    CPUState cpu = {};
    void SetUp() override { source_probes_reset_for_test(); }
    void TearDown() override { source_probes_reset_for_test(); }
};

TEST_F(Probes, TheCpuReturnProbeWritesItsFiveFilesWithHeadersAndOneRowPerReturn) {
    ScopedEnv on("PSX_SOURCE_CPU_RETURN_PROBE", "1");
    for (uint32_t i = 0; i < 32; ++i) cpu.r[i] = 0x100u * i;
    cpu.cop0[12] = 0x401;
    cpu.cop0[13] = 0x400;
    cpu.cop0[14] = 0x80010000u;
    cpu.hi = 0xABCDEF01u;
    cpu.lo = 0x12;
    cpu.interp_delayed_reg = 7;  // armed: the row shows the loaded value
    cpu.interp_delayed_value = 0xCAFEF00Du;
    cpu.interp_delayed_pending = 1;
    cpu.read_absorb[3] = 0x2A;
    cpu.ld_which = 32;
    return_probe_rows(&cpu, 0x80012340u, 123456, 1);
    cpu.interp_delayed_reg = 0;
    return_probe_rows(&cpu, 0x80012344u, 123999, 2);

    const auto cpu_rows = lines_of(dir.file("cpu-return.tsv"));
    ASSERT_EQ(cpu_rows.size(), 3u);
    EXPECT_EQ(cpu_rows[0], "frame\tpc\tcycle\tsr\tcause\tepc" + registers_header());
    const auto first = fields_of(cpu_rows[1]);
    ASSERT_EQ(first.size(), 38u);
    EXPECT_EQ(first[0], "1");
    EXPECT_EQ(first[1], "80012340");
    EXPECT_EQ(first[2], "123456");
    EXPECT_EQ(first[3], "00000401");
    EXPECT_EQ(first[5], "80010000");
    EXPECT_EQ(first[6 + 1], "00000100");
    EXPECT_EQ(first[6 + 7], "CAFEF00D");
    EXPECT_EQ(fields_of(cpu_rows[2])[6 + 7], "00000700");

    EXPECT_EQ(lines_of(dir.file("cpu-extended.tsv")),
              (std::vector<std::string>{"frame\thi\tlo", "1\tABCDEF01\t00000012", "2\tABCDEF01\t00000012"}));
    const auto pipeline = lines_of(dir.file("cpu-pipeline.tsv"));
    ASSERT_EQ(pipeline.size(), 3u);
    EXPECT_EQ(pipeline[0], "frame\tread_fudge\tld_absorb\tld_which\tread_absorb_which\tread_absorb_hex");
    const auto countdowns = fields_of(pipeline[1])[5];
    ASSERT_EQ(countdowns.size(), 66u);
    EXPECT_EQ(countdowns.substr(6, 2), "2A");
    const auto dma = lines_of(dir.file("dma-boundary.tsv"));
    ASSERT_EQ(dma.size(), 1u + 2 * 7) << "seven channels a return";
    EXPECT_EQ(dma[0], "frame\tcycle\tdpcr\tdicr\tchannel\tmadr\tbcr\tchcr\tactive\tremaining_words\tcycles_accum");
    EXPECT_EQ(fields_of(dma[7])[4], "6");
    const auto clock = lines_of(dir.file("gpu-clock.tsv"));
    ASSERT_EQ(clock.size(), 3u);
    EXPECT_EQ(fields_of(clock[0]).size(), 25u);
    EXPECT_EQ(fields_of(clock[2]).size(), 25u);
    EXPECT_FALSE(std::ifstream(dir.file("mdec-boundary.bin")).good()) << "no window, no MDEC records";
}

TEST_F(Probes, TheRamPageProbeHashesEveryPageAndDumpsTheListedReturns) {
    ScopedEnv on("PSX_SOURCE_RAM_PAGE_PROBE", "1");
    ScopedEnv dumps("PSX_SOURCE_RAM_SNAPSHOT_FRAMES", "2");
    uint8_t* ram = memory_get_ram_ptr();
    std::memset(ram, 0, 0x200000);
    ram[0x3000] = 0x5A;
    ram_probe_rows(1, 1000);
    ram_probe_rows(2, 2000);
    const auto rows = lines_of(dir.file("ram-pages.tsv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "# psx-ram-pages-v1 page_bytes=4096 ram_bytes=2097152 hash=fnv1a64");
    const auto header = fields_of(rows[1]);
    ASSERT_EQ(header.size(), 514u);
    EXPECT_EQ(header[2], "000000");
    EXPECT_EQ(header[3], "001000");
    EXPECT_EQ(header[513], "1FF000");
    const auto row = fields_of(rows[2]);
    ASSERT_EQ(row.size(), 514u);
    EXPECT_EQ(row[1], "1000");
    char zero_page[17], page3[17];
    std::snprintf(zero_page, sizeof zero_page, "%016llX",
                  static_cast<unsigned long long>(probe_fnv1a64(ram + 0x1000, 4096)));
    std::snprintf(page3, sizeof page3, "%016llX", static_cast<unsigned long long>(probe_fnv1a64(ram + 0x3000, 4096)));
    EXPECT_EQ(row[2], zero_page);
    EXPECT_EQ(row[5], page3);
    EXPECT_NE(row[5], row[4]);
    EXPECT_FALSE(std::ifstream(dir.file("ram-frame-000001.bin")).good());
    std::ifstream dump(dir.file("ram-frame-000002.bin"), std::ios::binary | std::ios::ate);
    ASSERT_TRUE(dump.good());
    EXPECT_EQ(dump.tellg(), std::streamoff(2097152));
}

TEST_F(Probes, TheBoundaryTraceCoversItsWindowAndClosesAfterIt) {
    ScopedEnv window("PSX_SOURCE_CPU_BOUNDARY_WINDOW", "100,200");
    for (uint64_t cycle : {50ull, 100ull, 150ull, 200ull, 201ull, 150ull}) boundary_trace_row(&cpu, 0x80010000u, cycle);
    const auto rows = lines_of(dir.file("cpu-boundary.tsv"));
    ASSERT_EQ(rows.size(), 4u) << "100, 150 and 200; nothing after the window passed";
    const auto header = fields_of(rows[0]);
    ASSERT_EQ(header.size(), 7u + 32 + 15);
    EXPECT_EQ(header[2], "cache_tag");
    EXPECT_EQ(header.back(), "slice_takes");
    EXPECT_EQ(fields_of(rows[1])[1], "100");
    EXPECT_EQ(fields_of(rows[3])[1], "200");
    EXPECT_EQ(fields_of(rows[3]).size(), header.size());
}

TEST_F(Probes, AProbeFileLeftByAnEarlierRunStopsTheRun) {
    std::ofstream(dir.file("cpu-return.tsv")) << "old\n";
    ScopedEnv on("PSX_SOURCE_CPU_RETURN_PROBE", "1");
    EXPECT_EXIT(return_probe_rows(&cpu, 0x80010000u, 1, 1), ::testing::ExitedWithCode(1), "cpu-return.tsv");
    EXPECT_EQ(lines_of(dir.file("cpu-return.tsv")), (std::vector<std::string>{"old"}));
}

TEST_F(Probes, AMaximumOfZeroStopsTheRunAtTheFirstProbedReturn) {
    ScopedEnv on("PSX_SOURCE_CPU_RETURN_PROBE", "1");
    ScopedEnv maximum("PSX_SOURCE_CPU_MAX_FRAMES", "0");
    EXPECT_EXIT(return_probe_rows(&cpu, 0x80010000u, 1, 1), ::testing::ExitedWithCode(1), "PSX_SOURCE_CPU_MAX_FRAMES");
}

TEST_F(Probes, TheTasManifestListsItsKeysInOrderAndIsWrittenOnce) {
    TasCheckpoint r = {};
    r.frame = 12;
    r.requested_frame = 10;
    r.input_consumed = 7;
    r.cycle = 99;
    r.ram_digest = 0xABCull;
    r.bios_checksum = 3;
    r.entry_pc = 0x80010000u;
    r.state_bytes = 4096;
    std::strcpy(r.config_digest, "cd");
    std::strcpy(r.exe_sha256, "ex");
    std::strcpy(r.route_sha256, "ro");
    std::strcpy(r.card1_sha256, "c1");
    std::strcpy(r.card2_sha256, "none");
    std::strcpy(r.input_observer_sha256, "none");
    r.disc_number = 1;
    const std::string manifest = dir.file("state.pst.json");
    ASSERT_EQ(source_tas_stateio_manifest_write(manifest.c_str(), r, "a\"b\\c\n.pst", "5ha"), 1);
    const std::vector<std::string> expected = {
        "{",
        "  \"schema\": \"psx-tas-stateio-v3\",",
        "  \"frame\": 12,",
        "  \"requested_frame\": 10,",
        "  \"input_consumed\": 7,",
        "  \"cycle\": 99,",
        "  \"ram_digest\": \"0000000000000ABC\",",
        "  \"bios_checksum\": 3,",
        "  \"entry_pc\": 2147549184,",
        "  \"state_path\": \"a\\\"b\\\\c\\u000a.pst\",",
        "  \"state_sha256\": \"5ha\",",
        "  \"state_bytes\": 4096,",
        "  \"config_digest\": \"cd\",",
        "  \"exe_sha256\": \"ex\",",
        "  \"route_sha256\": \"ro\",",
        "  \"compatibility\": \"psx-tas-v16-memory-control\",",
        "  \"card1_sha256\": \"c1\",",
        "  \"card2_sha256\": \"none\",",
        "  \"input_observer_sha256\": \"none\",",
        "  \"disc_number\": 1",
        "}",
    };
    EXPECT_EQ(lines_of(manifest), expected);
    r.frame = 13;
    EXPECT_EQ(source_tas_stateio_manifest_write(manifest.c_str(), r, "x.pst", "5ha"), 0) << "an existing one is kept";
    EXPECT_EQ(lines_of(manifest)[2], "  \"frame\": 12,");
    const std::string long_path(4097, 'p');
    EXPECT_EQ(source_tas_stateio_manifest_write(dir.file("long.json").c_str(), r, long_path.c_str(), "5ha"), 0);
    EXPECT_EQ(source_tas_stateio_manifest_write(dir.file("short.json").c_str(), r, long_path.substr(1).c_str(), "5ha"), 1);
}

}  // namespace
}  // namespace source_probes_test
