// Interrupt controller: raising lines, acknowledging, masking and the CAUSE bit 10 mirror.
#include <gtest/gtest.h>

#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/mmio.h"

namespace interrupts_test {

namespace {

class Interrupts : public ::testing::Test {
protected:
    uint32_t cause = 0x12345000u & ~0x400u;
    void SetUp() override {
        interrupts_controller_reset();
        psx_irq_set_cause_ptr(&cause);
    }
    void TearDown() override { psx_irq_set_cause_ptr(nullptr); }
    bool ip2() const { return (cause & 0x400u) != 0; }
};

TEST_F(Interrupts, MaskedLineIsPendingWithoutIp2UntilEnabled) {
    psx_irq_raise(PSX_IRQ_CDROM, 0);
    EXPECT_EQ(i_stat, 0x4u);
    EXPECT_FALSE(ip2());
    interrupt_write_mask_masked(0x4, 0xFFFFFFFFu, 32);
    EXPECT_TRUE(ip2());
    EXPECT_EQ(cause & ~0x400u, 0x12345000u & ~0x400u);  // no other CAUSE bit touched
}

TEST_F(Interrupts, AcknowledgeRules) {
    struct Case {
        uint32_t pending;
        uint32_t value;
        uint32_t expect_stat;
        uint64_t expect_acks;
    };
    const Case cases[] = {
        {0x7FF, 0xFFFFFFFFu, 0x7FF, 0},  // writing ones changes nothing
        {0x7FF, 0xFFFFFFFEu, 0x7FE, 1},  // only line 0, counted
        {0x7FE, 0xFFFFFFFEu, 0x7FE, 0},  // line 0 was not pending: not counted
        {0x7FF, 0x00000000u, 0x000, 1},
    };
    for (const Case& c : cases) {
        i_stat = c.pending;
        g_vblank_ack_count = 0;
        interrupt_write_stat_masked(c.value, 0xFFFFFFFFu);
        EXPECT_EQ(i_stat, c.expect_stat) << std::hex << c.value;
        EXPECT_EQ(g_vblank_ack_count, c.expect_acks) << std::hex << c.value;
    }
}

TEST_F(Interrupts, ByteAcknowledgeOfTheSecondLaneClearsLines8To10Only) {
    i_stat = 0x7FF;
    i_mask = 0x7FF;
    mmio_write8(0x1F801071, 0x00);
    EXPECT_EQ(i_stat, 0x0FFu);
    EXPECT_TRUE(ip2());
}

TEST_F(Interrupts, AcknowledgeClearsIp2) {
    interrupt_write_mask_masked(0x1, 0xFFFFFFFFu, 32);
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    EXPECT_TRUE(ip2());
    mmio_write32(0x1F801070, ~1u);
    EXPECT_FALSE(ip2());
    EXPECT_EQ(g_vblank_ack_count, 1u);
}

TEST_F(Interrupts, MaskIsKeptTo11Bits) {
    mmio_write32(0x1F801074, 0xFFFFFFFFu);
    EXPECT_EQ(i_mask, 0x7FFu);
    mmio_write16(0x1F801076, 0xFFFF);  // the upper lane holds no lines
    EXPECT_EQ(i_mask, 0x7FFu);
    mmio_write8(0x1F801075, 0x00);
    EXPECT_EQ(i_mask, 0x0FFu);
}

TEST_F(Interrupts, WithoutACauseWordEverythingStillWorks) {
    psx_irq_set_cause_ptr(nullptr);
    psx_irq_raise(PSX_IRQ_TIMER1, 1);
    interrupt_write_mask_masked(0x20, 0xFFFFFFFFu, 32);
    interrupt_write_stat_masked(0, 0xFFFFFFFFu);
    EXPECT_EQ(i_stat, 0u);
}

TEST_F(Interrupts, RegisteringACauseWordRefreshesItAtOnce) {
    uint32_t other = 0;
    i_stat = 0x8;
    i_mask = 0x8;
    psx_irq_set_cause_ptr(&other);
    EXPECT_EQ(other, 0x400u);
}

std::vector<std::pair<uint32_t, uint32_t>> g_handoffs;
void handoff(uint32_t old_mask, uint32_t new_mask) { g_handoffs.push_back({old_mask, new_mask}); }

TEST_F(Interrupts, MaskWritesAreTracedAndHandedToTheSerialPort) {
    g_handoffs.clear();
    static const PsxSioHooks sio = {nullptr, nullptr, nullptr, nullptr, nullptr, handoff, nullptr, nullptr, nullptr,
                                    nullptr, nullptr};
    psx_devices_register_sio(&sio);
    interrupt_write_mask_masked(0x80, 0xFFFFFFFFu, 32);
    interrupt_write_mask_masked(0x00, 0xFFu, 8);
    ASSERT_EQ(g_handoffs.size(), 2u);
    EXPECT_EQ(g_handoffs[1], std::make_pair(0x80u, 0x00u));
    int next = -1;
    int total = -1;
    const PsxImaskTraceEntry* ring = memory_get_imask_trace(&next, &total);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(ring[0].bit7_set, 1);
    EXPECT_EQ(ring[1].bit7_clear, 1);
    EXPECT_EQ(ring[1].width, 8);
    EXPECT_EQ(memory_get_imask_bit7_set_count(), 1u);
    EXPECT_EQ(memory_get_imask_bit7_clear_count(), 1u);
}

uint32_t g_ticks = 0;
void count_tick(uint32_t n) {
    EXPECT_EQ(n, 0u);
    ++g_ticks;
}

TEST_F(Interrupts, StatReadTicksTheSerialPortOutsideRenderPasses) {
    g_ticks = 0;
    static const PsxSioHooks sio = {nullptr, nullptr, nullptr, nullptr, count_tick, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr};
    psx_devices_register_sio(&sio);
    i_stat = 0x81;
    EXPECT_EQ(mmio_read32(0x1F801070), 0x81u);
    EXPECT_EQ(mmio_read8(0x1F801073), 0u);
    EXPECT_EQ(g_ticks, 2u);
    g_psx_render_pass_active = 1;
    EXPECT_EQ(interrupt_read_stat(), 0x81u);
    EXPECT_EQ(g_ticks, 2u);
    g_psx_render_pass_active = 0;
}

uint32_t cd_poll_masked(uint32_t mask) { return (mask & 4u) != 0 ? 300u : 0xFFFFFFFFu; }

TEST_F(Interrupts, NextEventEstimateFollowsTheMask) {
    static const PsxCdromHooks cd = {nullptr, nullptr, cd_poll_masked, nullptr, nullptr, nullptr, nullptr};
    psx_devices_register_cdrom(&cd);
    i_mask = 0;
    EXPECT_EQ(cycles_to_next_event(), 0xFFFFFFFFu);
    i_mask = 0x1;
    EXPECT_EQ(cycles_to_next_event(), 564480u);
    i_mask = 0x5;
    EXPECT_EQ(cycles_to_next_event(), 300u);
}

}  // namespace

}  // namespace interrupts_test
