// Memory bus map: RAM mirrors, regions, width rules, KSEG2 and the side-effect-free readers.
#include <gtest/gtest.h>

#include "memory_fixture.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/mod_memory.h"
#include "runtime/trace/lockstep.h"

namespace memory_map_test {

using memtest::boot;
using memtest::rom_word;

namespace {
const int kReferenceOn = 1;
}  // namespace

TEST(MemoryMap, TwoMiBRamIsMirroredFourTimesInEverySegment) {
    boot();
    psx_write_word(0x80000100, 0xCAFEBABE);
    for (uint32_t segment : {0x00000000u, 0x80000000u, 0xA0000000u}) {
        for (uint32_t mirror : {0u, 0x200000u, 0x400000u, 0x600000u}) {
            const uint32_t address = segment + mirror + 0x100;
            EXPECT_EQ(psx_read_word(address), 0xCAFEBABEu) << std::hex << address;
        }
    }
    psx_write_word(0xA0600104, 0x12345678);
    EXPECT_EQ(psx_read_word(0x00000104), 0x12345678u) << "a store through a mirror reaches the same word";
}

TEST(MemoryMap, EightMiBRamHasNoMirror) {
    boot(true);
    EXPECT_EQ(g_psx_ram_size, 0x800000u);
    EXPECT_EQ(g_psx_ram_mask, 0x7FFFFFu);
    EXPECT_EQ(psx_ram_8mb_active(), 1);
    psx_write_word(0x80000100, 0xCAFEBABE);
    psx_write_word(0x80200100, 0x0BADF00D);
    psx_write_word(0x807FFFFC, 0x11112222);
    EXPECT_EQ(psx_read_word(0x80000100), 0xCAFEBABEu);
    EXPECT_EQ(psx_read_word(0xA0200100), 0x0BADF00Du);
    EXPECT_EQ(psx_read_word(0x007FFFFC), 0x11112222u);
}

TEST(MemoryMap, NarrowAccessesAreLittleEndianSlicesOfTheWord) {
    boot();
    psx_write_word(0x80001000, 0x11223344);
    EXPECT_EQ(psx_read_byte(0x80001000), 0x44u);
    EXPECT_EQ(psx_read_byte(0x80001003), 0x11u);
    EXPECT_EQ(psx_read_half(0x80001000), 0x3344u);
    EXPECT_EQ(psx_read_half(0x80001002), 0x1122u);
    psx_write_half(0x80001002, 0xFFFFAABB);  // only the low 16 bits are stored
    psx_write_byte(0x80001000, 0x1CC);       // only the low 8 bits are stored
    EXPECT_EQ(psx_read_word(0x80001000), 0xAABB33CCu);
}

// An unaligned host access at the last bytes of RAM, the scratchpad or the ROM used to reach past
// the end of its buffer; the bus now uses the address aligned to the width.
TEST(MemoryMap, UnalignedAccessesUseTheAlignedAddressAtTheEndOfEveryBuffer) {
    const struct {
        const char* what;
        bool ram_8mb;
        uint32_t aligned;  // the last word of the buffer
        uint32_t word_at, half_at;
        bool writable;
    } cases[] = {
        {"8 MiB RAM", true, 0x807FFFFC, 0x807FFFFF, 0x807FFFFF, true},
        {"2 MiB RAM through its last mirror", false, 0x807FFFFC, 0xA07FFFFE, 0x007FFFFF, true},
        {"scratchpad", false, 0x1F8003FC, 0x9F8003FD, 0x1F8003FF, true},
        {"BIOS ROM", false, 0xBFC7FFFC, 0xBFC7FFFF, 0x9FC7FFFF, false},
    };
    for (const auto& c : cases) {
        boot(c.ram_8mb);
        if (c.writable) {
            psx_write_word(c.aligned, 0x11223344);
            psx_write_word(c.word_at, 0xAABBCCDD);
            EXPECT_EQ(psx_read_word(c.aligned), 0xAABBCCDDu) << c.what << ": the store lands on the aligned word";
            psx_write_half(c.half_at, 0x5566);
            EXPECT_EQ(psx_read_word(c.aligned), 0x5566CCDDu) << c.what;
        }
        const uint32_t word = psx_read_word(c.aligned);
        EXPECT_EQ(psx_read_word(c.word_at), word) << c.what;
        EXPECT_EQ(psx_read_half(c.half_at), word >> 16) << c.what;
        EXPECT_EQ(psx_read_byte(c.aligned + 3), word >> 24) << c.what << ": bytes need no alignment";
    }
    EXPECT_EQ(psx_read_word(0xBFC7FFFC), rom_word(0x7FFFC));
}

TEST(MemoryMap, ExpansionRegionReadsAllOnesOfTheWidthAndDropsStores) {
    boot();
    EXPECT_EQ(psx_read_word(0x1F000000), 0xFFFFFFFFu);
    EXPECT_EQ(psx_read_half(0x9F000002), 0xFFFFu);
    EXPECT_EQ(psx_read_byte(0xBF7FFFFF), 0xFFu);
    psx_write_word(0x1F000000, 0);
    EXPECT_EQ(psx_read_word(0x1F000000), 0xFFFFFFFFu);
    memory_set_reference_mode_flag(&kReferenceOn);
    EXPECT_EQ(psx_read_word(0x1F000000), 0u) << "the reference model sees an empty bus";
}

TEST(MemoryMap, ModMemoryWindowAnswersOnlyInsideItsUsedLength) {
    boot();
    ASSERT_EQ(psx_mod_memory_alloc(2, 1), 0x9F000000u);
    psx_write_half(0x9F000000, 0xBEEF);
    EXPECT_EQ(psx_read_half(0x1F000000), 0xBEEFu);
    EXPECT_EQ(psx_read_word(0x1F000000), 0xFFFFFFFFu) << "a word needs 4 bytes inside the used length";
    ASSERT_EQ(psx_mod_memory_alloc(2, 1), 0x9F000002u);
    psx_write_word(0x1F000000, 0x01020304);
    EXPECT_EQ(psx_read_word(0xBF000000), 0x01020304u);
    EXPECT_EQ(psx_read_byte(0x1F000004), 0xFFu) << "past the used length the expansion region answers";
}

TEST(MemoryMap, ModGpuDmaWindowSitsAboveRamAndFallsThroughToNothing) {
    boot();
    EXPECT_EQ(psx_read_word(0x80800000), 0u);
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(16, 4), 0x80800000u);
    psx_write_word(0x8080000C, 0xA1B2C3D4);
    EXPECT_EQ(psx_read_word(0x0080000C), 0xA1B2C3D4u);
    EXPECT_EQ(psx_read_half(0xA080000E), 0xA1B2u);
    EXPECT_EQ(psx_read_word(0x80800010), 0u) << "beyond the used length";
    psx_write_word(0x80800010, 0xFFFFFFFF);
    EXPECT_EQ(psx_read_word(0x80000010), 0u) << "a dropped window store never reaches RAM";
}

TEST(MemoryMap, ScratchpadIsOneKiBInEverySegment) {
    boot();
    psx_write_word(0x1F800000, 0xDEADBEEF);
    psx_write_byte(0x9F8003FF, 0x5A);
    EXPECT_EQ(psx_read_word(0xBF800000), 0xDEADBEEFu);
    EXPECT_EQ(psx_read_byte(0x1F8003FF), 0x5Au);
    EXPECT_EQ(memory_get_scratchpad_ptr()[0x3FF], 0x5A);
    psx_write_word(0x1F800400, 0x12345678);
    EXPECT_EQ(psx_read_word(0x1F800400), 0u) << "past the scratchpad nothing answers";
}

TEST(MemoryMap, BiosRomIsReadOnly) {
    boot();
    EXPECT_EQ(psx_read_word(0xBFC00000), rom_word(0));
    EXPECT_EQ(psx_read_word(0x9FC7FFFC), rom_word(0x7FFFC));
    EXPECT_EQ(psx_read_half(0x1FC00106), rom_word(0x104) >> 16);
    EXPECT_EQ(psx_read_byte(0xBFC00101), (rom_word(0x100) >> 8) & 0xFF);
    psx_write_word(0xBFC00000, 0);
    psx_write_byte(0xBFC00000, 0);
    EXPECT_EQ(psx_read_word(0xBFC00000), rom_word(0));
    EXPECT_EQ(psx_read_word(0x1FC80000), 0u) << "past the 512 KiB ROM nothing answers";
}

TEST(MemoryMap, Kseg2IsIgnoredAndCountedExceptCacheControlWords) {
    boot();
    EXPECT_EQ(psx_read_word(0xC0000000), 0u);
    EXPECT_EQ(psx_read_byte(0xFFFFFFFF), 0u);
    EXPECT_EQ(g_kseg2_ignored_reads, 2u);
    psx_write_word(0xFFFE0130, 0x0001E988);
    EXPECT_EQ(memory_get_cache_control(), 0x0001E988u);
    EXPECT_EQ(psx_read_word(0xFFFE0130), 0x0001E988u);
    EXPECT_EQ(g_kseg2_ignored_reads, 2u);
    EXPECT_EQ(g_kseg2_ignored_writes, 0u);

    psx_write_half(0xFFFE0130, 0x1234);
    EXPECT_EQ(memory_get_cache_control(), 0x0001E988u) << "only word stores reach the register";
    EXPECT_EQ(g_kseg2_ignored_writes, 1u);
    EXPECT_EQ(psx_read_half(0xFFFE0130), 0u);
    EXPECT_EQ(g_kseg2_ignored_reads, 3u);
    psx_write_word(0xFFFE0134, 1);
    EXPECT_EQ(g_kseg2_ignored_writes, 2u);
}

TEST(MemoryMap, UnmappedRegionsReadZeroWithoutCounting) {
    boot();
    for (uint32_t address : {0x01000000u, 0x1E000000u, 0x1F800400u, 0x1F804000u, 0x1FC80000u, 0x9FFFFFFCu}) {
        psx_write_word(address, 0xFFFFFFFF);
        EXPECT_EQ(psx_read_word(address), 0u) << std::hex << address;
    }
    EXPECT_EQ(g_kseg2_ignored_reads, 0u);
    EXPECT_EQ(g_kseg2_ignored_writes, 0u);
}

TEST(MemoryMap, GuestReadNamesAreTheSameLoads) {
    boot();
    psx_write_word(0x80000020, 0x87654321);
    EXPECT_EQ(psx_guest_read_word(0x80000020), 0x87654321u);
    EXPECT_EQ(psx_guest_read_half(0x80000022), 0x8765u);
    EXPECT_EQ(psx_guest_read_byte(0x80000021), 0x43u);
}

struct PeekCase {
    uint32_t address;
    int result;
    uint32_t value;
};

TEST(MemoryMap, PeekWordReadsRamScratchpadAndRomOnly) {
    boot();
    psx_write_word(0x80000040, 0x01020304);
    psx_write_word(0x1F800010, 0x0A0B0C0D);
    const PeekCase cases[] = {
        {0x80000040, 1, 0x01020304},     {0x00600040, 1, 0x01020304},  // mirrors fold in 2 MiB mode
        {0x9F800010, 1, 0x0A0B0C0D},     {0xBFC00008, 1, rom_word(8)},  {0x1F801810, 1, 0},  // GPU port: no device read
        {0x1F000000, 1, 0},              {0x80000042, 0, 0},            {0xFFFE0130, 0, 0},
        {0xC0000000, 0, 0},
    };
    for (const PeekCase& c : cases) {
        uint32_t value = 0xEEEEEEEE;
        EXPECT_EQ(psx_peek_word(c.address, &value), c.result) << std::hex << c.address;
        const uint32_t expected = c.result ? c.value : 0xEEEEEEEEu;  // nothing stored on refusal
        EXPECT_EQ(value, expected) << std::hex << c.address;
    }
    EXPECT_EQ(psx_peek_word(0x80000040, nullptr), 1);
    EXPECT_EQ(g_kseg2_ignored_reads, 0u) << "peeks count nothing";
}

TEST(MemoryMap, PeekInstructionWordDoesNotFoldMirrors) {
    boot();
    psx_write_word(0x80000080, 0x3C1A8001);
    uint32_t value = 0xEEEEEEEE;
    EXPECT_EQ(memory_peek_instruction_word(0x80000080, &value), 1);
    EXPECT_EQ(value, 0x3C1A8001u);
    EXPECT_EQ(memory_peek_instruction_word(0x80200080, &value), 1);
    EXPECT_EQ(value, 0u) << "2 MiB mode: 0x00200000 and up is no RAM for instructions";
    EXPECT_EQ(memory_peek_instruction_word(0xBFC00010, &value), 1);
    EXPECT_EQ(value, rom_word(0x10));
    EXPECT_EQ(memory_peek_instruction_word(0x1F800000, &value), 1);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(memory_peek_instruction_word(0x80000080, nullptr), 0);
    EXPECT_EQ(memory_peek_instruction_word(0x80000082, &value), 0);
    EXPECT_EQ(memory_peek_instruction_word(0xFFFE0130, &value), 0);
}

TEST(MemoryMap, PeekInstructionWordSeesUpperRamIn8MiBMode) {
    boot(true);
    psx_write_word(0x80200080, 0x24020001);
    uint32_t value = 0;
    EXPECT_EQ(memory_peek_instruction_word(0x80200080, &value), 1);
    EXPECT_EQ(value, 0x24020001u);
}

namespace {
int g_watch_calls = 0;
uint32_t g_watch_address = 0, g_watch_value = 0;
void record_watch(uint32_t address, uint32_t value) {
    ++g_watch_calls;
    g_watch_address = address;
    g_watch_value = value;
}
}  // namespace

TEST(MemoryMap, ReadWatchSeesRamWordLoadsOnlyWhileActive) {
    g_watch_calls = 0;
    boot();
    int active = 0;
    memory_set_ram_read_watch_hook(&active, record_watch);
    psx_write_word(0x80000200, 0x55AA55AA);
    psx_read_word(0x80000200);
    EXPECT_EQ(g_watch_calls, 0);
    active = 1;
    psx_read_word(0xA0400200);
    EXPECT_EQ(g_watch_calls, 1);
    EXPECT_EQ(g_watch_address, 0x200u) << "the physical address inside RAM";
    EXPECT_EQ(g_watch_value, 0x55AA55AAu);
    psx_read_half(0x80000200);
    psx_read_byte(0x80000200);
    psx_read_word(0x1F800000);
    EXPECT_EQ(g_watch_calls, 1) << "only RAM word loads are watched";
    EXPECT_EQ(psx_peek_word_untraced(0x80000200), 0x55AA55AAu);
    EXPECT_EQ(g_watch_calls, 1) << "the untraced load calls no recorder";
}

TEST(MemoryMap, UntracedLoadBypassesLockstepRecording) {
    boot();
    psx_write_word(0x80000300, 7);
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    EXPECT_EQ(psx_peek_word_untraced(0x80000300), 7u);
    EXPECT_EQ(psx_read_word(0x80000300), 7u);
    uint32_t count = 0;
    ls_shadow_record_end(&count, nullptr);
    EXPECT_EQ(count, 1u);
}

}  // namespace memory_map_test
