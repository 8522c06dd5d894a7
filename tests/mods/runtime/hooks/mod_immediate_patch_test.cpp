// Mod immediate patching: the word the interpreter executes at a configured site, and guest code
// run through the dispatcher before, during and after patching (decoded blocks never carry a stale
// word).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace mod_immediate_patch_test {

namespace {

constexpr uint32_t kCode = 0x80010000u;
constexpr uint32_t kReturn = 0x80020000u;
constexpr uint32_t kAddiu = 0x24020005u;  // addiu v0, zero, 5
// addiu v0, zero, 5; addiu v0, v0, 1; jr ra; nop
constexpr uint32_t kProgram[] = {kAddiu, 0x24420001u, 0x03E00008u, 0x00000000u};

PSXModImmediateSite site(uint32_t address, uint32_t expected, uint32_t group, uint32_t count,
                         std::initializer_list<uint16_t> values) {
    PSXModImmediateSite s{};
    s.address = address;
    s.expected = expected;
    s.group = group;
    s.value_count = count;
    uint32_t k = 0;
    for (const uint16_t v : values) s.values[k++] = v;
    return s;
}

void choose(uint32_t group, uint32_t variant) {
    psx_mod_immediate_begin_activation();
    psx_mod_set_immediate_selector(group, variant);
    psx_mod_immediate_end_activation();
}

}  // namespace

class ModImmediatePatch : public ::testing::Test {
protected:
    void SetUp() override {
        psx_mod_immediate_reset();
        psx_mod_immediate_sites_reset();
    }
    void TearDown() override {
        psx_mod_immediate_reset();
        psx_mod_immediate_sites_reset();
    }
};

TEST_F(ModImmediatePatch, WordsAtSites) {
    const PSXModImmediateSite sites[] = {
        site(0x80010000u, kAddiu, 5, 2, {0x0009, 0x0010}),
        site(0x00010000u, 0x24030005u, 6, 1, {0x0020}),  // same address, another word
        site(0x80010004u, 0x24420001u, 7, 2, {0x0002, 0x0003}),
    };
    ASSERT_EQ(psx_mod_immediate_set_sites(sites, 3), 3);
    psx_mod_immediate_begin_session(0);
    choose(5, 2);
    choose(6, 1);
    choose(7, 3);  // above its two variants
    struct Case {
        uint32_t pc;
        uint32_t word;
        uint32_t executed;
    };
    for (const Case c : {Case{0x80010000u, kAddiu, 0x24020010u}, Case{0xA0010000u, kAddiu, 0x24020010u},
                         Case{0x80010000u, 0x24030005u, 0x24030020u}, Case{0x80010004u, 0x24420001u, 0x24420001u},
                         Case{0x80010000u, 0x24040005u, 0x24040005u}, Case{0x80010008u, kAddiu, kAddiu}}) {
        EXPECT_EQ(psx_mod_immediate_patch(c.pc, c.word), c.executed) << std::hex << c.pc << " " << c.word;
    }
    EXPECT_EQ(g_psx_mod_immediate_patch, &psx_mod_immediate_patch);
    psx_mod_immediate_reset();
    EXPECT_EQ(g_psx_mod_immediate_patch, nullptr);
}

TEST_F(ModImmediatePatch, InterpretedResultFollowsTheSelector) {
    memtest::boot();
    dirty_ram_dispatch_reset_for_test();
    const uint32_t saved_floor = g_overlay_region_floor;
    g_overlay_region_floor = kCode & 0x1FFFFFFFu;
    std::memcpy(g_psx_ram + (kCode & 0x1FFFFFFFu), kProgram, sizeof kProgram);
    const PSXModImmediateSite s = site(kCode, kAddiu, 5, 1, {0x0040});
    ASSERT_EQ(psx_mod_immediate_set_sites(&s, 1), 1);
    psx_mod_immediate_begin_session(0);
    auto run = [] {
        CPUState cpu{};
        memory_install_cpu_accessors(&cpu);
        cpu.ld_which = 32;
        cpu.r[31] = kReturn;
        EXPECT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
        return cpu.r[2];
    };
    EXPECT_EQ(run(), 6u);
    EXPECT_EQ(run(), 6u) << "decoded blocks of the code exist now";
    choose(5, 1);
    EXPECT_EQ(run(), 0x41u);
    psx_mod_immediate_begin_session(0);
    EXPECT_EQ(run(), 6u);
    EXPECT_EQ(std::memcmp(g_psx_ram + (kCode & 0x1FFFFFFFu), kProgram, sizeof kProgram), 0) << "RAM stays as loaded";
    g_overlay_region_floor = saved_floor;
}

}  // namespace mod_immediate_patch_test
