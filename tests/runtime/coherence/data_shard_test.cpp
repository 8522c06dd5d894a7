// Data shards: what a capture records, when it is poisoned, and that a replay leaves the guest
// exactly as running the function would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/coherence/data_shard.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/dma/dma_context.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/pst_writer.h"
#include "support/scratch_dir.h"

namespace data_shard_test {

namespace {

constexpr uint32_t kKey = 0x80012340;
constexpr uint32_t kOtherKey = 0x80012380;
constexpr uint32_t kSp = 0x801FFF00;
constexpr uint32_t kRa = 0x80011000;

// One guest access of a scripted function.
struct Access {
    bool write;
    uint32_t address;
    uint32_t width;
    uint32_t value;  // for writes
};

struct Range {
    uint32_t offset, length;
    bool operator==(const Range& o) const { return offset == o.offset && length == o.length; }
};

struct Parsed {
    uint32_t key = 0;
    uint64_t elapsed = 0;
    uint32_t args[4] = {}, regs[19] = {};
    std::vector<Range> inputs, outputs;
    std::vector<uint8_t> input_bytes, output_bytes;
};

uint64_t stat(const char* name) {
    char json[1024];
    ds_stats_json(json, sizeof json);
    const std::string text = json;
    const std::string tag = std::string("\"") + name + "\":";
    const size_t at = text.find(tag);
    if (at == std::string::npos) return ~0ull;
    size_t from = at + tag.size();
    if (text[from] == '"') return std::strtoull(text.c_str() + from + 1, nullptr, 16);
    return std::strtoull(text.c_str() + from, nullptr, 10);
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<Range> parse_ranges(const uint8_t*& at, uint32_t count) {
    std::vector<Range> ranges;
    for (uint32_t i = 0; i < count; ++i, at += 8) ranges.push_back({pst_load_u32(at), pst_load_u32(at + 4)});
    return ranges;
}

// The layout of a shard file; fails the test when the sizes do not add up.
Parsed parse_shard(const std::vector<uint8_t>& file) {
    Parsed p;
    EXPECT_GE(file.size(), 124u);
    if (file.size() < 124) return p;
    EXPECT_EQ(std::memcmp(file.data(), "PDS1", 4), 0);
    p.key = pst_load_u32(&file[4]);
    p.elapsed = pst_load_u64(&file[8]);
    const uint32_t ni = pst_load_u32(&file[16]), no = pst_load_u32(&file[20]);
    const uint32_t ib = pst_load_u32(&file[24]), ob = pst_load_u32(&file[28]);
    for (int i = 0; i < 4; ++i) p.args[i] = pst_load_u32(&file[32 + 4 * i]);
    for (int i = 0; i < 19; ++i) p.regs[i] = pst_load_u32(&file[48 + 4 * i]);
    EXPECT_EQ(file.size(), 124u + 8u * ni + ib + 8u * no + ob);
    if (file.size() != 124u + 8u * ni + ib + 8u * no + ob) return p;
    const uint8_t* at = file.data() + 124;
    p.inputs = parse_ranges(at, ni);
    p.input_bytes.assign(at, at + ib);
    at += ib;
    p.outputs = parse_ranges(at, no);
    p.output_bytes.assign(at, at + ob);
    return p;
}

void do_access(const Access& a) {
    if (a.write) {
        if (a.width == 4) psx_write_word(a.address, a.value);
        if (a.width == 2) psx_write_half(a.address, a.value);
        if (a.width == 1) psx_write_byte(a.address, a.value);
    } else {
        if (a.width == 4) psx_read_word(a.address);
        if (a.width == 2) psx_read_half(a.address);
        if (a.width == 1) psx_read_byte(a.address);
    }
}

class DataShards : public ::testing::Test {
protected:
    CPUState cpu = {};
    testsupport::ScratchDir root{"datashards"};
    std::filesystem::path folder;
    int body_runs = 0;

    void SetUp() override {
        memtest::boot();
        std::memset(memory_get_ram_ptr(), 0, 0x800000);
        std::memset(memory_get_scratchpad_ptr(), 0, 1024);
        memory_install_cpu_accessors(&cpu);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        cpu.ld_which = 32;
        cpu.r[29] = kSp;
        cpu.r[31] = kRa;
        folder = root.path() / "TITLE-1" / "datashards";
        std::filesystem::create_directories(folder);
        ds_init(root.path().c_str(), "TITLE-1");
        ds_set_enabled(1);
    }
    void TearDown() override {
        memory_set_sr_ptr(nullptr);
        psx_irq_set_cause_ptr(nullptr);
    }

    std::vector<std::filesystem::path> shard_files() const {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
        return files;
    }

    // A marked function made of scripted accesses, as translated code would run it.
    int call_script(uint32_t key, const std::vector<Access>& script) {
        if (psx_datashard_enter(&cpu, key)) return 1;
        ++body_runs;
        for (const Access& a : script) do_access(a);
        cpu.pc = cpu.r[31];
        psx_datashard_ret(&cpu);
        return 0;
    }

    // Sums a0 words from a1, stores the sum at a2 and a byte in the scratchpad, sets result
    // registers and takes 7 cycles per word plus `extra`.
    int call_sum(uint32_t extra = 0) {
        if (psx_datashard_enter(&cpu, kKey)) return 1;
        ++body_runs;
        uint32_t sum = 0;
        for (uint32_t i = 0; i < cpu.r[4]; ++i) {
            sum += psx_read_word(cpu.r[5] + 4 * i);
            psx_advance_cycles(7);
        }
        psx_write_word(cpu.r[6], sum);
        psx_write_byte(0x1F800020, sum & 0xFF);
        psx_advance_cycles(extra);
        cpu.r[2] = sum;
        cpu.r[3] = cpu.r[4] * 2;
        cpu.r[8] = 0xDEAD0000 | cpu.r[4];
        cpu.r[24] = 0x24;
        cpu.r[25] = 0x25;
        cpu.hi = sum >> 1;
        cpu.lo = sum << 1;
        cpu.pc = cpu.r[31];
        psx_datashard_ret(&cpu);
        return 0;
    }

    void sum_arguments(uint32_t count) {
        cpu.r[4] = count;
        cpu.r[5] = 0x80004000;
        cpu.r[6] = 0x80005000;
        cpu.r[7] = 0;
    }
};

// What the guest sees after a call: the registers a shard carries, the PC, the written memory and
// the cycles the call took.
struct Outcome {
    uint32_t regs[19], pc, out_word, scratch_byte;
    uint64_t cycles;
    bool operator==(const Outcome& o) const {
        return std::memcmp(regs, o.regs, sizeof regs) == 0 && pc == o.pc && out_word == o.out_word &&
               scratch_byte == o.scratch_byte && cycles == o.cycles;
    }
};

Outcome outcome(const CPUState& cpu, uint64_t cycles) {
    Outcome o{};
    for (int i = 0; i < 15; ++i) o.regs[i] = cpu.r[i + 1];
    o.regs[15] = cpu.r[24];
    o.regs[16] = cpu.r[25];
    o.regs[17] = cpu.hi;
    o.regs[18] = cpu.lo;
    o.pc = cpu.pc;
    o.out_word = psx_read_word(0x80005000);
    o.scratch_byte = psx_read_byte(0x1F800020);
    o.cycles = cycles;
    return o;
}

TEST_F(DataShards, ReplayLeavesTheGuestAsRunningTheFunctionDoes) {
    for (uint32_t i = 0; i < 8; ++i) psx_write_word(0x80004000 + 4 * i, 0x01010101u * (i + 1));
    sum_arguments(8);
    const CPUState before = cpu;

    uint64_t start = psx_get_cycle_count();
    ASSERT_EQ(call_sum(), 0);
    const Outcome ran = outcome(cpu, psx_get_cycle_count() - start);
    EXPECT_EQ(stat("captures_ok"), 1u);

    cpu = before;
    psx_write_word(0x80005000, 0);
    psx_write_byte(0x1F800020, 0);
    start = psx_get_cycle_count();
    ASSERT_EQ(call_sum(), 1) << "the second call replays";
    EXPECT_EQ(body_runs, 1);
    EXPECT_TRUE(outcome(cpu, psx_get_cycle_count() - start) == ran);
    EXPECT_EQ(ran.cycles, 56u);
    EXPECT_EQ(stat("replays"), 1u);
    EXPECT_EQ(stat("bytes_replayed"), 5u);
    EXPECT_EQ(stat("cyc_credited"), 56u);
    EXPECT_EQ(dirty_ram_is_dirty(0x5000), 1) << "replayed RAM is marked executable";
}

TEST_F(DataShards, AStoreToAnInputIsSeenAndRecordsASecondShard) {
    for (uint32_t i = 0; i < 4; ++i) psx_write_word(0x80004000 + 4 * i, i + 1);
    sum_arguments(4);
    const CPUState before = cpu;
    call_sum();

    cpu = before;
    psx_write_byte(0x80004008, 0x70);  // the third word: 3 -> 0x70
    EXPECT_EQ(call_sum(), 0) << "a changed input byte runs the body";
    EXPECT_EQ(cpu.r[2], 1u + 2u + 0x70u + 4u);
    EXPECT_EQ(psx_read_word(0x80005000), 0x77u);
    EXPECT_EQ(stat("verify_fail"), 1u);
    EXPECT_EQ(stat("shards"), 2u);

    cpu = before;
    psx_write_byte(0x80004008, 3);
    EXPECT_EQ(call_sum(), 1) << "the first shard still matches the first inputs";
    EXPECT_EQ(cpu.r[2], 10u);
    EXPECT_EQ(psx_read_word(0x80005000), 10u);
    EXPECT_EQ(stat("verify_fail"), 2u) << "the newer shard was tried first";
}

TEST_F(DataShards, OtherArgumentsDoNotMatch) {
    sum_arguments(2);
    const CPUState before = cpu;
    call_sum();
    cpu = before;
    cpu.r[7] = 1;  // a3 differs
    EXPECT_EQ(call_sum(), 0);
    EXPECT_EQ(stat("verify_fail"), 0u) << "a candidate is verified only when a0-a3 are equal";
    EXPECT_EQ(stat("shards"), 2u);
}

TEST_F(DataShards, ReplayChargesInChunksWithAnInterruptCheckAfterEach) {
    sum_arguments(0);
    const CPUState before = cpu;
    call_sum(5000);
    cpu = before;
    const uint64_t start = psx_get_cycle_count();
    uint64_t checks_before = 0, checks_after = 0;
    psx_interrupt_check_path_diag(&checks_before, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(call_sum(), 1);
    psx_interrupt_check_path_diag(&checks_after, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(psx_get_cycle_count() - start, 5000u);
    EXPECT_EQ(checks_after - checks_before, 3u) << "2,048 + 2,048 + 904, a check after each";
}

TEST_F(DataShards, DisabledEntersAreNotCounted) {
    ds_set_enabled(0);
    sum_arguments(1);
    EXPECT_EQ(call_sum(), 0);
    EXPECT_EQ(call_sum(), 0);
    EXPECT_EQ(body_runs, 2);
    EXPECT_EQ(stat("enters"), 0u);
    EXPECT_EQ(stat("captures_armed"), 0u);
    EXPECT_EQ(g_ds_recording, 0);
}

struct CaptureCase {
    const char* what;
    std::vector<Access> script;
    std::vector<Range> inputs;  // when the capture is kept
    std::vector<Range> outputs;
    const char* poison;  // null: kept
};

TEST_F(DataShards, WhatACaptureRecords) {
    const CaptureCase cases[] = {
        {"a word read twice is 4 input bytes", {{false, 0x80004000, 4, 0}, {false, 0x80004000, 4, 0}},
         {{0x4000, 4}}, {}, nullptr},
        {"a word written then read is an output only", {{true, 0x80004000, 4, 9}, {false, 0x80004000, 4, 0}},
         {}, {{0x4000, 4}}, nullptr},
        {"a word read then written is both", {{false, 0x80004000, 4, 0}, {true, 0x80004000, 4, 9}},
         {{0x4000, 4}}, {{0x4000, 4}}, nullptr},
        {"a half and a word meet across a page", {{false, 0x80004FFE, 2, 0}, {false, 0x80005000, 4, 0}},
         {{0x4FFE, 6}}, {}, nullptr},
        {"mirrors fold to the RAM size", {{false, 0x80200010, 4, 0}, {false, 0xA0000014, 2, 0}},
         {{0x10, 6}}, {}, nullptr},
        {"the scratchpad follows RAM", {{false, 0x1F800010, 4, 0}, {true, 0x9F800012, 1, 1}},
         {{0x800010, 4}}, {{0x800012, 1}}, nullptr},
        {"BIOS ROM reads are ignored", {{false, 0xBFC00000, 4, 0}, {false, 0x80000100, 1, 0}},
         {{0x100, 1}}, {}, nullptr},
        {"an I/O register read poisons", {{false, 0x1F801070, 4, 0}}, {}, {}, "poison_mmio"},
        {"an I/O register write poisons", {{true, 0x1F801074, 2, 0}}, {}, {}, "poison_mmio"},
        {"a mod-window store poisons", {{true, 0x80800000, 4, 0}}, {}, {}, "poison_mmio"},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.what);
        ds_reset_for_test();
        ds_init(root.path().c_str(), "TITLE-1");
        ds_set_enabled(1);
        for (const auto& f : shard_files()) std::filesystem::remove(f);
        psx_write_word(0x80004000, 0x11223344);
        call_script(kKey, c.script);
        if (c.poison != nullptr) {
            EXPECT_EQ(stat(c.poison), 1u);
            EXPECT_EQ(stat("captures_poisoned"), 1u);
            EXPECT_EQ(stat("last_poison_key"), kKey);
            EXPECT_EQ(stat("shards"), 0u);
            EXPECT_TRUE(shard_files().empty());
            continue;
        }
        EXPECT_EQ(stat("captures_poisoned"), 0u);
        const auto files = shard_files();
        ASSERT_EQ(files.size(), 1u);
        const Parsed p = parse_shard(read_file(files[0]));
        EXPECT_EQ(p.inputs, c.inputs);
        EXPECT_EQ(p.outputs, c.outputs);
    }
}

TEST_F(DataShards, TheFileCarriesTheShard) {
    psx_write_word(0x80004000, 0xA1B2C3D4);
    psx_write_word(0x80004004, 0x01020304);
    sum_arguments(2);
    cpu.r[7] = 0x77;
    call_sum(100);
    const auto files = shard_files();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<uint8_t> image = {0xD4, 0xC3, 0xB2, 0xA1, 0x04, 0x03, 0x02, 0x01};
    char name[32];
    std::snprintf(name, sizeof name, "%08X_%08X.dss", kKey, crc32_compute(image.data(), image.size()));
    EXPECT_EQ(files[0].filename().string(), name);
    const Parsed p = parse_shard(read_file(files[0]));
    EXPECT_EQ(p.key, kKey);
    EXPECT_EQ(p.elapsed, 114u);
    EXPECT_EQ(p.args[0], 2u);
    EXPECT_EQ(p.args[3], 0x77u);
    EXPECT_EQ(p.regs[1], 0xA1B2C3D4u + 0x01020304u) << "r2";
    EXPECT_EQ(p.regs[15], 0x24u) << "r24";
    EXPECT_EQ(p.regs[18], (0xA1B2C3D4u + 0x01020304u) << 1) << "LO";
    EXPECT_EQ(p.input_bytes, image);
    EXPECT_EQ(p.outputs, (std::vector<Range>{{0x5000, 4}, {0x800020, 1}}));
    EXPECT_EQ(p.output_bytes.size(), 5u);
}

// The overlay loader's start-up hands its cache root and title to the data shards.
TEST_F(DataShards, TheLoaderStartSetsTheFolder) {
    ds_init(nullptr, nullptr);
    overlay_loader_init(root.path().c_str(), "TITLE-1", 0);
    sum_arguments(1);
    call_sum();
    EXPECT_EQ(shard_files().size(), 1u);
    overlay_loader_init("", "", 0);
}

TEST_F(DataShards, NoFolderNoFileAndABadTitleIsRefused) {
    std::filesystem::remove_all(root.path() / "TITLE-1");
    sum_arguments(1);
    call_sum();
    EXPECT_EQ(stat("shards"), 1u) << "the shard is kept without its file";
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));

    for (const char* title : {"..", "a/../../b", "", "."}) {
        testing::internal::CaptureStderr();
        ds_init(root.path().c_str(), title);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("not a folder name"), std::string::npos) << title;
        cpu.r[4] += 1;
        call_sum();
    }
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

TEST_F(DataShards, RecursionPoisonsAndNestedFunctionsJoinTheCapture) {
    psx_datashard_enter(&cpu, kKey);
    ASSERT_EQ(g_ds_recording, 1);
    const CPUState outer = cpu;
    cpu.r[29] -= 32;
    cpu.r[31] = 0x80011100;
    EXPECT_EQ(psx_datashard_enter(&cpu, kOtherKey), 0) << "another marked function: nested";
    psx_read_word(0x80004000);
    psx_datashard_ret(&cpu);
    EXPECT_EQ(g_ds_recording, 1) << "the nested return does not close the capture";
    cpu = outer;
    psx_datashard_ret(&cpu);
    EXPECT_EQ(stat("shards"), 1u);
    ASSERT_EQ(shard_files().size(), 1u);
    EXPECT_EQ(parse_shard(read_file(shard_files()[0])).inputs, (std::vector<Range>{{0x4000, 4}}));

    cpu.r[4] = 5;
    psx_datashard_enter(&cpu, kKey);
    cpu.r[29] -= 32;
    EXPECT_EQ(psx_datashard_enter(&cpu, kKey), 0);
    EXPECT_EQ(stat("poison_stale"), 1u) << "the captured function re-entered";
    cpu.r[29] += 32;
    psx_datashard_ret(&cpu);
    EXPECT_EQ(g_ds_recording, 0);
    EXPECT_EQ(stat("shards"), 1u) << "a poisoned capture leaves no shard";
}

TEST_F(DataShards, DmaWritesAndThreadSwitchesPoison) {
    psx_datashard_enter(&cpu, kKey);
    ++g_dma_exec_depth;
    psx_write_word(0x80004000, 1);
    --g_dma_exec_depth;
    EXPECT_EQ(stat("poison_dma"), 1u);
    psx_datashard_ret(&cpu);

    psx_datashard_enter(&cpu, kKey);
    ds_note_thread_switch();
    psx_datashard_ret(&cpu);
    EXPECT_EQ(stat("poison_thread"), 1u);
    EXPECT_EQ(stat("captures_poisoned"), 2u);
    EXPECT_EQ(stat("shards"), 0u);
}

TEST_F(DataShards, TheByteBudgetIsFourMebibytes) {
    memtest::boot(true);
    struct {
        uint32_t bytes;
        uint64_t poisoned;
    } cases[] = {{0x400000, 0}, {0x400001, 1}};
    for (const auto& c : cases) {
        ds_reset_for_test();
        ds_set_enabled(1);
        psx_datashard_enter(&cpu, kKey);
        ds_note_write(0x80000000, c.bytes);
        EXPECT_EQ(stat("poison_budget"), c.poisoned) << c.bytes;
        psx_datashard_ret(&cpu);
        EXPECT_EQ(stat("shards"), 1u - c.poisoned);
    }
}

TEST_F(DataShards, StatisticsText) {
    char json[1024];
    const int n = ds_stats_json(json, sizeof json);
    const std::string expected =
        "\"enabled\":1,\"enters\":0,\"replays\":0,\"captures_armed\":0,\"captures_ok\":0,\"captures_poisoned\":0,"
        "\"verify_fail\":0,\"shards\":0,\"bytes_replayed\":0,\"cyc_credited\":0,\"recording\":0,"
        "\"last_key\":\"0x00000000\",\"last_poison_key\":\"0x00000000\",\"poison_mmio\":0,\"poison_dma\":0,"
        "\"poison_thread\":0,\"poison_budget\":0,\"poison_stale\":0";
    EXPECT_EQ(json, expected);
    EXPECT_EQ(n, static_cast<int>(expected.size()));
}

}  // namespace

}  // namespace data_shard_test
