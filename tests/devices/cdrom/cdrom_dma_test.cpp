// DMA channel 3's side of the drive: word readiness, plain and padded word reads, the transfer
// length of a sector, and a transfer that spans two sectors while an interrupt is pending.
#include "cdrom_fixture.h"

namespace cdrom_dma_test {

namespace {

using namespace cdtest;

class CdromDma : public Drive {
protected:
    void SetUp() override {
        boot_standard();
        ask(0x02, {0x00, 0x02, 0x16});
        ask(0x0E, {0x80});
        ask(0x06);
    }
    static void request(uint8_t value) {
        index(0);
        cdrom_write(kPort3, value);
    }
};

uint32_t le_word(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(CdromDma, NoWordIsReadyWithoutTheWantDataBit) {
    ASSERT_EQ(wait_raise().kind, 1);
    EXPECT_EQ(cdrom_dma_ready(), 0);
    EXPECT_EQ(cdrom_dma_read(), 0u);
    request(0x80);
    EXPECT_EQ(cdrom_dma_ready(), 1);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 512u);
    EXPECT_EQ(cdrom_dma_read(), le_word(iso_sector(16), 0));
    request(0x00);
    EXPECT_EQ(cdrom_dma_ready(), 0) << "clearing the bit empties the FIFO";
}

TEST_F(CdromDma, APartialLastWordIsOnlyGivenByThePaddedRead) {
    ASSERT_EQ(wait_raise().kind, 1);
    request(0x80);
    const Bytes sector = iso_sector(16);
    cdrom_read(kPort2);
    cdrom_read(kPort2);  // 2,046 bytes left
    for (size_t w = 0; w < 511; ++w) {
        ASSERT_EQ(cdrom_dma_ready(), 1) << w;
        ASSERT_EQ(cdrom_dma_read(), le_word(sector, 2 + 4 * w)) << w;
    }
    EXPECT_EQ(cdrom_dma_ready(), 0);
    EXPECT_EQ(cdrom_dma_read(), 0u) << "nothing consumed";
    EXPECT_EQ(cdrom_dma_read_padded(), uint32_t(sector[2046]) | uint32_t(sector[2047]) << 8);
    EXPECT_EQ(cdrom_dma_read_padded(), 0u);
}

TEST_F(CdromDma, ATransferSpanningTwoSectorsIsRefilledWhileTheInterruptWaits) {
    ASSERT_EQ(wait_raise().kind, 1);
    request(0x80);
    psx_write_word(0x1F8010B0u, 0x00100000u);
    psx_write_word(0x1F8010B4u, 0x00010400u);  // 1,024 words: two sectors
    psx_write_word(0x1F8010B8u, 0x11000000u);
    run(2000);
    EXPECT_NE(dma_cdrom_transfer_active(), 0) << "waiting for the second sector";
    const uint64_t timing = cdrom_timing_total();
    run(225792);  // the second sector arrives with INT1 still unacknowledged
    EXPECT_EQ(dma_cdrom_transfer_active(), 0);
    EXPECT_EQ(flags(), 1);
    CdromTimingRecord r;
    ASSERT_EQ(cdrom_timing_record(timing, &r), 1);
    EXPECT_EQ(r.flags & 0x07, 0x03) << "delivered and refilled by DMA, not held";
    for (uint32_t s = 0; s < 2; ++s) {
        const Bytes want = iso_sector(16 + s);
        for (uint32_t i = 0; i < 2048; i += 4) {
            ASSERT_EQ(psx_read_word(0x80100000u + s * 2048 + i), le_word(want, i)) << s << " " << i;
        }
    }
}

}  // namespace

}  // namespace cdrom_dma_test
