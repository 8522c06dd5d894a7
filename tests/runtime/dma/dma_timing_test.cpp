// DMA timing: the GPU block upload, CD-ROM and MDEC transfers over guest time, the scheduler's
// queries and the host CD-ROM write.
#include <cstring>

#include "dma_fixture.h"
#include "runtime/dma/dma_internal.h"

namespace dma_timing_test {

using namespace dmatest;

namespace {

void start_upload(uint32_t address, uint32_t words, uint32_t extra_chcr = 0) {
    set(madr(2), address);
    set(bcr(2), words);
    set(chcr(2), kBusy | kFromRam | kBlock | extra_chcr);
}

void start_cdrom(uint32_t address, uint32_t bcr_value) {
    set(madr(3), address);
    set(bcr(3), bcr_value);
    set(chcr(3), kBusy | kTrigger);
}

}  // namespace

TEST_F(Dma, AdvanceByZeroChangesNothing) {
    start_upload(0x1000, 4);
    DmaDebugState before;
    dma_debug_get_state(&before);
    dma_advance(0);
    DmaDebugState after;
    dma_debug_get_state(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(gpu().words.empty());
}

TEST_F(Dma, BlockUploadSendsOneWordPerCycleWithItsAddress) {
    for (uint32_t i = 0; i < 8; ++i) poke(0x1000 + 4 * i, 0xC0DE0000u + i);
    set(kDicr, irq_on(2));
    const uint64_t start = now();
    start_upload(0x1000, 8);
    EXPECT_EQ(cycles_until_irq3(100), 8u);
    ASSERT_EQ(gpu().words.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(gpu().words[i].word, 0xC0DE0000u + i);
        EXPECT_EQ(gpu().words[i].source, 0x1000u + 4 * i);
        EXPECT_EQ(gpu().words[i].cycle, start + i + 1);
    }
    EXPECT_EQ(reg(madr(2)), 0x1020u);
    EXPECT_EQ(reg(chcr(2)) & kBusy, 0u);
}

TEST_F(Dma, BlockUploadWaitsWhileTheQueueIsFull) {
    set(kDicr, irq_on(2));
    const uint64_t start = now();
    gpu().full_until = start + 50;
    start_upload(0x1000, 4);
    EXPECT_EQ(dma_cycles_to_internal_event(), 50u);
    for (int i = 0; i < 49; ++i) psx_advance_cycles(1);
    EXPECT_TRUE(gpu().words.empty());
    EXPECT_EQ(cycles_until_irq3(100), 4u);  // the first word goes at cycle 50, the last at 53
    ASSERT_EQ(gpu().words.size(), 4u);
    EXPECT_EQ(gpu().words[0].cycle, start + 50);
}

TEST_F(Dma, BlockUploadWrapsAtTheEndOfTwoMegabyteRam) {
    poke(0x1FFFFC, 0x11111111);
    poke(0x0, 0x22222222);
    start_upload(0x1FFFFC, 2);
    for (int i = 0; i < 4; ++i) psx_advance_cycles(1);
    ASSERT_EQ(gpu().words.size(), 2u);
    EXPECT_EQ(gpu().words[1].source, 0x0u);
    EXPECT_EQ(gpu().words[1].word, 0x22222222u);
}

// With 8 MiB of RAM the upload goes on past 2 MiB instead of wrapping to 0.
TEST(DmaEightMegabytes, BlockUploadWrapsAtTheConfiguredRamSize) {
    memtest::boot(true);
    psx_cycles_reset_for_boot();
    interrupts_controller_reset();
    reset_controller();
    install_gpu();
    psx_write_word(0x1FFFFC, 0x11111111);
    psx_write_word(0x200000, 0x33333333);
    psx_write_word(0x7FFFFC, 0x44444444);
    psx_write_word(0x0, 0x22222222);
    start_upload(0x1FFFFC, 2);
    for (int i = 0; i < 4; ++i) psx_advance_cycles(1);
    ASSERT_EQ(gpu().words.size(), 2u);
    EXPECT_EQ(gpu().words[1].source, 0x200000u);
    EXPECT_EQ(gpu().words[1].word, 0x33333333u);
    gpu().words.clear();
    start_upload(0x7FFFFC, 2);
    for (int i = 0; i < 4; ++i) psx_advance_cycles(1);
    ASSERT_EQ(gpu().words.size(), 2u);
    EXPECT_EQ(gpu().words[0].word, 0x44444444u);
    EXPECT_EQ(gpu().words[1].word, 0x22222222u);
}

TEST_F(Dma, BlockUploadStepsBackwards) {
    poke(0x1008, 1);
    poke(0x1004, 2);
    start_upload(0x1008, 2, 0x2);
    for (int i = 0; i < 4; ++i) psx_advance_cycles(1);
    ASSERT_EQ(gpu().words.size(), 2u);
    EXPECT_EQ(gpu().words[1].word, 2u);
    EXPECT_EQ(reg(madr(2)), 0x1000u);
}

TEST_F(Dma, CancelledUploadStopsWithoutFlag) {
    set(kDicr, irq_on(2));
    start_upload(0x1000, 100);
    for (int i = 0; i < 10; ++i) psx_advance_cycles(1);
    set(chcr(2), kFromRam);
    EXPECT_EQ(cycles_until_irq3(300), UINT64_MAX);
    EXPECT_EQ(gpu().words.size(), 10u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

TEST_F(Dma, CdromFromRamIsRefused) {
    set(kDicr, irq_on(3));
    set(madr(3), 0x1000);
    set(bcr(3), 4);
    set(chcr(3), kBusy | kTrigger | kFromRam);
    EXPECT_EQ(reg(chcr(3)), kFromRam);
    EXPECT_FALSE(irq3());
    EXPECT_EQ(reg(kDicr) & 0x7F000000u, 0u);
}

TEST_F(Dma, CdromOfZeroWordsCompletesAtOnce) {
    set(kDicr, irq_on(3));
    cdrom().sector_words = 0;
    start_cdrom(0x1000, 0);
    EXPECT_TRUE(irq3());
    const DmaCdromHistoryRecord* ring = nullptr;
    ASSERT_EQ(dma_debug_get_cdrom_history(&ring), 1u);
    EXPECT_EQ(ring[0].outcome, 1u);
    EXPECT_EQ(ring[0].words, 0u);
}

TEST_F(Dma, CdromMovesNoMoreWordsThanItsCredit) {
    for (uint32_t i = 0; i < 20; ++i) cdrom().data.push_back(0xCD000000u + i);
    set(kDicr, irq_on(3));
    start_cdrom(0x1000, 10);
    dma_advance(3);
    EXPECT_EQ(cdrom().data.size(), 17u);
    EXPECT_EQ(ram(0x1008), 0xCD000002u);
    EXPECT_EQ(reg(madr(3)), 0x100Cu);
    dma_advance(100);  // the rest of the transfer only: 7 words
    EXPECT_EQ(cdrom().data.size(), 10u);
    EXPECT_TRUE(irq3());
    EXPECT_EQ(reg(madr(3)), 0x1028u);
}

TEST_F(Dma, CdromWaitsForTheDriveAndKeepsItsCredit) {
    start_cdrom(0x1000, 4);
    dma_advance(10);  // no data: nothing moves, no credit is gathered
    cdrom().data.assign({1, 2, 3, 4});
    dma_advance(2);
    EXPECT_EQ(cdrom().data.size(), 2u);
}

TEST_F(Dma, CdromTransferCompletesAtTheCycleItsLastWordArrives) {
    for (uint32_t i = 0; i < 6; ++i) cdrom().data.push_back(i);
    set(kDicr, irq_on(3));
    start_cdrom(0x1000, 6);
    EXPECT_EQ(dma_cdrom_transfer_active(), 1);
    EXPECT_EQ(cycles_until_irq3(100), 6u);
    EXPECT_EQ(dma_cdrom_transfer_active(), 0);
}

TEST_F(Dma, CdromBlockCountMultipliesInRequestModeOnly) {
    for (uint32_t i = 0; i < 8; ++i) cdrom().data.push_back(i);
    set(madr(3), 0x1000);
    set(bcr(3), 0x00020002);
    set(chcr(3), kBusy | kTrigger | kRequest);
    dma_advance(100);
    EXPECT_EQ(cdrom().data.size(), 4u);
}

TEST_F(Dma, CdromLogsLoadsOutsideTheExcludedArea) {
    struct Case {
        uint32_t address;
        bool logged;
    };
    const Case cases[] = {{0x1BFFFC, true}, {0x1C0000, false}, {0x1FFFFC, false}, {0x10000, true}};
    cdrom().lba = 1234;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const uint32_t before = cd_dma_log_get_total();
        cdrom().data.assign({7});
        start_cdrom(c.address, 1);
        dma_advance(10);
        ASSERT_EQ(reg(chcr(3)) & kBusy, 0u);
        EXPECT_EQ(cd_dma_log_get_total() - before, c.logged ? 1u : 0u);
        if (c.logged) {
            uint32_t lba = 0, offset = 0, length = 0;
            cd_dma_log_get_entry(before, &lba, &offset, &length);
            EXPECT_EQ(lba, 1234u);
            EXPECT_EQ(offset, c.address);
            EXPECT_EQ(length, 4u);
        }
    }
}

TEST_F(Dma, CdromCancelClosesTheHistoryRecord) {
    cdrom().data.assign({1, 2, 3});
    start_cdrom(0x1000, 8);
    dma_advance(10);
    set(chcr(3), 0);
    const DmaCdromHistoryRecord* ring = nullptr;
    ASSERT_EQ(dma_debug_get_cdrom_history(&ring), 1u);
    EXPECT_EQ(ring[0].outcome, 0u);
    EXPECT_EQ(ring[0].data_words, 3u);
    EXPECT_EQ(ring[0].first_count, 3u);
    EXPECT_EQ(ring[0].first_words[2], 3u);
}

TEST_F(Dma, HostCdromWriteStoresAndLogs) {
    const uint32_t words[3] = {0x11, 0x22, 0x33};
    EXPECT_EQ(dma_host_cdrom_write(0x80020000u, words, 12, 77), 1);
    EXPECT_EQ(ram(0x20008), 0x33u);
    uint32_t lba = 0, offset = 0, length = 0;
    cd_dma_log_get_entry(cd_dma_log_get_total() - 1, &lba, &offset, &length);
    EXPECT_EQ(lba, 77u);
    EXPECT_EQ(offset, 0x20000u);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(reg(chcr(3)), 0u);  // the channel is not involved
}

TEST_F(Dma, HostCdromWriteRefusals) {
    const uint32_t word = 5;
    struct Case {
        uint32_t address;
        const void* data;
        uint32_t length;
        int result;
    };
    const Case cases[] = {
        {0x1002, &word, 4, 0},          // misaligned address
        {0x1000, &word, 3, 0},          // misaligned length
        {0x1000, nullptr, 4, 0},        // no data
        {0x1FFFFC, &word, 8, 0},        // runs past the end of RAM
        {0x1000, nullptr, 0, 1},        // nothing to write, inside RAM
        {0x1FFFFC, &word, 4, 1},
    };
    const uint32_t before = cd_dma_log_get_total();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(dma_host_cdrom_write(c.address, c.data, c.length, 1), c.result);
    }
    EXPECT_EQ(cd_dma_log_get_total() - before, 0u);  // 0x1FFFFC lies in the excluded area
}

TEST_F(Dma, CdLogForgetsOverwrittenEntries) {
    const uint32_t word = 0;
    for (uint32_t i = 0; i < CD_DMA_LOG_CAPACITY + 1; ++i) dma_host_cdrom_write(0x1000, &word, 4, static_cast<int>(i));
    uint32_t lba = 0;
    cd_dma_log_get_entry(0, &lba, nullptr, nullptr);
    EXPECT_EQ(lba, 0xFFFFFFFFu);
    cd_dma_log_get_entry(1, &lba, nullptr, nullptr);
    EXPECT_EQ(lba, 1u);
    cd_dma_log_get_entry(CD_DMA_LOG_CAPACITY + 1, &lba, nullptr, nullptr);
    EXPECT_EQ(lba, 0xFFFFFFFFu);
}

TEST_F(Dma, MdecOutMovesInChunksPaidAt14CyclesPerWord) {
    set(kDicr, irq_on(1));
    set(madr(1), 0x5000);
    set(bcr(1), 10);
    set(chcr(1), kBusy);
    dma_advance(139);
    EXPECT_EQ(mdec().outputs, 0u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    dma_advance(1);
    EXPECT_EQ(mdec().outputs, 10u);
    EXPECT_EQ(ram(0x5024), 0x7009u);
    EXPECT_TRUE(irq3());
}

TEST_F(Dma, MdecInTakesContiguousRunsOfRam) {
    for (uint32_t i = 0; i < 40; ++i) poke(0x6000 + 4 * i, i);
    set(madr(0), 0x6000);
    set(bcr(0), 40);
    set(chcr(0), kBusy | kFromRam);
    dma_advance(31);
    EXPECT_TRUE(mdec().input.empty());
    dma_advance(9);  // 40 cycles of credit: all 40 words at once
    ASSERT_EQ(mdec().input.size(), 40u);
    EXPECT_EQ(mdec().input[39], 39u);
    EXPECT_EQ(reg(madr(0)), 0x60A0u);
    EXPECT_EQ(reg(chcr(0)) & kBusy, 0u);
}

TEST_F(Dma, MdecWrongDirectionCompletesWithoutData) {
    set(kDicr, irq_on(0));
    set(madr(0), 0x6000);
    set(bcr(0), 8);
    set(chcr(0), kBusy);  // channel 0 must read RAM
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    dma_advance(1);
    EXPECT_TRUE(irq3());
    EXPECT_TRUE(mdec().input.empty());
}

TEST_F(Dma, DeliverableQueryCountsOnlyEnabledChannels) {
    set(madr(4), 0x3000);
    set(bcr(4), 2);
    set(chcr(4), kBusy | kFromRam);  // completes in 96 cycles
    EXPECT_EQ(dma_cycles_to_irq(1u << 3), 96u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(1u << 3), 0xFFFFFFFFu);
    set(kDicr, 1u << 20);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(1u << 3), 0xFFFFFFFFu);  // master still off
    set(kDicr, irq_on(4));
    EXPECT_EQ(dma_cycles_to_deliverable_irq(1u << 3), 96u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(~(1u << 3)), 0xFFFFFFFFu);
}

// A completion waiting in any channel's slot, with the other slots empty, is the next internal
// event and is taken when its cycles run out.
TEST_F(Dma, DelayedCompletionInEverySlotIsDueAndTaken) {
    for (uint32_t n = 0; n < 7; ++n) {
        dma_timing_reset();
        g_dma.delayed[n] = DmaDelayedCompletion{1, 4, 40 + n};
        EXPECT_EQ(dma_cycles_to_internal_event(), 40 + n) << "slot " << n;
        dma_advance(39 + n);
        EXPECT_EQ(g_dma.delayed[n].pending, 1u) << "slot " << n;
        EXPECT_EQ(g_dma.delayed[n].cycles_left, 1u) << "slot " << n;
        dma_advance(1);
        EXPECT_EQ(g_dma.delayed[n].pending, 0u) << "slot " << n;
        EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu) << "slot " << n;
    }
}

}  // namespace dma_timing_test
