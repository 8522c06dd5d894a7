// Kernel bless: a synthetic ROM window copied into RAM, a kernel-body table and the verdicts that
// guest stores, bulk writes and restores send back to unchecked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

namespace kernel_bless_test {

namespace {

constexpr uint32_t kWindowLo = 0x0500;
constexpr uint32_t kWindowHi = 0x3000;
constexpr uint32_t kRomOffset = 0x10500;  // the window's bytes in the ROM image
constexpr uint32_t kSmall = 0x0500;       // body [0x0500, 0x0900)
constexpr uint32_t kLarge = 0x1000;       // body [0x1000, 0x1800): 2 KiB
constexpr uint32_t kPatched = 0x2000;     // body [0x2000, 0x2100) with a patch range inside

const PsxBiosKernelBody kBodies[] = {{kSmall, kSmall, 0x0900}, {kLarge, kLarge, 0x1800}, {kPatched, kPatched, 0x2100}};
const PsxBiosPatchRange kPatches[] = {{0x2040, 0x2048}};

PsxBiosImage g_image;
PsxBiosBackend g_backend;

enum Stat { kEntries, kClean, kMismatch, kNativeHits, kVerifies, kInvalidations, kPatchRanges, kPatchSkips };

uint64_t stat(Stat which) {
    uint64_t out[8];
    psx_kernel_bless_stats(out);
    return out[which];
}

class KernelBless : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"PSX_KERNEL_BLESS", "PSX_KERNEL_PATCH_RANGES", "PSX_KERNEL_BLESS_PARANOID"}) unsetenv(name);
        psx_kernel_bless_env_reset_for_test();
        memtest::boot();
        activate(kWindowLo, kWindowHi, kRomOffset, kBodies, 3);
        // The kernel copied from ROM, as the boot code leaves it.
        std::memcpy(memory_get_ram_ptr() + kWindowLo, memory_get_bios_rom_ptr() + kRomOffset, kWindowHi - kWindowLo);
    }
    void TearDown() override {
        for (const char* name : {"PSX_KERNEL_BLESS", "PSX_KERNEL_PATCH_RANGES", "PSX_KERNEL_BLESS_PARANOID"}) unsetenv(name);
        psx_kernel_bless_env_reset_for_test();
        psx_kernel_bless_reset_for_boot();
    }

    static void activate(uint32_t lo, uint32_t hi, uint32_t rom_offset, const PsxBiosKernelBody* bodies, uint32_t count) {
        g_image = PsxBiosImage{};
        g_image.kbless_ram_lo = lo;
        g_image.kbless_ram_hi = hi;
        g_image.kbless_rom_off = rom_offset;
        g_backend = PsxBiosBackend{&g_image, nullptr, nullptr, bodies, count, kPatches, 1, nullptr};
        ASSERT_EQ(psx_bios_activate(&g_backend), 1);
        psx_kernel_bless_reset_for_boot();
    }
};

TEST_F(KernelBless, CleanBodyRunsNativelyAndIsComparedOnce) {
    const uint64_t verifies = stat(kVerifies);
    EXPECT_EQ(psx_kernel_bless_dispatchable(kLarge), 1);
    EXPECT_EQ(psx_kernel_bless_state(), 1);
    EXPECT_STREQ(psx_kernel_bless_off_reason(), "");
    EXPECT_EQ(psx_kernel_bless_dispatchable(kLarge), 1);
    EXPECT_EQ(stat(kVerifies), verifies + 1) << "the clean verdict is cached";
    EXPECT_EQ(stat(kClean), 1u);
    EXPECT_EQ(stat(kEntries), 3u);
}

TEST_F(KernelBless, GuestStoreAnywhereInTheBodyRevokesNativeRunning) {
    // Offsets into the 2 KiB body, past its first 256 bytes too.
    for (uint32_t offset : {0u, 4u, 0xFCu, 0x100u, 0x12Cu, 0x400u, 0x7FCu}) {
        const uint32_t address = 0x80000000u + kLarge + offset;
        const uint32_t original = psx_read_word(address);
        ASSERT_EQ(psx_kernel_bless_dispatchable(kLarge), 1) << offset;
        const uint64_t invalidations = stat(kInvalidations), verifies = stat(kVerifies);
        psx_write_word(address, original ^ 0x00010000u);
        EXPECT_EQ(stat(kInvalidations), invalidations + 1) << offset;
        EXPECT_EQ(psx_kernel_bless_dispatchable(kLarge), 0) << offset;
        EXPECT_EQ(stat(kVerifies), verifies + 1) << "the store made it compare again at " << offset;
        EXPECT_EQ(stat(kMismatch), 1u);
        psx_write_word(address, original);
        EXPECT_EQ(psx_kernel_bless_dispatchable(kLarge), 1) << "the body equals the ROM again at " << offset;
    }
}

TEST_F(KernelBless, StoreOutsideEveryBodyKeepsTheVerdicts) {
    ASSERT_EQ(psx_kernel_bless_dispatchable(kSmall), 1);
    const uint64_t verifies = stat(kVerifies), invalidations = stat(kInvalidations);
    psx_write_word(0x80000A00u, 0xDEADBEEFu);  // inside the window, between bodies
    psx_write_word(0x80004000u, 0xDEADBEEFu);  // beyond the window
    EXPECT_EQ(psx_kernel_bless_dispatchable(kSmall), 1);
    EXPECT_EQ(stat(kVerifies), verifies);
    EXPECT_EQ(stat(kInvalidations), invalidations);
}

TEST_F(KernelBless, PatchedBytesAreSkippedUnlessTheRangesAreSwitchedOff) {
    uint8_t* ram = memory_get_ram_ptr();
    ram[0x2044] ^= 0xFF;  // the profile patched this byte in RAM
    const uint64_t skips = stat(kPatchSkips);
    EXPECT_EQ(psx_kernel_bless_dispatchable(kPatched), 1);
    EXPECT_EQ(stat(kPatchSkips), skips + 1);
    EXPECT_EQ(stat(kPatchRanges), 1u);
    EXPECT_EQ(psx_kernel_patch_range_ends_at(0x2048), 1);
    EXPECT_EQ(psx_kernel_patch_range_ends_at(0x2044), 0);
    EXPECT_EQ(psx_kernel_patch_range_overlaps(0x2030, 0x11), 1);
    EXPECT_EQ(psx_kernel_patch_range_overlaps(0x2048, 4), 0);
    EXPECT_EQ(psx_kernel_patch_range_overlaps(0x2047, 0xFFFFFFFFu), 1) << "the end saturates";

    setenv("PSX_KERNEL_PATCH_RANGES", "0", 1);
    psx_kernel_bless_env_reset_for_test();
    psx_kernel_bless_reset_for_boot();
    EXPECT_EQ(psx_kernel_bless_dispatchable(kPatched), 0);
    EXPECT_EQ(stat(kPatchRanges), 0u);
}

TEST_F(KernelBless, TableFormsOfThePatchQueries) {
    const PsxBiosPatchRange ranges[] = {{0x100, 0x108}, {0x200, 0x210}};
    const uint8_t* rom = memory_get_bios_rom_ptr();
    std::vector<uint8_t> ram(0x400);
    std::memcpy(ram.data(), rom, ram.size());
    ram[0x104] ^= 1;
    ram[0x20F] ^= 1;
    uint64_t skips = 0;
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram.data(), rom, 0, 0, 0, 0x400, &skips), 0);
    EXPECT_EQ(skips, 2u);
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram.data(), rom, 0, 0, 0x104, 0x106, nullptr), 0)
        << "a range that starts inside a patch";
    ram[0x210] ^= 1;
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram.data(), rom, 0, 0, 0, 0x400, nullptr), 1);
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram.data(), rom, 0, 0, 0, 0x210, nullptr), 0);
    EXPECT_EQ(psx_kernel_patch_ends_at(ranges, 2, 0x210), 1);
    EXPECT_EQ(psx_kernel_patch_ends_at(ranges, 2, 0x200), 0);
    EXPECT_EQ(psx_kernel_patch_overlaps(ranges, 2, 0x108, 0xF8), 0);
    EXPECT_EQ(psx_kernel_patch_overlaps(ranges, 2, 0x108, 0xF9), 1);
}

TEST_F(KernelBless, KeysOutsideTheWindowOrTableAreNotDispatchable) {
    EXPECT_EQ(psx_kernel_bless_dispatchable(kLarge + 4), 0) << "not a body key";
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x0400), 0) << "below the window";
    EXPECT_EQ(psx_kernel_bless_dispatchable(kWindowHi), 0) << "at the window end";
}

TEST_F(KernelBless, OffStatesAndTheirReasons) {
    setenv("PSX_KERNEL_BLESS", "0", 1);
    psx_kernel_bless_env_reset_for_test();
    psx_kernel_bless_reset_for_boot();
    EXPECT_EQ(psx_kernel_bless_dispatchable(kLarge), 0);
    EXPECT_EQ(psx_kernel_bless_state(), 0);
    EXPECT_STREQ(psx_kernel_bless_off_reason(), "PSX_KERNEL_BLESS=0");

    unsetenv("PSX_KERNEL_BLESS");
    psx_kernel_bless_env_reset_for_test();
    activate(kWindowLo, kWindowLo, kRomOffset, kBodies, 3);
    EXPECT_EQ(psx_kernel_bless_dispatchable(kLarge), 0);
    EXPECT_STREQ(psx_kernel_bless_off_reason(), "image has no bless window");
    EXPECT_EQ(psx_kernel_patch_range_overlaps(0x2040, 4), 0) << "bless is off";
}

TEST_F(KernelBless, BulkWritesRestoresAndTheLowScratchResetVerdicts) {
    struct Case {
        const char* what;
        void (*reset)(void);
        bool resets;
    };
    const Case cases[] = {
        {"bulk write over the window", [] { psx_kernel_bless_note_range(0x0FF0, 0x20); }, true},
        {"bulk write beyond the window", [] { psx_kernel_bless_note_range(0x3000, 0x100); }, false},
        {"RAM restore", [] { overlay_watch_invalidate_after_ram_restore(); }, true},
        {"low scratch cleared, window above 15", [] { memory_clear_low_boot_scratch(); }, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(psx_kernel_bless_dispatchable(kLarge), 1);
        const uint64_t verifies = stat(kVerifies);
        c.reset();
        EXPECT_EQ(psx_kernel_bless_dispatchable(kLarge), 1) << c.what;
        EXPECT_EQ(stat(kVerifies), verifies + (c.resets ? 1 : 0)) << c.what;
    }
    const PsxBiosKernelBody low[] = {{0x0000, 0x0000, 0x0100}};
    activate(0, 0x1000, 0x10000, low, 1);
    std::memcpy(memory_get_ram_ptr(), memory_get_bios_rom_ptr() + 0x10000, 0x1000);
    ASSERT_EQ(psx_kernel_bless_dispatchable(0), 1);
    memory_clear_low_boot_scratch();
    EXPECT_EQ(stat(kClean), 0u) << "the window starts in the scratch bytes";
}

TEST_F(KernelBless, ParanoidModeFindsACleanBodyChangedBehindTheStores) {
    setenv("PSX_KERNEL_BLESS_PARANOID", "1", 1);
    psx_kernel_bless_env_reset_for_test();
    psx_kernel_bless_reset_for_boot();
    uint64_t before[5], after[5];
    psx_kernel_bless_paranoid_stats(before);
    ASSERT_EQ(psx_kernel_bless_dispatchable(kSmall), 1);
    memory_get_ram_ptr()[0x0600] ^= 0x80;  // no store note
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_kernel_bless_dispatchable(kSmall), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    psx_kernel_bless_paranoid_stats(after);
    EXPECT_EQ(after[0], 1u) << "paranoid flag";
    EXPECT_EQ(after[1] - before[1], 1u) << "checks";
    EXPECT_EQ(after[2] - before[2], 0x400u) << "bytes";
    EXPECT_EQ(after[3] - before[3], 1u) << "stale clean";
    // Only the first 16 stale bodies of the process are reported.
    if (before[3] < 16) {
        EXPECT_EQ(said, "KBLESS PARANOID: key 00000500 body [00000500,00000900) is marked clean but differs from the ROM\n");
    }
    memory_get_ram_ptr()[0x0600] ^= 0x80;
    EXPECT_EQ(psx_kernel_bless_dispatchable(kSmall), 0) << "a differs verdict stays";
    psx_kernel_bless_paranoid_stats(after);
    EXPECT_EQ(after[4] - before[4], 1u) << "stale mismatch";
}

TEST_F(KernelBless, OversizedTableAndWindowPastTheRomEndAreFatal) {
    uint32_t count = 0, capacity = 0;
    EXPECT_EQ(psx_kernel_bless_table_fits(&count, &capacity), 1);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(capacity, 16384u);
    static PsxBiosKernelBody big[16385];
    activate(kWindowLo, kWindowHi, kRomOffset, big, 16385);
    EXPECT_EQ(psx_kernel_bless_table_fits(nullptr, nullptr), 0);
    EXPECT_EXIT(psx_kernel_bless_dispatchable(kLarge), ::testing::ExitedWithCode(1),
                "FATAL: kernel-bless table has 16385 rows; the runtime holds 16384 \\(PSX_KBLESS_MAX_ENTRIES\\)");
    activate(0, 0x1000, 524288 - 0x800, kBodies, 3);
    EXPECT_EXIT(psx_kernel_bless_dispatchable(kLarge), ::testing::ExitedWithCode(1),
                "FATAL: psx_bios_image kbless window \\[0x7F800,\\+0x1000\\) exceeds the 524288-byte ROM");
}

}  // namespace

}  // namespace kernel_bless_test
