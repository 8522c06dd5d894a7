// A guest program drives the drive like a polling BIOS driver (Init, Setmode, Setloc, ReadN,
// Pause), reading sectors through the data FIFO and through DMA channel 3; run by the interpreter
// on the real clock, interrupt controller and DMA.
#include "cdrom_fixture.h"

#include "guest/cdread.h"
#include "guest/guest.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/irq_context.h"
#include "runtime/pst_writer.h"
#include "support/scratch_dir.h"
#include "support/machine/guest_machine.h"

namespace cdrom_guest_test {

namespace {

using namespace cdtest;
using testsupport::guest_word;

Bytes guest_bytes(uint32_t address, uint32_t count) {
    Bytes out(count);
    for (uint32_t i = 0; i < count; ++i) out[i] = uint8_t(psx_read_byte(address + i));
    return out;
}

class CdromGuest : public Drive {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        boot_standard();
        testsupport::install_guest_cpu(cpu);
    }

    // Runs the sector-reading program to its halt: every step passes and each sector reaches its DMA
    // buffer, one transfer a sector.
    void run_cdread() {
        const testsupport::GuestProgram program = testsupport::load_guest_program("cdread");
        const uint64_t dma_reads = dma_debug_get_cdrom_history(nullptr);
        ASSERT_NO_FATAL_FAILURE(testsupport::run_guest_to_halt(cpu, program, 2000000));
        EXPECT_EQ(guest_word(GUEST_RESULT_ADDR), 0u) << "the step that failed";
        for (uint32_t s = 0; s < CDREAD_SECTORS; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(guest_bytes(CDREAD_DMA_ADDR + s * 2048, 2048), iso_sector(CDREAD_FIRST_LBA + s));
        }
        EXPECT_EQ(dma_debug_get_cdrom_history(nullptr) - dma_reads, CDREAD_SECTORS) << "one DMA transfer per sector";
    }

    CPUState cpu;
};

TEST_F(CdromGuest, ReadsSectorsThroughTheFifoAndDmaLikeABiosDriver) {
    ASSERT_NO_FATAL_FAILURE(run_cdread());
    for (uint32_t s = 0; s < CDREAD_SECTORS; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(guest_bytes(CDREAD_FIFO_ADDR + s * 2048, 2048), iso_sector(CDREAD_FIRST_LBA + s));
    }
    // Init, Init done, Setmode; then per pass Setloc, ReadN, four sectors, Pause, Pause done.
    const Bytes log = guest_bytes(CDREAD_LOG_ADDR, 19);
    EXPECT_EQ(guest_word(CDREAD_LOG_ADDR + CDREAD_LOG_MAX), 19u);
    EXPECT_EQ(log[0], 0x02) << "Init";
    EXPECT_EQ(log[4], 0x02) << "ReadN answers with the motor on";
    EXPECT_EQ(log[5], 0x22) << "data ready while reading";
    EXPECT_EQ(log[9], 0x02) << "Pause answers once the stream has stopped";
    EXPECT_EQ(log[10], 0x02) << "Pause completion";
}

// Under the reference CD model the cd machine moves every sector at 9 cycles a word, with the
// transfer's history kept as before.
TEST_F(CdromGuest, TheReferenceCdMachineReadsTheSameSectors) {
    testsupport::ScopedEnv model("PSX_CD_DMA_MODEL", "octoshock-2.2.2"), route("PSX_INPUT_ROUTE_FILE", "route.bin");
    dma_init();
    ASSERT_NO_FATAL_FAILURE(run_cdread());
    std::vector<uint8_t> wire(dma_src_wire_bytes());
    dma_src_wire_write(wire.data());
    EXPECT_EQ(pst_load_u32(wire.data() + DMA_SRC_MACHINE_BYTES * DSM_CD + 20), 1u) << "the last transfer's block";
    EXPECT_EQ(dma_source_transfer_active(), 0);
}

TEST_F(CdromGuest, InterruptContextRecordsTheAsynchronousCdromTransfer) {
    uint32_t regs[32] = {};
    const uint64_t idle = irqctx_open(0, 0, 0, regs);
    EXPECT_EQ(g_irqctx_ring[idle % PSX_IRQCTX_RING_CAPACITY].cdrom_active, 0u);

    command(0x02, {0x00, 0x02, 0x16});
    wait_raise();
    ack();
    command(0x0E, {0x80});
    wait_raise();
    ack();
    command(0x06);
    wait_raise();
    ack();
    ASSERT_EQ(wait_raise().kind, 1);
    index(0);
    cdrom_write(kPort3, 0x80);
    psx_write_word(0x1F8010B0u, 0x00100000u);
    psx_write_word(0x1F8010B4u, 0x00010200u);
    psx_write_word(0x1F8010B8u, 0x11000000u);
    ASSERT_NE(dma_cdrom_transfer_active(), 0) << "the transfer moves one word per cycle";
    const uint64_t busy = irqctx_open(0, 0, 0, regs);
    EXPECT_EQ(g_irqctx_ring[busy % PSX_IRQCTX_RING_CAPACITY].cdrom_active, 1u);
    run(1000);
    EXPECT_EQ(dma_cdrom_transfer_active(), 0);
    EXPECT_EQ(guest_bytes(0x80100000u, 2048), iso_sector(16));
}

}  // namespace

}  // namespace cdrom_guest_test
