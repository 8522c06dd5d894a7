// SPU registers: what writes do and reads return, the transfer cursor with the FIFO and DMA at the
// end of sound RAM, key on and off, and the IRQ address test.
#include "spu_fixture.h"

namespace spu_registers_test {

namespace {

using namespace sputest;

bool spu_irq_pending() { return (i_stat & (1u << PSX_IRQ_SPU)) != 0; }
void spu_irq_ack() { interrupt_write_stat_masked(~(1u << PSX_IRQ_SPU), 0xFFFFFFFFu); }

uint64_t events_of_kind(uint8_t kind) {
    std::vector<SpuEvent> ev(1024);
    ev.resize(spu_event_get(ev.data(), uint32_t(ev.size())));
    uint64_t n = 0;
    for (const SpuEvent& e : ev) n += e.kind == kind;
    return n;
}

struct RegCase {
    const char* name;
    uint32_t offset;
    uint16_t written;
    uint16_t read_back;
};

class SpuRegisters : public Spu, public ::testing::WithParamInterface<RegCase> {};

TEST_P(SpuRegisters, ReadsBackWhatTheRegisterShows) {
    const RegCase& c = GetParam();
    reg_write(c.offset, c.written);
    EXPECT_EQ(reg_read(c.offset), c.read_back) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpuRegisters,
    ::testing::Values(RegCase{"fixed volume is stored", 0x010, 0x1234, 0x1234},
                      RegCase{"sweep volume reads its level (0 after reset)", 0x012, 0x8040, 0x0000},
                      RegCase{"pitch", 0x024, 0x1000, 0x1000},
                      RegCase{"start address", 0x036, 0xBEEF, 0xBEEF},
                      RegCase{"adsr low", 0x048, 0x80FF, 0x80FF},
                      RegCase{"adsr high", 0x05A, 0x1234, 0x1234},
                      RegCase{"envelope level reads env, not the write", 0x06C, 0x7FFF, 0x0000},
                      RegCase{"repeat address", 0x07E, 0x0101, 0x0101},
                      RegCase{"main volume fixed", 0x180, 0x3FFF, 0x3FFF},
                      RegCase{"main volume sweep reads its level", 0x182, 0xC07F, 0x0000},
                      RegCase{"key on reads the write", 0x188, 0x0000, 0x0000},
                      RegCase{"end flags ignore writes", 0x19C, 0xFFFF, 0x0000},
                      RegCase{"reverb base", 0x1A2, 0xE000, 0xE000},
                      RegCase{"transfer address", 0x1A6, 0x0200, 0x0200},
                      RegCase{"status composes from the stored image", 0x1AE, 0xFFFF, 0x00BF},
                      RegCase{"cd volume", 0x1B0, 0x7FFF, 0x7FFF},
                      RegCase{"current main volume is register x 2", 0x1B8, 0x0000, 0x0000},
                      RegCase{"reverb config", 0x1C4, 0x7000, 0x7000},
                      RegCase{"writes past 0x1DFF do nothing", 0x200, 0x1234, 0x0000},
                      RegCase{"0x1E60 and up read 0", 0x260, 0x1234, 0x0000},
                      RegCase{"0x1FFE reads 0", 0x3FE, 0x1234, 0x0000}));

TEST_F(Spu, CurrentVolumesShowFixedVolumesDoubledAndSweepLevels) {
    voice_write(5, 0x0, 0x2000);
    voice_write(5, 0x2, 0x7FFF);
    EXPECT_EQ(reg_read(0x200 + 4 * 5), 0x4000);
    EXPECT_EQ(reg_read(0x202 + 4 * 5), 0xFFFE);
    reg_write(0x180, 0x1000);
    EXPECT_EQ(reg_read(0x1B8), 0x2000);
    // A sweep keeps the level the fixed volume left until it steps.
    voice_write(5, 0x0, 0x8000 | 0x7F);  // increase, rate 127: never steps
    EXPECT_EQ(reg_read(0x200 + 4 * 5), 0x4000);
    EXPECT_EQ(reg_read(0x000 + 16 * 5), 0x4000) << "the volume register reads the sweep level";
}

TEST_F(Spu, FifoWritesFillTheLastUnitThenWrapToZero) {
    reg_write(0x1A6, 0xFFFF);
    for (uint16_t i = 0; i < 5; ++i) reg_write(0x1A8, 0x1110 * (i + 1));
    const uint8_t* ram = spu_get_ram();
    EXPECT_EQ(ram[0x7FFF8], 0x10);
    EXPECT_EQ(ram[0x7FFF9], 0x11);
    EXPECT_EQ(ram[0x7FFFE], 0x40);
    EXPECT_EQ(ram[0x7FFFF], 0x44);
    EXPECT_EQ(ram[0x00000], 0x50);
    EXPECT_EQ(ram[0x00001], 0x55);
}

TEST_F(Spu, DmaWordPastTheEndIsSkippedButTheCursorWraps) {
    reg_write(0x1A6, 0xFFFF);  // 0x7FFF8
    spu_dma_write(0x44332211);
    reg_write(0x1A8, 0xAABB);  // cursor now 0x7FFFC..D, then 0x7FFFE
    spu_dma_write(0xDEADBEEF);  // 0x7FFFE: its last byte would pass the end
    const uint8_t* ram = spu_get_ram();
    EXPECT_EQ(ram[0x7FFF8], 0x11);
    EXPECT_EQ(ram[0x7FFFB], 0x44);
    EXPECT_EQ(ram[0x7FFFE], 0x00);
    EXPECT_EQ(ram[0x7FFFF], 0x00);
    EXPECT_EQ(ram[0x00000], 0x00);
    EXPECT_EQ(g_spu.xfer_addr, 0x00002u);

    // Reads: the skipped word reads 0, the next one comes from the start of RAM.
    spu_get_ram()[2] = 0x78;
    spu_get_ram()[5] = 0x12;
    reg_write(0x1A6, 0xFFFF);
    EXPECT_EQ(spu_dma_read(), 0x44332211u);
    EXPECT_EQ(spu_dma_read(), 0x0000AABBu);
    g_spu.xfer_addr = 0x7FFFE;
    EXPECT_EQ(spu_dma_read(), 0u);
    EXPECT_EQ(spu_dma_read(), 0x12000078u) << "bytes 2..5";
    EXPECT_EQ(spu_dma_ready(), 1);
}

TEST_F(Spu, IrqAddressTestRaisesOnceUntilAcknowledged) {
    reg_write(0x1AA, 0xC040);
    reg_write(0x1A4, 0x0200);
    reg_write(0x1A6, 0x0200);  // the write of the transfer address itself matches
    EXPECT_TRUE(spu_irq_pending());
    EXPECT_EQ(reg_read(0x1AE) & 0x40, 0x40);
    spu_irq_ack();
    reg_write(0x1A6, 0x0200);
    spu_dma_write(0);
    EXPECT_FALSE(spu_irq_pending()) << "latched until the guest writes control with bit 6 clear";
    reg_write(0x1AA, 0x8000);
    EXPECT_EQ(reg_read(0x1AE) & 0x40, 0);
    reg_write(0x1A6, 0x01FF);
    reg_write(0x1AA, 0xC040);  // tests the cursor: unit 0x1FF
    EXPECT_FALSE(spu_irq_pending());
    spu_dma_write(0);
    spu_dma_write(0);
    EXPECT_FALSE(spu_irq_pending()) << "two words stay inside unit 0x1FF";
    spu_dma_write(0);
    EXPECT_TRUE(spu_irq_pending()) << "the third word touches unit 0x200";
    EXPECT_EQ(events_of_kind(5), 2u);
}

TEST_F(Spu, IrqNeedsBothEnableBitsAndAcknowledgeWorksWhileDisabled) {
    reg_write(0x1A4, 0x0010);
    for (uint16_t ctrl : {uint16_t(0x8000), uint16_t(0x4040), uint16_t(0x0040)}) {
        reg_write(0x1AA, ctrl);
        reg_write(0x1A6, 0x0010);
        reg_write(0x1A8, 0);
        EXPECT_FALSE(spu_irq_pending()) << std::hex << ctrl;
    }
    reg_write(0x1AA, 0xC040);
    reg_write(0x1A8, 0);
    reg_write(0x1A6, 0x0010);
    EXPECT_TRUE(spu_irq_pending());
    reg_write(0x1AA, 0x0000);  // bit 15 clear, bit 6 clear: still an acknowledge
    EXPECT_EQ(g_spu.irq_flag, 0);
}

TEST_F(Spu, FifoWriteMatchesTheUnitItTouches) {
    reg_write(0x1A4, 0x0021);
    reg_write(0x1A6, 0x0020);  // bytes 0x100.. unit 0x20
    reg_write(0x1AA, 0xC040);
    for (int i = 0; i < 4; ++i) reg_write(0x1A8, 0);
    EXPECT_FALSE(spu_irq_pending());
    reg_write(0x1A8, 0);  // byte 0x108: unit 0x21
    EXPECT_TRUE(spu_irq_pending());
}

TEST_F(Spu, KeyOnLoadsTheVoiceAndKeyOffReleasesOnlyActiveVoices) {
    voice_write(17, 0x6, 0x0201);  // bit 0 of the start address is ignored
    voice_write(17, 0xE, 0x0303);
    g_spu.endx = 1u << 17;
    reg_write(0x18A, 0x0002);  // voice 17
    const SpuVoice& v = g_spu.voices[17];
    EXPECT_EQ(v.active, 1);
    EXPECT_EQ(v.cur_addr, 0x1000u);
    EXPECT_EQ(v.repeat_addr, 0x1810u);
    EXPECT_EQ(v.sample_idx, 28);
    EXPECT_EQ(v.env_phase, SPU_PHASE_ATTACK);
    EXPECT_EQ(g_spu.endx, 0u);
    EXPECT_EQ(g_spu.key_on_count, 1);
    EXPECT_EQ(reg_read(0x18A), 0x0002);

    const uint64_t before = spu_event_total();
    reg_write(0x18C, 0x0001);  // voice 0 was never keyed on
    EXPECT_EQ(spu_event_total(), before);
    EXPECT_EQ(g_spu.voices[0].env_phase, SPU_PHASE_ATTACK);
    reg_write(0x18E, 0x0002);
    EXPECT_EQ(v.env_phase, SPU_PHASE_RELEASE);
    EXPECT_EQ(events_of_kind(2), 1u);

    SpuEvent e[2];
    ASSERT_EQ(spu_event_get(e, 2), 2u);
    EXPECT_EQ(e[0].kind, 1);
    EXPECT_EQ(e[0].v, 17);
    EXPECT_EQ(e[0].addr, 0x1000u);
    EXPECT_EQ(e[1].kind, 2);
}

TEST_F(Spu, StatusShowsAControlChangeOnlyAfterTheNextBlockStarts) {
    reg_write(0x1AA, 0x8025);
    EXPECT_EQ(reg_read(0x1AE) & 0x3F, 0);
    psx_cycle_count += SPU_CYCLES_PER_FRAME;
    EXPECT_EQ(reg_read(0x1AE) & 0xBF, 0x25 | 0x80) << "bits 0-5, bit 7 mirrors bit 5";
}

TEST_F(Spu, StatusBit11FollowsTheCaptureHalf) {
    reg_write(0x1AA, 0x8000);
    play(255);
    EXPECT_EQ(reg_read(0x1AE) & 0x800, 0);
    play(1);
    EXPECT_EQ(reg_read(0x1AE) & 0x800, 0x800) << "capture position 0x200";
}

TEST_F(Spu, ResetClearsRamRegistersAndVoicesButKeepsOverflowDrops) {
    reg_write(0x1A6, 0x0010);
    reg_write(0x1A8, 0x5555);
    voice_write(2, 0x4, 0x1000);
    reg_write(0x188, 0x0004);
    spu_init();
    EXPECT_EQ(spu_get_ram()[0x80], 0);
    EXPECT_EQ(reg_read(0x024), 0);
    EXPECT_EQ(g_spu.voices[2].active, 0);
    EXPECT_EQ(spu_event_total(), 0u);
    EXPECT_EQ(g_spu.last_cycle, psx_cycle_count);
}

}  // namespace

}  // namespace spu_registers_test
