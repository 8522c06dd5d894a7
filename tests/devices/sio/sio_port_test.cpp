// Serial port registers and transfer timing on a fake clock: byte time, ACK delay, interrupt 7,
// the one-byte queue, acknowledge, reset, and the reference-model switches.
#include "sio_fixture.h"

#include "devices/sio/sio_diag.h"
#include "support/scratch_dir.h"

namespace sio_port_test {

namespace {

using namespace siotest;

class SioPort : public SioTest {};

TEST_F(SioPort, AnswerArrivesAfterOneByteTimeAndTheAckInterruptAfterTheAckDelay) {
    ctrl(kSelect);
    sio_write(DATA, 0x01);
    EXPECT_EQ(sio_peek_stat() & 0x7u, 0u) << "TX ready and finished drop while the byte shifts";
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), kByteCycles);
    sio_advance(kByteCycles - 1);
    EXPECT_EQ(sio_peek_stat() & SIO_STAT_RX_READY, 0u);
    sio_advance(1);
    EXPECT_EQ(sio_peek_stat() & 0x7u, 0x7u);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), kAckCycles);
    sio_advance(kAckCycles - 1);
    EXPECT_EQ(i_stat & 0x80u, 0u);
    sio_advance(1);
    EXPECT_EQ(i_stat & 0x80u, 0x80u);
    // The ACK level reads set twice, then clear.
    EXPECT_TRUE(sio_read(STAT) & 0x80u);
    EXPECT_TRUE(sio_read(STAT) & 0x200u);
    EXPECT_FALSE(sio_read(STAT) & 0x80u);
    EXPECT_EQ(g_sio_timing_active, 0);
}

struct IrqEnableCase {
    const char* name;
    bool at_tx;
    bool at_ack;
    bool raised;
};

TEST_F(SioPort, AckInterruptFollowsTheEnableLatchedAtTxOrSetAtTheAck) {
    const IrqEnableCase cases[] = {
        {"latched at TX", true, false, true},
        {"set when the ACK asserts", false, true, true},
        {"never set", false, false, false},
    };
    for (const IrqEnableCase& c : cases) {
        SCOPED_TRACE(c.name);
        sio_init();
        sio_connect_pad(0);
        i_stat = 0;
        ctrl(c.at_tx ? 0x1003 : 0x0003);
        sio_write(DATA, 0x01);
        sio_advance(kByteCycles);
        ctrl(c.at_ack ? 0x1003 : 0x0003);
        sio_advance(kAckCycles);
        EXPECT_EQ((i_stat & 0x80u) != 0, c.raised);
        EXPECT_EQ((sio_peek_stat() & 0x200u) != 0, c.raised);
        EXPECT_TRUE(sio_peek_stat() & 0x80u) << "the ACK level shows either way";
    }
}

TEST_F(SioPort, SecondByteIsQueuedAndAThirdIsDropped) {
    ctrl(kSelect);
    sio_write(DATA, 0x01);
    sio_write(DATA, 0x42);
    sio_write(DATA, 0x00);
    EXPECT_EQ(g_sio_counters.queued, 1u);
    EXPECT_EQ(g_sio_counters.dropped, 1u);
    sio_advance(kByteCycles);
    EXPECT_EQ(sio_get_seq(), 1u);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
    sio_advance(kByteCycles - 1);
    EXPECT_EQ(sio_get_seq(), 1u);
    sio_advance(1);
    EXPECT_EQ(sio_get_seq(), 2u);
    EXPECT_EQ(sio_peek_rx_data(), 0x41) << "the queued command byte reached the pad";
    sio_advance(10000);
    EXPECT_EQ(sio_get_seq(), 2u) << "the dropped byte never shifts";
}

TEST_F(SioPort, AcknowledgeClearsTheInterruptAndTheAckLevel) {
    ctrl(kSelect);
    sio_write(DATA, 0x01);
    sio_advance(kByteCycles + kAckCycles);
    ASSERT_EQ(sio_peek_stat() & 0x280u, 0x280u);
    ASSERT_EQ(sio_peek_ack_visible_reads(), 2);
    ctrl(kSelect | SIO_CTRL_ACKNOWLEDGE);
    EXPECT_EQ(sio_peek_stat() & 0x280u, 0u);
    EXPECT_EQ(sio_peek_ack_visible_reads(), 0);
}

TEST_F(SioPort, IrqEventsAreHiddenFromAMaskWithoutLineSeven) {
    ctrl(kSelect);
    sio_write(DATA, 0x01);
    EXPECT_EQ(sio_cycles_to_irq(0x7Fu), 0xFFFFFFFFu);
    sio_advance(kByteCycles);
    ASSERT_TRUE(g_sio.ack_pending);
    EXPECT_EQ(sio_cycles_to_irq(0x7Fu), 0xFFFFFFFFu);
    EXPECT_EQ(sio_cycles_to_irq(0x80u), kAckCycles);
}

TEST_F(SioPort, WritesWithTransmitDisabledAreGated) {
    ctrl(0x0002);
    sio_write(DATA, 0x01);
    EXPECT_EQ(sio_get_tx_gated(), 1u);
    EXPECT_EQ(g_sio_timing_active, 0);
    sio_advance(5000);
    EXPECT_EQ(sio_get_seq(), 0u);
}

TEST_F(SioPort, ResetBitReturnsThePortToIdle) {
    ctrl(kSelect);
    sio_write(DATA, 0x01);
    sio_write(DATA, 0x42);
    ctrl(kSelect | SIO_CTRL_RESET);
    EXPECT_EQ(sio_peek_stat(), 0x0005);
    EXPECT_EQ(g_sio_timing_active, 0);
    sio_advance(5000);
    EXPECT_EQ(sio_get_seq(), 0u);
}

TEST_F(SioPort, DroppingTransmitEnableCancelsTheByteInFlight) {
    ctrl(kSelect);
    sio_write(DATA, 0x01);
    ctrl(0x1002);
    EXPECT_EQ(sio_peek_stat() & 0x5u, 0x5u);
    sio_advance(5000);
    EXPECT_EQ(sio_get_seq(), 0u);
}

TEST_F(SioPort, RegistersStoreAndUnknownOffsetsReadZero) {
    sio_write(MODE, 0x000D);
    sio_write(BAUD, 0x0088);
    sio_write(0x1F80105A, 0xFFFF);
    EXPECT_EQ(sio_read(MODE), 0x000Du);
    EXPECT_EQ(sio_read(BAUD), 0x0088u);
    EXPECT_EQ(sio_read(0x1F80105A), 0xFFAFu);
    EXPECT_EQ(sio_read(0x1F80104C), 0u);
    EXPECT_EQ(sio_read(STAT), 0x0005u);
}

TEST_F(SioPort, CardModelAcksAfter256CyclesAsAPulse) {
    testsupport::ScratchDir dir("sio-card-model");
    testsupport::ScopedEnv model("PSX_INPUT_ROUTE_CARD_MODEL", "nymashock-2.8");
    sio_init();
    memcard_init(dir.path().c_str());
    ctrl(kSelect);
    sio_write(DATA, 0x81);
    sio_advance(kByteCycles);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 256u);
    sio_advance(255);
    EXPECT_FALSE(sio_peek_stat() & 0x80u);
    sio_advance(1);
    EXPECT_TRUE(sio_peek_stat() & 0x80u);
    EXPECT_TRUE(i_stat & 0x80u);
    EXPECT_EQ(g_sio_timing_active, 1) << "the pulse is timed";
    sio_advance(31);
    EXPECT_TRUE(sio_peek_stat() & 0x80u);
    sio_advance(1);
    EXPECT_FALSE(sio_peek_stat() & 0x80u) << "the pulse ends by itself";
    EXPECT_EQ(g_sio_timing_active, 0);
}

TEST_F(SioPort, ImmediateModeExchangesPadBytesAtTheWrite) {
    testsupport::ScopedEnv sync("PSX_SIO_PAD_SYNC_RX", "1");
    sio_init();
    sio_connect_pad(0);
    ctrl(kSelect);
    sio_write(DATA, 0x01);
    EXPECT_EQ(sio_get_seq(), 1u);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
    EXPECT_EQ(sio_peek_stat() & 0x85u, 0u) << "TX bits stay clear until the next byte";
    sio_advance(1257);
    EXPECT_FALSE(i_stat & 0x80u);
    sio_advance(1);
    EXPECT_TRUE(i_stat & 0x80u);
    EXPECT_TRUE(sio_peek_stat() & 0x80u);
}

struct BadSwitch {
    const char* name;
    const char* value;
    const char* message;
};

TEST(SioPortDeathTest, UnsupportedModelSwitchesStopWithTheirMessage) {
    GTEST_FLAG_SET(death_test_style, "fast");  // a forked child: no second working folder
    const BadSwitch cases[] = {
        {"PSX_INPUT_ROUTE_PAD_COMMAND_MODEL", "pin-g", "Unsupported pad command model: pin-g"},
        {"PSX_INPUT_ROUTE_CARD_MODEL", "nymashock-9", "Unsupported input route card model: nymashock-9"},
        {"PSX_INPUT_ROUTE_PAD_ACK_MODEL", "x", "Unsupported input route pad ACK model: x"},
    };
    for (const BadSwitch& c : cases) {
        testsupport::ScopedEnv env(c.name, c.value);
        EXPECT_DEATH(sio_init(), c.message);
    }
    testsupport::ScopedEnv ack("PSX_INPUT_ROUTE_PAD_ACK_MODEL", "octoshock-2.2.2-digital");
    testsupport::ScopedEnv sync("PSX_SIO_PAD_SYNC_RX", "1");
    EXPECT_DEATH(sio_init(), "Source pad ACK timing requires cycle-paced RX");
}

TEST_F(SioPort, UnrecognisedModeModelIsIgnored) {
    testsupport::ScopedEnv env("PSX_INPUT_ROUTE_MODE_MODEL", "something-else");
    sio_init();
    EXPECT_EQ(g_sio_models.mode_model, 0);
}

}  // namespace

}  // namespace sio_port_test
