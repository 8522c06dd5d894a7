// DMA channels: the ordering-table clear, the synchronous engines and the start rules of CHCR.
#include "dma_fixture.h"

namespace dma_channels_test {

using namespace dmatest;

TEST_F(Dma, OrderingTableClearBuildsADownwardChain) {
    set(bcr(6), 4);
    set(madr(6), 0x1000C);
    set(chcr(6), kBusy | kTrigger | 0x2);
    EXPECT_EQ(ram(0x1000C), 0x10008u);
    EXPECT_EQ(ram(0x10008), 0x10004u);
    EXPECT_EQ(ram(0x10004), 0x10000u);
    EXPECT_EQ(ram(0x10000), 0xFFFFFFu);
    EXPECT_EQ(reg(madr(6)), 0x1000Cu);  // MADR unchanged
    EXPECT_EQ(reg(chcr(6)), 0x2u);      // busy and trigger cleared at completion
}

TEST_F(Dma, OrderingTableClearSizes) {
    struct Case {
        uint32_t bcr;
        uint32_t entries;
    };
    const Case cases[] = {{1, 1}, {0x10, 0x10}, {0, 0x10000}, {0x00050003, 3}};  // BA ignored
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bcr);
        const uint32_t top = 0x80000 - 4;
        poke(top - 4 * c.entries, 0x12345678);  // the word below the table stays
        set(bcr(6), c.bcr);
        set(madr(6), top);
        set(chcr(6), kBusy | kTrigger);
        EXPECT_EQ(ram(top - 4 * (c.entries - 1)), 0xFFFFFFu);
        if (c.entries > 1) {
            EXPECT_EQ(ram(top), top - 4);
        }
        EXPECT_EQ(ram(top - 4 * c.entries), 0x12345678u);
    }
}

TEST_F(Dma, OrderingTableClearWrapsAtTheBottomOfRam) {
    set(bcr(6), 3);
    set(madr(6), 0x4);
    set(chcr(6), kBusy | kTrigger);
    EXPECT_EQ(ram(0x4), 0x0u);
    EXPECT_EQ(ram(0x0), 0xFFFFFCu);  // the link keeps 24 bits; a walk reduces it to RAM
    EXPECT_EQ(ram(0x1FFFFC), 0xFFFFFFu);
}

TEST_F(Dma, OrderingTableClearNeedsTheTriggerBit) {
    poke(0x100, 0xAAAA5555);
    set(bcr(6), 1);
    set(madr(6), 0x100);
    set(chcr(6), kBusy);
    EXPECT_EQ(ram(0x100), 0xAAAA5555u);
    EXPECT_EQ(reg(chcr(6)), kBusy);
}

TEST_F(Dma, EngineRunsInsideTheDmaContext) {
    set(madr(4), 0x3000);
    set(bcr(4), 1);
    set(chcr(4), kBusy);
    EXPECT_EQ(spu().depth_seen, 1);
    EXPECT_EQ(spu().channel_seen, 4);
    EXPECT_EQ(g_dma_exec_depth, 0);
    EXPECT_EQ(g_dma_cur_ch, -1);
}

TEST_F(Dma, GpuToRamRequestModeReadsGpureadAndCompletesOneCyclePerWord) {
    set(kDicr, irq_on(2));
    set(madr(2), 0x2000);
    set(bcr(2), 0x00020004);  // 4 words x 2 blocks
    set(chcr(2), kBusy | kRequest);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ram(0x2000 + 4 * i), 0xA0000000u + i);
    EXPECT_EQ(reg(madr(2)), 0x2020u);
    EXPECT_EQ(reg(chcr(2)) & kBusy, kBusy);
    EXPECT_EQ(cycles_until_irq3(100), 8u);
    EXPECT_EQ(reg(chcr(2)) & kBusy, 0u);
}

TEST_F(Dma, GpuToRamHundredWordsCompletesHundredCyclesLater) {
    set(kDicr, irq_on(2));
    set(madr(2), 0x2000);
    set(bcr(2), 0x00010064);
    set(chcr(2), kBusy | kRequest);
    EXPECT_EQ(dma_cycles_to_irq(1u << 3), 100u);
    EXPECT_EQ(dma_cycles_to_irq(0), 0xFFFFFFFFu);
    EXPECT_EQ(cycles_until_irq3(1000), 100u);
}

TEST_F(Dma, GpuToRamBlockModeCompletesAtOnceWithoutMovingWords) {
    poke(0x2000, 0x11111111);
    set(kDicr, irq_on(2));
    set(madr(2), 0x2000);
    set(bcr(2), 0x10);
    set(chcr(2), kBusy | kBlock);
    EXPECT_TRUE(irq3());
    EXPECT_EQ(ram(0x2000), 0x11111111u);
    EXPECT_EQ(reg(madr(2)), 0x2000u);
}

TEST_F(Dma, SpuFromRamSendsWordsAndCompletesAfter48CyclesPerWord) {
    for (uint32_t i = 0; i < 16; ++i) poke(0x3000 + 4 * i, 0x100 + i);
    set(kDicr, irq_on(4));
    set(madr(4), 0x3000);
    set(bcr(4), 0x00010010);
    set(chcr(4), kBusy | kRequest | kFromRam);
    ASSERT_EQ(spu().written.size(), 16u);
    EXPECT_EQ(spu().written[15], 0x10Fu);
    ASSERT_EQ(spu().traces.size(), 1u);
    EXPECT_EQ(spu().traces[0].kind, 8u);
    EXPECT_EQ(spu().traces[0].value, 16u);
    EXPECT_EQ(spu().traces[0].address, 0x3000u);
    EXPECT_EQ(reg(madr(4)), 0x3040u);
    EXPECT_EQ(cycles_until_irq3(2000), 768u);
}

TEST_F(Dma, SpuToRamStoresTheSpuWords) {
    set(madr(4), 0x3000);
    set(bcr(4), 0x00000004);
    set(chcr(4), kBusy | kBlock);
    EXPECT_EQ(ram(0x3000), 0x5000u);
    EXPECT_EQ(ram(0x300C), 0x5003u);
    EXPECT_EQ(spu().traces.at(0).kind, 11u);
}

TEST_F(Dma, DelayedCompletionsEndAtOnceDuringARenderPass) {
    set(kDicr, irq_on(4));
    set(madr(4), 0x3000);
    set(bcr(4), 0x10);
    g_psx_render_pass_active = 1;  // the bus drops register stores meanwhile: write the controller directly
    dma_write(chcr(4), kBusy | kFromRam);
    g_psx_render_pass_active = 0;
    EXPECT_TRUE(irq3());
}

TEST_F(Dma, PioStoresZerosOrReadsAndCompletesAtOnce) {
    poke(0x4000, 0xFFFFFFFF);
    poke(0x4004, 0xFFFFFFFF);
    set(kDicr, irq_on(5));
    set(madr(5), 0x4000);
    set(bcr(5), 2);
    set(chcr(5), kBusy);
    EXPECT_EQ(ram(0x4000), 0u);
    EXPECT_EQ(ram(0x4004), 0u);
    EXPECT_EQ(reg(madr(5)), 0x4008u);
    EXPECT_TRUE(irq3());
}

TEST_F(Dma, RequestModeLengthLimit) {
    set(madr(4), 0x0);
    set(bcr(4), 0x80000010);  // 16 x 0x8000 = 0x80000 words: accepted
    set(chcr(4), kBusy | kRequest | kFromRam);
    EXPECT_EQ(spu().written.size(), 0x80000u);
}

TEST(DmaDeath, RequestModeBeyondTheLimitHalts) {
    EXPECT_EXIT(
        {
            memtest::boot(false);
            reset_controller();
            psx_write_word(madr(4), 0x100);
            psx_write_word(bcr(4), 0x80010010);
            psx_write_word(chcr(4), kBusy | kRequest | kFromRam);
        },
        ::testing::ExitedWithCode(1),
        "DMA ch4 insane transfer length 0x80010 words \\(MADR=0x00000100 BCR=0x80010010 CHCR=0x01000201\\)");
}

TEST_F(Dma, ClearingBusyCancelsWithoutFlagOrInterrupt) {
    set(kDicr, irq_on(4));
    set(madr(4), 0x3000);
    set(bcr(4), 0x10);
    set(chcr(4), kBusy | kFromRam);
    set(chcr(4), kFromRam);
    EXPECT_EQ(cycles_until_irq3(2000), UINT64_MAX);
    EXPECT_EQ(reg(kDicr) & 0x7F000000u, 0u);
}

TEST_F(Dma, BusyWriteRestartsASynchronousChannel) {
    set(madr(4), 0x3000);
    set(bcr(4), 0x2);
    set(chcr(4), kBusy | kFromRam);
    set(chcr(4), kBusy | kFromRam);  // still busy: runs again from the advanced MADR
    EXPECT_EQ(spu().written.size(), 4u);
    EXPECT_EQ(reg(madr(4)), 0x3010u);
}

TEST_F(Dma, StartClearsTheTriggerBitAndKeepsBusyUntilCompletion) {
    set(madr(4), 0x3000);
    set(bcr(4), 1);
    set(chcr(4), kBusy | kTrigger | kFromRam);
    EXPECT_EQ(reg(chcr(4)), kBusy | kFromRam);
    EXPECT_EQ(dma_channels_busy_mask(), 1u << 4);
    for (int i = 0; i < 48; ++i) psx_advance_cycles(1);
    EXPECT_EQ(reg(chcr(4)), kFromRam);
    EXPECT_EQ(dma_channels_busy_mask(), 0u);
}

TEST_F(Dma, SecondStartOfATimedTransferIsIgnored) {
    set(madr(2), 0x1000);
    set(bcr(2), 4);
    set(chcr(2), kBusy | kFromRam);
    psx_advance_cycles(2);
    set(bcr(2), 100);
    set(chcr(2), kBusy | kFromRam);  // busy again: the running upload keeps its length
    for (int i = 0; i < 10; ++i) psx_advance_cycles(1);
    EXPECT_EQ(gpu().words.size(), 4u);
    EXPECT_EQ(reg(chcr(2)) & kBusy, 0u);
}

}  // namespace dma_channels_test
