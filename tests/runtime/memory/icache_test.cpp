// Instruction-cache model: hits, line refills and their charges, isolation stores, shadow copies
// and the savestate section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/clock/step_boundary.h"
#include "runtime/memory/icache.h"
#include "runtime/trace/lockstep.h"
#include "tests/runtime/timing_fixture.h"

namespace icache_test {

namespace {

uint32_t slot(uint32_t address) { return (address >> 2) & 0x3FF; }

class Icache : public timingtest::Machine {
protected:
    uint64_t fetch(uint32_t pc) {
        return charged([&] { psx_icache_fetch(&cpu, pc); });
    }
};

TEST_F(Icache, FetchSequencesCostRefills) {
    struct Fetch {
        uint32_t pc;
        uint32_t cost;
    };
    struct Case {
        const char* what;
        std::vector<Fetch> fetches;
    };
    const Case cases[] = {
        {"a line fetched from its first word", {{0x80010000, 7}, {0x80010004, 0}, {0x80010008, 0}, {0x8001000C, 0}}},
        {"a line entered at its third word",
         {{0x80010028, 5}, {0x8001002C, 0}, {0x80010020, 7}, {0x80010024, 0}, {0x80010028, 0}}},
        {"the refill cost by word", {{0x80010034, 6}, {0x8001004C, 4}}},
        {"KUSEG is cached", {{0x00010100, 7}, {0x00010104, 0}}},
        {"cached ROM", {{0x9FC00000, 7}, {0x9FC00004, 0}}},
        {"uncached ROM always pays", {{0xBFC00000, 4}, {0xBFC00000, 4}, {0xBFC00004, 4}}},
        {"uncached RAM always pays", {{0xA0010200, 4}, {0xA0010200, 4}}},
        {"a line replaced by an aliasing one", {{0x80011000, 7}, {0x80012000, 7}, {0x80011000, 7}}},
    };
    for (const Case& c : cases) {
        psx_icache_reset();
        for (const Fetch& f : c.fetches) EXPECT_EQ(fetch(f.pc), f.cost) << c.what << " at " << std::hex << f.pc;
    }
}

TEST_F(Icache, EveryFetchMissesAfterReset) {
    for (uint32_t tag : g_psx_icache_tv) ASSERT_EQ(tag, 1u);
    EXPECT_EQ(fetch(0x80000000), 7u);
}

TEST_F(Icache, RefillCopiesRamWords) {
    for (uint32_t i = 0; i < 4; ++i) psx_write_word(0x80010040 + 4 * i, 0x1000 + i);
    fetch(0x80010044);
    const uint32_t first = slot(0x80010040);
    EXPECT_EQ(g_psx_icache_tv[first], 0x80010040u | 2);  // before the fetched word: not valid
    EXPECT_EQ(g_psx_icache_held[first], 0u);
    for (uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(g_psx_icache_tv[first + i], 0x80010040u + 4 * i);
        EXPECT_EQ(g_psx_icache_data[first + i], 0x1000 + i);
        EXPECT_EQ(g_psx_icache_held[first + i], 1u);
    }
    // A ROM line is tagged but not held.
    fetch(0x9FC00000);
    EXPECT_EQ(g_psx_icache_held[slot(0x9FC00000)], 0u);
    // Uncached fetches leave the tags alone.
    const uint32_t before = g_psx_icache_tv[slot(0xBFC00100)];
    fetch(0xBFC00100);
    EXPECT_EQ(g_psx_icache_tv[slot(0xBFC00100)], before);
}

TEST_F(Icache, MissEndsTheLoadInFlight) {
    cpu.read_absorb_which = 5;
    cpu.read_absorb[5] = 4;
    fetch(0x80010000);
    EXPECT_EQ(cpu.read_absorb[5], 0u);
    EXPECT_EQ(cpu.read_absorb_which, 0u);
    cpu.read_absorb_which = 5;
    cpu.read_absorb[5] = 4;
    fetch(0x80010004);  // a hit keeps the window
    EXPECT_EQ(cpu.read_absorb[5], 4u);
}

TEST_F(Icache, IsolationStores) {
    struct Case {
        const char* what;
        uint32_t control;
        uint32_t address;
        uint32_t value;
        uint32_t valid_mask;  // words of the line 0x80010000 that hit afterwards
    };
    const Case cases[] = {
        {"tag test, all invalid", 0x804, 0x80010000, 0x00, 0x0},
        {"tag test, all valid", 0x804, 0x80010000, 0x0F, 0xF},
        {"tag test, byte 1 shifts the bits", 0x804, 0x80010001, 0x05, 0x0},
        {"tag test, words 0 and 2", 0x804, 0x80010000, 0x05, 0x5},
        {"plain isolated store invalidates", 0x801, 0x80010000, 0xFFFFFFFF, 0x0},
        {"code cache disabled: nothing", 0x004, 0x80010000, 0x00, 0xF},
        {"no isolation mode bits: nothing", 0x800, 0x80010000, 0x00, 0xF},
    };
    for (const Case& c : cases) {
        psx_icache_reset();
        fetch(0x80010000);
        psx_icache_isc_store(c.control, c.address, c.value);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint64_t expected = (c.valid_mask >> i) & 1 ? 0 : 7 - i;
            EXPECT_EQ(charged([&] { psx_icache_fetch_miss(&cpu, 0x80010000 + 4 * i); }), expected)
                << c.what << " word " << i;
            psx_icache_reset();
            fetch(0x80010000);
            psx_icache_isc_store(c.control, c.address, c.value);
        }
    }
}

TEST_F(Icache, IsolationStoreThroughTheBus) {
    uint32_t sr = 0x10000;  // SR.IsC
    memory_set_sr_ptr(&sr);
    memory_set_cache_control(0x804);
    fetch(0x80010000);
    psx_write_word(0x80010000, 0);
    memory_set_sr_ptr(nullptr);
    EXPECT_EQ(fetch(0x80010000), 7u);
}

TEST_F(Icache, IsolatedStoreHelperNeedsBothBits) {
    fetch(0x80010000);
    psx_icache_isolated_store(0x80010008, 0x800);
    EXPECT_EQ(fetch(0x80010000), 0u);
    psx_icache_isolated_store(0x80010008, 0x804);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(g_psx_icache_tv[slot(0x80010000) + i], 2u);
    EXPECT_EQ(fetch(0x80010000), 7u);
}

TEST_F(Icache, LockstepReplayOnlyThroughTheShadow) {
    g_ls_replay_active = 1;
    EXPECT_EQ(fetch(0x80010000), 0u);
    EXPECT_EQ(g_psx_icache_tv[slot(0x80010000)], 1u);
    ASSERT_EQ(psx_icache_shadow_record_begin(), 1);
    ASSERT_EQ(psx_icache_shadow_replay_begin(), 1);
    psx_icache_fetch_miss(&cpu, 0x80010000);
    EXPECT_EQ(g_psx_icache_tv[slot(0x80010000)], 0x80010000u);
    g_ls_replay_active = 0;
    ASSERT_EQ(psx_icache_shadow_replay_end(), 1);
}

TEST_F(Icache, ShadowRestoresTheLiveCache) {
    fetch(0x80010000);
    EXPECT_EQ(psx_icache_shadow_replay_begin(), 0);  // nothing recorded
    ASSERT_EQ(psx_icache_shadow_record_begin(), 1);
    EXPECT_EQ(psx_icache_shadow_record_begin(), 0);
    fetch(0x80020100);  // the live run moves on
    ASSERT_EQ(psx_icache_shadow_replay_begin(), 1);
    // The replay starts from the recorded cache.
    EXPECT_EQ(g_psx_icache_tv[slot(0x80020100)], 1u);
    EXPECT_EQ(fetch(0x80010004), 0u);
    fetch(0x80030200);
    ASSERT_EQ(psx_icache_shadow_replay_end(), 1);
    EXPECT_EQ(psx_icache_shadow_replay_end(), 0);
    EXPECT_EQ(g_psx_icache_tv[slot(0x80020100)], 0x80020100u);
    EXPECT_EQ(g_psx_icache_tv[slot(0x80030200)], 1u);

    ASSERT_EQ(psx_icache_shadow_record_begin(), 1);
    ASSERT_EQ(psx_icache_shadow_replay_begin(), 1);
    fetch(0x80040300);
    EXPECT_EQ(psx_icache_shadow_abort(), 1);
    EXPECT_EQ(g_psx_icache_tv[slot(0x80040300)], 1u);
    EXPECT_EQ(psx_icache_shadow_abort(), 0);
    EXPECT_EQ(psx_icache_shadow_record_begin(), 1);
}

TEST_F(Icache, SnapshotRoundTrip) {
    psx_write_word(0x80010000, 0xABCD0123);
    fetch(0x80010000);
    fetch(0x9FC00808);
    std::vector<uint8_t> section(psx_icache_snapshot_bytes());
    ASSERT_EQ(section.size(), 9216u);
    psx_icache_snapshot_write(section.data());
    EXPECT_EQ(section[4 * slot(0x80010000) + 0], 0x00);  // little-endian tag
    EXPECT_EQ(section[4 * slot(0x80010000) + 2], 0x01);
    EXPECT_EQ(section[4 * slot(0x80010000) + 3], 0x80);
    psx_icache_reset();
    ASSERT_EQ(psx_icache_snapshot_read(section.data(), 9216), 1);
    EXPECT_EQ(g_psx_icache_data[slot(0x80010000)], 0xABCD0123u);
    EXPECT_EQ(g_psx_icache_held[slot(0x80010000)], 1u);
    EXPECT_EQ(fetch(0x80010004), 0u);
    EXPECT_EQ(fetch(0x9FC0080C), 0u);
}

TEST_F(Icache, SnapshotValidation) {
    std::vector<uint8_t> section(9216, 0);
    struct Case {
        const char* what;
        uint32_t size;
        uint8_t held;
        int valid;
    };
    for (const Case& c : {Case{"full", 9216, 1, 1}, Case{"held byte 2", 9216, 2, 0}, Case{"tags only", 4096, 2, 1},
                          Case{"short", 9215, 0, 0}, Case{"empty", 0, 0, 0}}) {
        section[8192 + 77] = c.held;
        EXPECT_EQ(psx_icache_snapshot_validate(section.data(), c.size), c.valid) << c.what;
    }
    EXPECT_EQ(psx_icache_snapshot_validate(nullptr, 9216), 0);
    // A refused section changes nothing.
    fetch(0x80010000);
    section[8192 + 77] = 2;
    EXPECT_EQ(psx_icache_snapshot_read(section.data(), 9216), 0);
    EXPECT_EQ(psx_icache_snapshot_read(nullptr, 9216), 0);
    EXPECT_EQ(g_psx_icache_tv[slot(0x80010000)], 0x80010000u);
}

TEST_F(Icache, TagsOnlySectionRederivesFromRam) {
    psx_write_word(0x80010004, 0x5EED);
    std::vector<uint8_t> tags(4096, 0);
    auto put = [&](uint32_t address, uint32_t tag) {
        for (int b = 0; b < 4; ++b) tags[4 * slot(address) + b] = static_cast<uint8_t>(tag >> (8 * b));
    };
    put(0x80010004, 0x80010004);  // valid RAM word
    put(0x80010008, 0x8001000A);  // not valid
    put(0x9FC00000, 0x9FC00000);  // ROM
    put(0x80010010, 0xA0010010);  // beyond the cached segments
    g_psx_icache_held[slot(0x80010008)] = 1;
    ASSERT_EQ(psx_icache_snapshot_read(tags.data(), 4096), 1);
    EXPECT_EQ(g_psx_icache_data[slot(0x80010004)], 0x5EEDu);
    EXPECT_EQ(g_psx_icache_held[slot(0x80010004)], 1u);
    EXPECT_EQ(g_psx_icache_held[slot(0x80010008)], 0u);
    EXPECT_EQ(g_psx_icache_held[slot(0x9FC00000)], 0u);
    EXPECT_EQ(g_psx_icache_held[slot(0x80010010)], 0u);
    EXPECT_EQ(fetch(0x80010004), 0u);
}

TEST_F(Icache, RederiveWithoutRamClearsHeld) {
    fetch(0x80010000);
    psx_icache_attach_ram(nullptr, 0);
    psx_icache_rederive_data();
    for (uint8_t held : g_psx_icache_held) ASSERT_EQ(held, 0u);
}

TEST(IcacheSwitch, OffChargesNothing) {
    setenv("PSX_ICACHE", "0", 1);
    memtest::boot();
    psx_icache_reset();
    EXPECT_EQ(psx_icache_enabled(), 0);
    EXPECT_EQ(g_psx_icache_active, 0);
    CPUState cpu = timingtest::idle_cpu();
    const uint64_t start = psx_get_cycle_count();
    psx_icache_fetch(&cpu, 0x80010000);
    psx_icache_fetch(&cpu, 0xBFC00000);
    EXPECT_EQ(psx_get_cycle_count(), start);
}

std::vector<uint64_t> g_boundary_cycles;
std::vector<uint32_t> g_histogram;

int note_boundary(CPUState*, uint32_t, uint64_t cycle) {
    g_boundary_cycles.push_back(cycle);
    return 1;
}

TEST_F(Icache, FetchRunsTheStepBoundaryAndTheHistogram) {
    g_histogram.clear();
    g_boundary_cycles.clear();
    EXPECT_EQ(psx_cpu_step_boundary_enabled(1), 0);
    g_psx_cpu_step_boundary_callback = note_boundary;
    g_input_instruction_histogram_callback = [](uint32_t pc) { g_histogram.push_back(pc); };
    EXPECT_EQ(psx_cpu_step_boundary_enabled(0), 1);
    g_psx_cyc_batch = 3;
    g_psx_cyc_batch_limit = 64;
    const uint64_t now = psx_get_cycle_count();
    psx_icache_fetch_fn(&cpu, 0x80010000);
    ASSERT_EQ(g_boundary_cycles.size(), 1u);
    EXPECT_EQ(g_boundary_cycles[0], now);
    EXPECT_EQ(g_psx_cyc_batch, 0u);  // flushed before the observer ran
    EXPECT_TRUE(g_histogram.empty());  // the histogram switch is off
    g_input_instruction_histogram_active = 1;
    psx_icache_fetch(&cpu, 0x80010004);
    EXPECT_EQ(g_histogram, std::vector<uint32_t>{0x80010004});

    g_ls_replay_active = 1;
    EXPECT_EQ(psx_cpu_step_boundary_enabled(0), 0);
    EXPECT_EQ(psx_cpu_step_boundary_enabled(1), 1);
    EXPECT_EQ(psx_cpu_step_boundary_fn(&cpu, 0x80010008), 0);
    g_ls_replay_active = 0;
    EXPECT_EQ(psx_cpu_step_boundary_fn(&cpu, 0x80010008), 1);
    g_psx_cpu_step_boundary_callback = nullptr;
    g_input_instruction_histogram_callback = nullptr;
    g_input_instruction_histogram_active = 0;
}

}  // namespace

}  // namespace icache_test
