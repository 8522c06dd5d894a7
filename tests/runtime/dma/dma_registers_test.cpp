// DMA register file: reset values, MADR/BCR/DPCR writes, DICR flag and master-flag rules.
#include "dma_fixture.h"
#include "runtime/memory/mmio.h"

namespace dma_registers_test {

using namespace dmatest;

TEST_F(Dma, ResetValuesAndUnmappedOffsets) {
    dma_init();
    EXPECT_EQ(reg(kDpcr), 0x07654321u);
    EXPECT_EQ(reg(kDicr), 0u);
    set(madr(3), 0x12345678);
    set(bcr(3), 0x00020010);
    EXPECT_EQ(reg(madr(3)), 0x00345678u);  // 24 bits kept
    EXPECT_EQ(reg(bcr(3)), 0x00020010u);
    EXPECT_EQ(reg(0x1F8010BCu), 0u);  // offset 0xC of a channel block
    const uint64_t reads = g_io_openbus_reads;
    EXPECT_EQ(reg(0x1F8010F8u), 0u);
    EXPECT_EQ(reg(0x1F8010FCu), 0u);
    EXPECT_EQ(g_io_openbus_reads - reads, 2u);
}

TEST_F(Dma, HalfWordStoresWriteTheirLaneOnly) {
    set(madr(2), 0x00ABCDEF);
    psx_write_half(madr(2) + 2, 0xFF12);
    EXPECT_EQ(reg(madr(2)), 0x0012CDEFu);  // and still 24 bits
    psx_write_byte(kDpcr + 1, 0x99);
    EXPECT_EQ(reg(kDpcr), 0x0FED99A9u);
}

TEST_F(Dma, DicrWriteRules) {
    struct Case {
        const char* name;
        bool flag6;       // channel 6's flag set by an OTC completion first
        uint32_t before;  // then written to DICR
        uint32_t write;
        uint32_t expect;  // read back, bit 31 computed
        bool raises;      // by the last write
    };
    const Case cases[] = {
        {"zero clears everything but the flags", true, 0x0000807Fu, 0, 0x40000000u, false},
        {"ones over flags clear them", true, 0x00C00000u, 0x40C00000u, 0x00C00000u, false},
        {"bits 7-14 stay zero", false, 0, 0x00007F80u, 0, false},
        {"force bit sets the master flag and raises", false, 0, 0x00008000u, 0x80008000u, true},
        {"master enable over a pending flag raises", true, 0x00400000u, 0x00C00000u, 0xC0C00000u, true},
        {"acknowledge while enabling raises nothing", true, 0x00400000u, 0x40C00000u, 0x00C00000u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_controller();
        if (c.flag6) {
            set(kDicr, irq_on(6));
            set(bcr(6), 1);
            set(madr(6), 0x100);
            set(chcr(6), kBusy | kTrigger);
            ASSERT_EQ(reg(kDicr) & 0x40000000u, 0x40000000u);
        }
        set(kDicr, c.before);
        interrupts_controller_reset();
        set(kDicr, c.write);
        EXPECT_EQ(reg(kDicr), c.expect);
        EXPECT_EQ(irq3(), c.raises);
    }
}

TEST_F(Dma, ForceBitRaisesOnceWhileItStaysSet) {
    set(kDicr, 0x8000);
    EXPECT_TRUE(irq3());
    interrupt_write_stat_masked(0, 0xFFFFFFFFu);
    set(kDicr, 0x8000);
    EXPECT_FALSE(irq3());
    set(kDicr, 0);
    set(kDicr, 0x8000);
    EXPECT_TRUE(irq3());
}

TEST_F(Dma, MasterFlagIgnoresTheEnablesButNeedsMasterForFlags) {
    set(kDicr, irq_on(6));
    set(bcr(6), 1);
    set(madr(6), 0x100);
    set(chcr(6), kBusy | kTrigger);
    EXPECT_EQ(reg(kDicr), 0xC0C00000u);
    set(kDicr, 0x00800000u);  // enable off, flag kept, master on: master flag still set
    EXPECT_EQ(reg(kDicr), 0xC0800000u);
    set(kDicr, 0);            // master off: flag kept but bit 31 clear
    EXPECT_EQ(reg(kDicr), 0x40000000u);
    set(kDicr, 0x40000000u);  // acknowledge by writing 1
    EXPECT_EQ(reg(kDicr), 0u);
}

TEST_F(Dma, CompletionSetsFlagOnlyWithEnableAndMaster) {
    struct Case {
        uint32_t dicr;
        uint32_t flags;
        bool raises;
    };
    const Case cases[] = {
        {0, 0, false},
        {1u << 22, 0, false},  // enable without master
        {1u << 23, 0, false},  // master without enable
        {irq_on(6), 0x40000000u, true},
        {irq_on(6) | (1u << 16), 0x40000000u, true},  // another channel's enable does not matter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dicr);
        reset_controller();
        interrupts_controller_reset();
        set(kDicr, c.dicr);
        set(bcr(6), 2);
        set(madr(6), 0x200);
        set(chcr(6), kBusy | kTrigger);
        EXPECT_EQ(reg(kDicr) & 0x7F000000u, c.flags);
        EXPECT_EQ(irq3(), c.raises);
    }
}

TEST_F(Dma, SecondCompletionWhileOutputIsOnRaisesNothing) {
    set(kDicr, irq_on(6) | irq_on(5));
    set(bcr(6), 1);
    set(madr(6), 0x100);
    set(chcr(6), kBusy | kTrigger);
    EXPECT_TRUE(irq3());
    interrupt_write_stat_masked(0, 0xFFFFFFFFu);
    set(madr(5), 0x300);
    set(chcr(5), kBusy);  // PIO completes at once while flag 6 still holds the output on
    EXPECT_EQ(reg(kDicr) & 0x7F000000u, 0x60000000u);
    EXPECT_FALSE(irq3());
}

TEST_F(Dma, DpcrEnableGatesStartsAndPrioritiesAreOnlyStored) {
    set(kDpcr, 0x07654321u & ~(8u << 24));  // channel 6 disabled
    set(bcr(6), 4);
    set(madr(6), 0x400);
    poke(0x400, 0xDEADBEEF);
    set(chcr(6), kBusy | kTrigger);
    EXPECT_EQ(reg(chcr(6)), kBusy | kTrigger);  // stays busy, nothing moved
    EXPECT_EQ(ram(0x400), 0xDEADBEEFu);
    EXPECT_EQ(dma_channels_busy_mask(), 1u << 6);
    set(kDpcr, 0x0F654321u);  // enabling later does not start it
    EXPECT_EQ(ram(0x400), 0xDEADBEEFu);
    EXPECT_EQ(reg(kDpcr), 0x0F654321u);
    set(chcr(6), kBusy | kTrigger);  // a new start does
    EXPECT_EQ(ram(0x400), 0x3FCu);
    EXPECT_EQ(reg(chcr(6)), 0u);
}

TEST_F(Dma, TraceRecordsStartsCompletionsAndDicrWrites) {
    dma_debug_clear_trace();
    set(kDicr, irq_on(6));
    set(bcr(6), 3);
    set(madr(6), 0x100);
    set(chcr(6), kBusy | kTrigger);
    const DmaTraceRecord* ring = nullptr;
    ASSERT_EQ(dma_debug_get_trace(&ring), 3u);
    EXPECT_EQ(ring[0].kind, uint32_t('W'));
    EXPECT_EQ(ring[0].channel, -1);
    EXPECT_EQ(ring[0].reg_address, kDicr);
    EXPECT_EQ(ring[0].written, irq_on(6));
    EXPECT_EQ(ring[1].kind, uint32_t('S'));
    EXPECT_EQ(ring[1].channel, 6);
    EXPECT_EQ(ring[1].value, 3u);
    EXPECT_EQ(ring[2].kind, uint32_t('C'));
    EXPECT_EQ(ring[2].dicr_before, irq_on(6));
    EXPECT_EQ(ring[2].dicr_after, 0xC0000000u | irq_on(6));
    EXPECT_EQ(ring[2].istat_after & 8u, 8u);
    dma_debug_clear_trace();
    EXPECT_EQ(dma_debug_get_trace(nullptr), 0u);
}

}  // namespace dma_registers_test
