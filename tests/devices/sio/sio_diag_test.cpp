// Serial-port diagnostics: the byte trace wraps at its capacity, interrupts are recorded with the
// acknowledged byte, and the counters follow the port.
#include "sio_fixture.h"

#include "devices/sio/sio_diag.h"

namespace sio_diag_test {

namespace {

using namespace siotest;

class SioDiag : public SioTest {};

TEST_F(SioDiag, ByteTraceWrapsAtItsCapacity) {
    ctrl(kSelect);
    for (uint32_t i = 0; i < SIO_TRACE_CAPACITY + 1; ++i) {
        sio_write(DATA, 0x55);
        sio_advance(kByteCycles);
    }
    uint32_t index = 0;
    const SioTraceRecord* ring = nullptr;
    EXPECT_EQ(sio_get_trace(&ring, &index), SIO_TRACE_CAPACITY + 1u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(ring[0].seq, SIO_TRACE_CAPACITY) << "the newest byte took slot 0 again";
    EXPECT_EQ(ring[0].tx, 0x55);
    EXPECT_EQ(ring[0].rx, 0xFF);
    EXPECT_EQ(ring[0].ctrl, kSelect);
    ctrl(0);
}

TEST_F(SioDiag, InterruptRecordNamesTheAcknowledgedPadByte) {
    transfer({0x01, 0x42});
    uint32_t index = 0;
    const SioIrqRecord* ring = nullptr;
    EXPECT_EQ(sio_get_irq_ring(&ring, &index), 2u);
    ASSERT_EQ(index, 2u);
    EXPECT_EQ(ring[1].irq_count_before, 1u);
    EXPECT_EQ(ring[1].seq, 1u) << "the second byte";
    EXPECT_EQ(ring[1].ack_kind, 2);
    EXPECT_EQ(ring[1].ack_delay, 170);
    EXPECT_EQ(ring[1].istat_after & 0x80u, 0x80u);
    EXPECT_EQ(g_sio_counters.paced_irqs, 2u);
}

TEST_F(SioDiag, CountersAndPaceState) {
    ctrl(0x0002);
    sio_write(DATA, 0x01);
    ctrl(kSelect);
    sio_write(DATA, 0x01);
    sio_write(DATA, 0x42);
    sio_write(DATA, 0x00);
    int64_t pace[16];
    sio_get_pace_state(pace);
    EXPECT_EQ(pace[0], 1);
    EXPECT_EQ(pace[1], 64);
    EXPECT_EQ(pace[2], 1) << "shifting";
    EXPECT_EQ(pace[3], int64_t(kByteCycles));
    EXPECT_EQ(pace[4], 1) << "queued";
    EXPECT_EQ(pace[7], 2) << "selection of the pad";
    EXPECT_EQ(pace[9], 1);
    EXPECT_EQ(pace[10], 1) << "dropped";
    EXPECT_EQ(sio_get_tx_writes(), 4u);
    EXPECT_EQ(sio_get_tx_gated(), 1u);
    EXPECT_EQ(sio_get_last_ctrl_on_tx(), kSelect);
    sio_advance(2 * kByteCycles);
    sio_get_pace_state(pace);
    EXPECT_EQ(pace[12], 1) << "promoted from the queue";
    EXPECT_EQ(sio_get_advance_called(), 1u);
    EXPECT_EQ(sio_get_advance_with_work(), 1u);
    sio_advance(10000);
    sio_advance(10);
    EXPECT_EQ(sio_get_advance_called(), 3u);
    EXPECT_EQ(sio_get_advance_with_work(), 2u) << "an idle port only counts";
    ctrl(0);
}

TEST_F(SioDiag, ProbeOfACardReadArmsTheHandOffRecording) {
    EXPECT_EQ(sio_card_handoff_armed(), 0);
    ctrl(kSelect);
    sio_write(DATA, 0x81);
    EXPECT_EQ(sio_card_handoff_armed(), 1);
    sio_card_handoff_on_imask(0x00, 0x80);
    uint32_t index = 0, total = 0;
    const SioCardHandoffRecord* ring = sio_get_card_handoff(&index, &total);
    ASSERT_EQ(total, 2u);
    EXPECT_EQ(ring[0].kind, 4);
    EXPECT_EQ(ring[0].byte, 0x81);
    EXPECT_EQ(ring[1].kind, 2);
    EXPECT_EQ(sio_card_handoff_cap(), 256u);
    ctrl(0);
}

}  // namespace

}  // namespace sio_diag_test
