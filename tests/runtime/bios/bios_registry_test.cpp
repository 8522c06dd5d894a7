// Code-module registry: registration limits, lookups, activation and dispatch forwarding.
// Each test runs in its own process (gtest_discover_tests), so the registry starts empty.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"

namespace bios_registry_test {

namespace {

struct Fixture {
    PsxBiosImage image{};
    PsxBiosBackend backend{};
};

Fixture make(const char* name, uint32_t bundled, uint32_t crc = 0) {
    Fixture f;
    f.image.image_id = name;
    f.image.bundled = bundled;
    f.image.crc32 = crc;
    f.image.size = 524288;
    return f;
}

int g_dispatch_calls = 0;
uint32_t g_dispatch_pc = 0;
void record_dispatch(CPUState* cpu, uint32_t pc) {
    ++g_dispatch_calls;
    g_dispatch_pc = pc;
    cpu->r[2] = 0x1234;
}
uint32_t g_call_target = 0, g_call_ra = 0;
void record_call(CPUState*, uint32_t target, uint32_t ra) {
    g_call_target = target;
    g_call_ra = ra;
}
int entry_at_1000(uint32_t pc) { return pc == 0x1000 ? 7 : 0; }

}  // namespace

TEST(BiosRegistry, SetupHostStartsEmpty) {
    EXPECT_EQ(psx_bios_registry_seeded_count(), 0u);
    EXPECT_EQ(psx_bios_bundled(), nullptr);
    EXPECT_EQ(psx_bios_has_selectable(), 0);
}

TEST(BiosRegistry, SameBackendTwiceCountsOnce) {
    Fixture a = make("A", 0);
    EXPECT_EQ(psx_bios_register(&a.backend), 0) << "no image yet";
    a.backend.image = &a.image;
    EXPECT_EQ(psx_bios_register(&a.backend), 1);
    EXPECT_EQ(psx_bios_register(&a.backend), 1);
    EXPECT_EQ(psx_bios_registry_seeded_count(), 1u);
}

TEST(BiosRegistry, NinthBackendRefused) {
    static Fixture f[9];
    for (int i = 0; i < 9; ++i) {
        f[i] = make("X", 0);
        f[i].backend.image = &f[i].image;
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(psx_bios_register(&f[i].backend), 1) << i;
    EXPECT_EQ(psx_bios_register(&f[8].backend), 0);
    EXPECT_EQ(psx_bios_registry_seeded_count(), 8u);
    EXPECT_EQ(psx_bios_register(&f[3].backend), 1) << "an already registered one still answers 1";
}

TEST(BiosRegistry, NullAndImagelessRefused) {
    PsxBiosBackend no_image{};
    EXPECT_EQ(psx_bios_register(nullptr), 0);
    EXPECT_EQ(psx_bios_register(&no_image), 0);
    EXPECT_EQ(psx_bios_activate(nullptr), 0);
    EXPECT_EQ(psx_bios_activate(&no_image), 0);
    EXPECT_EQ(psx_bios_active, nullptr);
}

TEST(BiosRegistry, BundledAndSelectable) {
    static Fixture bundled = make("SCPH-5552", 1);
    static Fixture own = make("SCPH-1001", 0);
    bundled.backend.image = &bundled.image;
    own.backend.image = &own.image;
    ASSERT_EQ(psx_bios_register(&bundled.backend), 1);
    EXPECT_EQ(psx_bios_bundled(), &bundled.backend);
    EXPECT_EQ(psx_bios_has_selectable(), 0) << "only the bundled one";
    ASSERT_EQ(psx_bios_register(&own.backend), 1);
    EXPECT_EQ(psx_bios_has_selectable(), 1);
    EXPECT_EQ(psx_bios_bundled(), &bundled.backend);
}

TEST(BiosRegistry, FindMatchesExactNamesOnly) {
    static Fixture unnamed = make(nullptr, 0);
    static Fixture named = make("SCPH-1001", 0);
    unnamed.backend.image = &unnamed.image;
    named.backend.image = &named.image;
    psx_bios_register(&unnamed.backend);
    psx_bios_register(&named.backend);
    EXPECT_EQ(psx_bios_find(nullptr), nullptr);
    EXPECT_EQ(psx_bios_find("SCPH-1001"), &named.backend);
    EXPECT_EQ(psx_bios_find("scph-1001"), nullptr);
    EXPECT_EQ(psx_bios_find("SCPH-100"), nullptr);
}

TEST(BiosRegistry, DispatchBeforeActivationLeavesCpuAlone) {
    CPUState cpu{};
    CPUState before = cpu;
    psx_dispatch(&cpu, 0x80010000);
    psx_dispatch_call(&cpu, 0x80010000, 0x80020000);
    EXPECT_EQ(std::memcmp(&cpu, &before, sizeof cpu), 0);
    EXPECT_EQ(psx_bios_is_entry(0x1000), 0);
}

TEST(BiosRegistry, ActivationForwardsDispatch) {
    g_dispatch_calls = 0;
    static Fixture f = make("A", 0);
    f.backend.image = &f.image;
    f.backend.dispatch = record_dispatch;
    f.backend.dispatch_call = record_call;
    f.backend.is_entry = entry_at_1000;
    ASSERT_EQ(psx_bios_activate(&f.backend), 1);
    EXPECT_EQ(psx_bios_registry_seeded_count(), 0u) << "activation never registers";
    CPUState cpu{};
    psx_dispatch(&cpu, 0xBFC00000);
    EXPECT_EQ(g_dispatch_calls, 1);
    EXPECT_EQ(g_dispatch_pc, 0xBFC00000u);
    EXPECT_EQ(cpu.r[2], 0x1234u);
    psx_dispatch_call(&cpu, 0x80011000, 0x80011008);
    EXPECT_EQ(g_call_target, 0x80011000u);
    EXPECT_EQ(g_call_ra, 0x80011008u);
    EXPECT_EQ(psx_bios_is_entry(0x1000), 7);
    EXPECT_EQ(psx_bios_is_entry(0x1004), 0);
}

TEST(BiosRegistry, SecondActivationReplacesEverythingAndLeavesHleOff) {
    static PsxBiosKernelBody bodies[2] = {{0x100, 0x100, 0x200}, {0x300, 0x300, 0x380}};
    static PsxBiosPatchRange ranges[1] = {{0x500, 0x600}};
    static Fixture a = make("A", 0, 0x11111111);
    static Fixture b = make("B", 1, 0x22222222);
    a.backend.image = &a.image;
    a.image.shell_entry_phys = 0x00030000;
    a.image.deliver_event_ret = 0x00001000;
    a.backend.kernel_bodies = bodies;
    a.backend.kernel_body_count = 2;
    a.backend.kernel_patch_ranges = ranges;
    a.backend.kernel_patch_range_count = 1;
    b.backend.image = &b.image;

    ASSERT_EQ(psx_bios_activate(&a.backend), 1);
    psx_bios_hle_configure(1, 1);
    EXPECT_EQ(psx_bios_hle_enabled(), 1u);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 1u);

    ASSERT_EQ(psx_bios_activate(&b.backend), 1);
    EXPECT_EQ(psx_bios_active, &b.backend);
    EXPECT_EQ(psx_bios_image.crc32, 0x22222222u);
    EXPECT_EQ(psx_bios_image.shell_entry_phys, 0u);
    EXPECT_STREQ(psx_bios_image.image_id, "B");
    EXPECT_EQ(psx_bios_kernel_bodies, nullptr);
    EXPECT_EQ(psx_bios_kernel_body_count, 0u);
    EXPECT_EQ(psx_bios_kernel_patch_ranges, nullptr);
    EXPECT_EQ(psx_bios_kernel_patch_range_count, 0u);
    EXPECT_EQ(psx_bios_hle_enabled(), 0u);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 0u);
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
}

}  // namespace bios_registry_test
