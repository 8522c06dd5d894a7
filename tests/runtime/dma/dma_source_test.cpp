// DMA reference timing models: configuration, the machines' credit and costs, the CPU hold and
// read wait, stops and address errors, and the wire form.
#include "dma_fixture.h"

#include <cstdlib>

#include "runtime/dma/dma_read_wait.h"
#include "runtime/dma/dma_snapshot.h"
#include "runtime/dma/dma_source.h"
#include "runtime/pst_writer.h"
#include "support/scratch_dir.h"

namespace dma_source_test {

using namespace dmatest;

namespace {

std::vector<uint8_t> wire() {
    std::vector<uint8_t> b(dma_src_wire_bytes());
    dma_src_wire_write(b.data());
    return b;
}

uint32_t field32(uint32_t machine, uint32_t offset) {
    return pst_load_u32(wire().data() + DMA_SRC_MACHINE_BYTES * machine + offset);
}
int32_t credit(uint32_t machine) { return static_cast<int32_t>(field32(machine, 28)); }
bool running(uint32_t machine) { return wire()[DMA_SRC_MACHINE_BYTES * machine] != 0; }

int g_ll_ready = 1;
uint32_t g_upload_words = 0x10000;

class DmaModels : public Dma {
protected:
    void SetUp() override {
        g_ll_ready = 1;
        g_upload_words = 0x10000;
    }
    void TearDown() override {
        for (const char* name : {"PSX_GPU_DMA_MODEL", "PSX_CD_DMA_MODEL", "PSX_INPUT_ROUTE_DMA_MODEL",
                                 "PSX_INPUT_ROUTE_FILE"})
            unsetenv(name);
        dma_source_configure();
    }
    // Boots the bus and the controller with the given models (null: unset) and a route.
    void models(const char* gpu_model, const char* cd_model, const char* otc_model) {
        setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
        auto put = [](const char* name, const char* value) {
            if (value != nullptr) setenv(name, value, 1);
            else unsetenv(name);
        };
        put("PSX_GPU_DMA_MODEL", gpu_model);
        put("PSX_CD_DMA_MODEL", cd_model);
        put("PSX_INPUT_ROUTE_DMA_MODEL", otc_model);
        boot(false);
        PsxDmaGpuPort port = *dma_gpu_port();
        port.gpu_dma_source_ll_ready = [] { return g_ll_ready; };
        port.gpu_dma_vram_upload_words = [] { return g_upload_words; };
        dma_register_gpu_port(&port);
        // DPCR starts at 0 under a model: every channel enabled by the guest.
        set(kDpcr, kAllEnabled);
    }
    // The clock moved to the next multiple of 128, so that a kick starts right after an edge.
    void align() { psx_advance_cycles(static_cast<uint32_t>(128 - (now() & 127))); }
};

TEST_F(DmaModels, SwitchesSelectTheMachinesAndDpcrStartsAtZero) {
    struct Case {
        const char* gpu;
        const char* cd;
        const char* otc;
        uint32_t flags;
    };
    const Case cases[] = {
        {"octoshock-2.2.2-vram-upload", nullptr, nullptr, 0x11},
        {"octoshock-2.2.2-bounded-linked-list", nullptr, nullptr, 0x12},
        {"octoshock-2.2.2-bounded-quad", "octoshock-2.2.2", "octoshock-2.2.2-otc", 0x1F},
        {nullptr, "octoshock-2.2.2", nullptr, 0x04},
        {"", "", "", 0},  // empty counts as unset
    };
    for (const Case& c : cases) {
        models(c.gpu, c.cd, c.otc);
        EXPECT_EQ(dma_source_model_flags(), c.flags) << (c.gpu ? c.gpu : "-");
        EXPECT_EQ(dma_src_active(), c.flags != 0 ? 1 : 0);
        dma_init();
        EXPECT_EQ(dma_get_dpcr(), c.flags != 0 ? 0u : 0x07654321u);
    }
}

TEST_F(DmaModels, InvalidSwitchesOrAMissingRouteEndTheProcess) {
    struct Case {
        const char* name;
        const char* value;
        const char* route;
        const char* message;
    };
    const Case cases[] = {
        {"PSX_GPU_DMA_MODEL", "octoshock", "route.bin", "invalid source GPU model or missing route"},
        {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-vram-upload", "", "invalid source GPU model or missing route"},
        {"PSX_CD_DMA_MODEL", "octoshock-2.2.1", "route.bin", "invalid source CD model or missing route"},
        {"PSX_INPUT_ROUTE_DMA_MODEL", "octoshock-2.2.2", "route.bin", "invalid source OTC model or missing route"},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnv v(c.name, c.value), r("PSX_INPUT_ROUTE_FILE", c.route);
        EXPECT_EXIT(dma_init(), ::testing::ExitedWithCode(2), std::string("^\\[dma-model\\] ") + c.message + "\n$")
            << c.name;
    }
}

TEST_F(DmaModels, OtcTableWithinTheCreditIsWrittenInTheKick) {
    models(nullptr, nullptr, "octoshock-2.2.2-otc");
    set(bcr(6), 4);
    set(madr(6), 0x1000C);
    set(chcr(6), kBusy | kTrigger);
    EXPECT_EQ(ram(0x1000C), 0x10008u);
    EXPECT_EQ(ram(0x10000), 0xFFFFFFu);
    EXPECT_EQ(reg(chcr(6)) & kBusy, 0u);
    EXPECT_FALSE(running(DSM_OTC));
}

TEST_F(DmaModels, OtcTableBeyondTheCreditFinishesOnTheNextEdge) {
    models(nullptr, nullptr, "octoshock-2.2.2-otc");
    align();
    const uint64_t start = now();
    const uint32_t top = 0x20000;
    poke(top - 4 * 100, 0x12345678);
    set(bcr(6), 100);
    set(madr(6), top);
    // 64 entries in the kick; the table holds the CPU until the edge 128 cycles later pays the rest.
    set(chcr(6), kBusy | kTrigger);
    EXPECT_EQ(now() - start, 128u);
    EXPECT_EQ(ram(top - 4 * 64), top - 4 * 65);
    EXPECT_EQ(ram(top - 4 * 99), 0xFFFFFFu);
    EXPECT_EQ(ram(top - 4 * 100), 0x12345678u);
    EXPECT_EQ(reg(chcr(6)) & kBusy, 0u);
    EXPECT_EQ(dma_cpu_source_halted(), 0);
}

TEST_F(DmaModels, SpuWordsCost48AndDebtIsRepaidByLaterServes) {
    models("octoshock-2.2.2-vram-upload", nullptr, nullptr);
    align();
    set(madr(4), 0x3000);
    set(bcr(4), 16);
    set(chcr(4), kBusy | 0x100);  // chopping: a block that does not hold the CPU
    EXPECT_EQ(ram(0x3000), 0x5000u);
    EXPECT_EQ(ram(0x3004), 0x5001u);
    EXPECT_EQ(ram(0x3008), 0u);
    EXPECT_EQ(credit(DSM_SPU), 64 - 96);
    EXPECT_EQ(reg(madr(4)), 0x3008u);  // chopping writes the registers back
    EXPECT_EQ(reg(bcr(4)), 14u);
    ASSERT_EQ(spu().traces.size(), 1u);
    EXPECT_EQ(spu().traces[0].kind, 11u);
    EXPECT_EQ(spu().traces[0].value, 16u);
    psx_advance_cycles(128);  // the edge repays the debt: 96 cycles of credit, two more words
    EXPECT_EQ(ram(0x3008), 0x5002u);
    EXPECT_EQ(ram(0x300C), 0x5003u);
    EXPECT_EQ(ram(0x3010), 0u);
    psx_advance_cycles(128 * 8);
    EXPECT_EQ(ram(0x303C), 0x500Fu);
    EXPECT_EQ(reg(chcr(4)) & kBusy, 0u);
}

TEST_F(DmaModels, ABlockTransferHoldsTheCpuUntilItEnds) {
    models("octoshock-2.2.2-vram-upload", nullptr, nullptr);
    align();
    const uint64_t start = now();
    set(madr(4), 0x3000);
    set(bcr(4), 16);
    set(chcr(4), kBusy);
    // 16 words of 48 cycles against 64 of credit: the CPU waits edge by edge until the last word.
    EXPECT_EQ(ram(0x303C), 0x500Fu);
    EXPECT_EQ(reg(chcr(4)) & kBusy, 0u);
    EXPECT_EQ(dma_cpu_source_halted(), 0);
    EXPECT_EQ(now() % 128, 0u);
    EXPECT_EQ(now() - start, 6u * 128u);
}

TEST_F(DmaModels, RequestUploadCountsBlocksDownAndPublishesAReadWait) {
    models("octoshock-2.2.2-vram-upload", nullptr, nullptr);
    align();
    set(madr(2), 0x4000);
    set(bcr(2), (4u << 16) | 16u);
    set(chcr(2), kBusy | kRequest | kFromRam);
    // Each block pays 7 and a word per cycle: 64 of credit carry two blocks and 11 words of a third.
    EXPECT_EQ(gpu().words.size(), 43u);
    EXPECT_EQ(reg(bcr(2)) >> 16, 1u);
    EXPECT_EQ(reg(madr(2)), 0x4000u + 2 * 64);
    EXPECT_EQ(dma_cpu_read_penalty(), 15u);
    EXPECT_EQ(dma_cpu_source_halted(), 0);
    psx_advance_cycles(256);
    EXPECT_EQ(gpu().words.size(), 64u);
    EXPECT_EQ(reg(bcr(2)) >> 16, 0u);
    EXPECT_EQ(reg(madr(2)), 0x4000u + 4 * 64);
    EXPECT_EQ(reg(chcr(2)) & kBusy, 0u);
    EXPECT_EQ(dma_cpu_read_penalty(), 0u);
}

TEST_F(DmaModels, RequestModeWithBlockCountZeroWraps) {
    models("octoshock-2.2.2-vram-upload", nullptr, nullptr);
    set(madr(4), 0x3000);
    set(bcr(4), 1);  // BA 0
    set(chcr(4), kBusy | kRequest);
    EXPECT_EQ(reg(bcr(4)) >> 16, 0xFFFEu);  // two one-word blocks of 48 in the kick
    EXPECT_NE(reg(chcr(4)) & kBusy, 0u);
}

TEST_F(DmaModels, UploadOfMoreWordsThanTheGpuExpectsEndsTheProcess) {
    models("octoshock-2.2.2-vram-upload", nullptr, nullptr);
    g_upload_words = 63;
    set(madr(2), 0x4000);
    set(bcr(2), (4u << 16) | 16u);
    EXPECT_EXIT(set(chcr(2), kBusy | kRequest | kFromRam), ::testing::ExitedWithCode(2),
                "^\\[dma-model\\] source GPU upload: the GPU is not expecting this many VRAM words\n$");
    g_upload_words = 0x10000;
}

TEST_F(DmaModels, ClearingTheStartBitFinishesTheCdBlockWithoutCompletion) {
    models(nullptr, "octoshock-2.2.2", nullptr);
    for (uint32_t i = 0; i < 32; ++i) cdrom().data.push_back(0xC0000000u + i);
    set(kDicr, irq_on(3));
    set(madr(3), 0x6000);
    set(bcr(3), 32);
    set(chcr(3), kBusy | 0x100);
    EXPECT_EQ(ram(0x6000 + 4 * 7), 0xC0000007u);  // 9 cycles a word: 8 words of 64
    EXPECT_EQ(ram(0x6000 + 4 * 8), 0u);
    set(chcr(3), 0x100);
    EXPECT_EQ(ram(0x6000 + 4 * 31), 0xC000001Fu);
    EXPECT_FALSE(running(DSM_CD));
    EXPECT_FALSE(irq3());
    EXPECT_EQ(reg(kDicr) & (1u << 27), 0u);
    psx_advance_cycles(512);
    EXPECT_FALSE(irq3());
}

TEST_F(DmaModels, CdToRamCompletesWithTheChannelsMadrKept) {
    models(nullptr, "octoshock-2.2.2", nullptr);
    for (uint32_t i = 0; i < 8; ++i) cdrom().data.push_back(0xD0000000u + i);
    set(kDicr, irq_on(3));
    set(madr(3), 0x6000);
    set(bcr(3), 8);
    set(chcr(3), kBusy);
    EXPECT_EQ(ram(0x601C), 0xD0000007u);
    EXPECT_EQ(reg(madr(3)), 0x6000u);  // block mode without chopping leaves MADR alone
    EXPECT_TRUE(irq3());
}

// A list node: header (count, next) followed by its words.
void node(uint32_t at, uint32_t next, const std::vector<uint32_t>& words) {
    poke(at, (static_cast<uint32_t>(words.size()) << 24) | next);
    for (size_t i = 0; i < words.size(); ++i) poke(at + 4 + 4 * static_cast<uint32_t>(i), words[i]);
}

TEST_F(DmaModels, BoundedListSendsEnvironmentWordsAndPaysPerNode) {
    models("octoshock-2.2.2-bounded-linked-list", nullptr, nullptr);
    node(0x1000, 0x1100, {0xE1000005u, 0xE2000000u});
    node(0x1100, 0x1200, {});
    node(0x1200, 0xFFFFFF, {0x01000000u, 0x00000000u, 0xE6000001u});
    set(madr(2), 0x1000);
    set(chcr(2), kList | kFromRam);  // the machine is chosen by the sync mode already stored
    set(chcr(2), kBusy | kList | kFromRam);
    // Nodes cost 15 (10 when empty) and a word 1: 15 + 2 + 10 + 15 + 3 of 64.
    EXPECT_EQ(gpu().words.size(), 5u);
    EXPECT_EQ(gpu().nodes.size(), 3u);
    EXPECT_EQ(reg(chcr(2)) & kBusy, 0u);
    EXPECT_EQ(field32(DSM_LL, 20), 3u);  // nodes begun
    EXPECT_FALSE(running(DSM_LL));
}

TEST_F(DmaModels, BoundedListRefusesPolygonsAndGpuStatesOutsideTheProfile) {
    models("octoshock-2.2.2-bounded-quad", nullptr, nullptr);
    node(0x1000, 0xFFFFFF, {0x20000000u});
    set(madr(2), 0x1000);
    // From a CHCR of another sync mode the start goes to the upload machine, which has no list mode.
    EXPECT_EXIT(set(chcr(2), kBusy | kList | kFromRam), ::testing::ExitedWithCode(2),
                "^\\[dma-model\\] source DMA: SyncMode 2/3 outside channel 2\n$");
    set(chcr(2), kList | kFromRam);
    EXPECT_EXIT(set(chcr(2), kBusy | kList | kFromRam), ::testing::ExitedWithCode(2),
                "^\\[dma-model\\] source GPU linked list: command outside the bounded profile\n$");
    g_ll_ready = -1;
    EXPECT_EXIT(set(chcr(2), kBusy | kList | kFromRam), ::testing::ExitedWithCode(2),
                "^\\[dma-model\\] source GPU linked list: GPU state outside the profile\n$");
    g_ll_ready = 1;
    set(chcr(2), kList);
    EXPECT_EXIT(set(chcr(2), kBusy | kList), ::testing::ExitedWithCode(2),
                "^\\[dma-model\\] source GPU linked list: direction to RAM\n$");
}

TEST_F(DmaModels, AListThatWaitsForTheGpuIsHeld) {
    models("octoshock-2.2.2-bounded-linked-list", nullptr, nullptr);
    node(0x1000, 0xFFFFFF, {0xE1000005u});
    g_ll_ready = 0;
    set(madr(2), 0x1000);
    set(chcr(2), kList | kFromRam);
    set(chcr(2), kBusy | kList | kFromRam);
    EXPECT_TRUE(running(DSM_LL));
    EXPECT_EQ(wire()[DMA_SRC_MACHINE_BYTES * DSM_LL + 3], 1u);  // held
    EXPECT_TRUE(gpu().words.empty());
    g_ll_ready = 1;
    psx_advance_cycles(256);
    EXPECT_EQ(gpu().words.size(), 1u);
    EXPECT_FALSE(running(DSM_LL));
}

TEST_F(DmaModels, AddressErrorRaisesTheDmaInterruptWithoutCompletion) {
    models(nullptr, nullptr, "octoshock-2.2.2-otc");
    set(bcr(6), 4);
    set(madr(6), 0x80000C);
    set(chcr(6), kBusy | kTrigger);
    EXPECT_EQ(reg(chcr(6)) & (kBusy | kTrigger), 0u);
    EXPECT_NE(reg(kDicr) & (1u << 15), 0u);
    EXPECT_TRUE(irq3());
    EXPECT_FALSE(running(DSM_OTC));
}

TEST_F(DmaModels, RegistersUnderAModel) {
    models("octoshock-2.2.2-vram-upload", nullptr, nullptr);
    set(kDicr, 0x7Fu);
    EXPECT_EQ(reg(kDicr) & 0x7Fu, 0x3Fu);  // bit 6 of a written value is dropped
    set(chcr(5) + 4, kBusy | 0x200u);      // offset 0xC is channel 5's CHCR
    EXPECT_EQ(reg(chcr(5)), kBusy | 0x200u);
    EXPECT_EQ(reg(chcr(5) + 4), kBusy | 0x200u);  // channel 5 only stores its CHCR
}

TEST_F(DmaModels, WireRoundTripsAndRefusesOtherSizes) {
    models("octoshock-2.2.2-bounded-linked-list", nullptr, nullptr);
    set(madr(4), 0x3000);
    set(bcr(4), 16);
    set(chcr(4), kBusy | 0x100);
    const std::vector<uint8_t> saved = wire();
    ASSERT_EQ(saved.size(), 296u);
    for (uint32_t size : {295u, 297u}) {
        std::vector<uint8_t> b = saved;
        b.resize(size);
        EXPECT_EQ(dma_src_wire_read(b.data(), size), 0) << size;
    }
    EXPECT_EQ(dma_src_perturb("ll.credit"), 1);
    EXPECT_EQ(credit(DSM_LL), 1);
    EXPECT_EQ(dma_src_wire_read(saved.data(), 296), 1);
    EXPECT_EQ(wire(), saved);
}

TEST_F(DmaModels, PerturbationNames) {
    models(nullptr, nullptr, nullptr);
    struct Case {
        const char* name;
        uint32_t offset;  // into the wire, 0xFFFF for none
    };
    const Case cases[] = {
        {"otc.running", 0},           {"upload.held", 40 + 3},          {"cd.cursor", 120 + 4},
        {"spu.words_left", 160 + 8},  {"mdec_in.node_count", 200 + 20}, {"mdec_out.served_until", 240 + 32},
        {"wait.live", 280},           {"wait.published", 284},          {"mdec.clock", 288},
        {"ll.link", 80 + 24},         {"otc", 0xFFFF},                  {"dsp.credit", 0xFFFF},
        {"ll.creditx", 0xFFFF},       {"", 0xFFFF},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> before = wire();
        EXPECT_EQ(dma_src_perturb(c.name), c.offset != 0xFFFF ? 1 : 0) << c.name;
        const std::vector<uint8_t> after = wire();
        if (c.offset != 0xFFFF) {
            EXPECT_EQ(after[c.offset] ^ before[c.offset], 1) << c.name;
            dma_src_perturb(c.name);
        }
        EXPECT_EQ(wire(), before) << c.name;
    }
    EXPECT_EQ(dma_src_perturb(nullptr), 0);
}

// The wire is read as the machines' own state: values they could never hold are refused.
TEST_F(DmaModels, WireWithImpossibleValuesIsRefusedAndChangesNothing) {
    models("octoshock-2.2.2-vram-upload", nullptr, nullptr);
    std::vector<uint8_t> good = wire();
    pst_store_u64(good.data() + 288, 1000);  // the MDEC clock
    ASSERT_EQ(dma_src_wire_read(good.data(), 296), 1);
    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t value;
        bool byte;
    };
    const uint32_t spu = DMA_SRC_MACHINE_BYTES * DSM_SPU;
    const Case cases[] = {
        {"running 2", spu, 2, true},
        {"stage without running", spu + 2, 1, true},
        {"cursor 24 bits", spu + 4, 0x1000000, false},
        {"words_left", spu + 8, 0x10001, false},
        {"blk_words", spu + 12, 0x10001, false},
        {"link", spu + 24, 0x1000000, false},
        {"credit -2049", spu + 28, static_cast<uint32_t>(-2049), false},
        {"credit above the limit", spu + 28, 0x40000001, false},
        {"served after the clock", spu + 32, 1001, false},
        {"live wait", 280, 201, false},
        {"published wait", 284, 201, false},
        {"cd runs without its model", DMA_SRC_MACHINE_BYTES * DSM_CD, 1, true},
        {"mdec_in runs without its source", DMA_SRC_MACHINE_BYTES * DSM_MDEC_IN, 1, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.byte) {
            bad[c.offset] = static_cast<uint8_t>(c.value);
        } else {
            pst_store_u32(bad.data() + c.offset, c.value);
        }
        EXPECT_EQ(dma_src_wire_read(bad.data(), 296), 0) << c.what;
        EXPECT_EQ(wire(), good) << c.what;
    }
    std::vector<uint8_t> edge = good;
    pst_store_u32(edge.data() + spu + 28, static_cast<uint32_t>(-2048));
    edge[spu] = 1;
    EXPECT_EQ(dma_src_wire_read(edge.data(), 296), 1) << "credit -2048 of a running spu machine";
    EXPECT_EQ(dma_src_wire_read(nullptr, 296), 0);
}

std::vector<uint8_t> section() {
    std::vector<uint8_t> b(dma_snapshot_bytes());
    dma_snapshot_write(b.data());
    return b;
}

// A savestate taken in the middle of a transfer brings the machine back where it was: the rest of
// the transfer then runs as it would have.
TEST_F(DmaModels, SavestateSectionCarriesTheMachinesMidTransfer) {
    models("octoshock-2.2.2-vram-upload", nullptr, nullptr);
    align();
    set(madr(4), 0x3000);
    set(bcr(4), 16);
    set(chcr(4), kBusy | 0x100);
    const std::vector<uint8_t> saved = section();
    ASSERT_EQ(saved.size(), 271u + 308u);
    const std::vector<uint8_t> machines = wire();
    psx_advance_cycles(128 * 8);
    ASSERT_FALSE(running(DSM_SPU));
    const std::vector<uint8_t> finished = section();

    struct Case {
        const char* what;
        uint32_t offset;  // into the section
        uint32_t value;
    };
    const uint32_t tail = 271;
    const Case cases[] = {
        {"magic", tail, 0x31424454u},
        {"other model flags", tail + 4, 0x1F},
        {"other RAM size", tail + 8, 8u << 20},
        {"spu credit below the debt limit", tail + 12 + DMA_SRC_MACHINE_BYTES * DSM_SPU + 28,
         static_cast<uint32_t>(-2049)},
        {"published wait", tail + 12 + 284, 201},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = saved;
        pst_store_u32(bad.data() + c.offset, c.value);
        EXPECT_EQ(dma_snapshot_validate(bad.data(), uint32_t(bad.size())), 0) << c.what;
        EXPECT_EQ(dma_snapshot_read(bad.data(), uint32_t(bad.size())), 0) << c.what;
        EXPECT_EQ(section(), finished) << c.what;
    }
    EXPECT_EQ(dma_snapshot_read(saved.data(), 271), 0) << "a section without its tail";

    ASSERT_EQ(dma_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    psx_cycles_resync_after_restore();  // as a state load does: the devices name their deadlines again
    EXPECT_EQ(wire(), machines);
    EXPECT_TRUE(running(DSM_SPU));
    psx_advance_cycles(128 * 8);
    EXPECT_EQ(ram(0x303C), 0x500Fu + 14u);  // the SPU fake counts on: 14 more words were read
    EXPECT_FALSE(running(DSM_SPU));
}

TEST_F(DmaModels, WithoutModelsTheSectionHasNoTail) {
    models(nullptr, nullptr, nullptr);
    EXPECT_EQ(dma_snapshot_bytes(), 271u);
}

// The MDEC reference source as the DMA sees it: active, its clock's advances, and output words
// that name the word offset they go to.
struct MdecSource {
    std::vector<uint32_t> advances;
    uint32_t next = 0;
};
MdecSource& mdec_source() {
    static MdecSource m;
    return m;
}

class DmaMdecModels : public Dma {
protected:
    void SetUp() override {
        Dma::SetUp();
        mdec_source() = MdecSource{};
        PsxDmaMdecSourcePort port{};
        port.mdec_source_active = [] { return 1; };
        port.mdec_source_advance = [](uint32_t cycles) { mdec_source().advances.push_back(cycles); };
        // Even words go one word ahead, odd ones one word back: the pairs swap places.
        port.mdec_source_dma_read = [](uint32_t* offset) {
            const uint32_t n = mdec_source().next++;
            *offset = (n & 1u) != 0 ? 0xFFFFFFFFu : 1u;
            return 0xA000u + n;
        };
        dma_register_mdec_source_port(&port);
        dma_source_configure();
        reset_controller();  // DPCR starts at 0 under a model: every channel enabled by the guest
        psx_advance_cycles(static_cast<uint32_t>(128 - (now() & 127)));
    }
    void TearDown() override {
        dma_register_mdec_source_port(nullptr);
        dma_source_configure();
    }
};

// With the MDEC source active channels 0 and 1 run in their machines: eight cycles a word with
// chopping, the input words handed to the MDEC, the output words placed at their offsets.
TEST_F(DmaMdecModels, ChannelsZeroAndOneRunInTheirMachines) {
    EXPECT_EQ(dma_src_active(), 1);
    for (uint32_t i = 0; i < 4; ++i) poke(0x2000 + 4 * i, 0x100 + i);
    set(madr(0), 0x2000);
    set(bcr(0), 4);
    set(chcr(0), kBusy | kFromRam | 0x100);
    EXPECT_EQ(mdec().input, (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x103}));
    EXPECT_EQ(reg(chcr(0)) & kBusy, 0u);
    EXPECT_EQ(credit(DSM_MDEC_IN), 0) << "64 less 4 words of 8, the rest dropped";

    set(madr(1), 0x3000);
    set(bcr(1), 16);
    set(chcr(1), kBusy | 0x100);
    EXPECT_TRUE(running(DSM_MDEC_OUT)) << "8 of 16 words within the kick's credit";
    EXPECT_EQ(dma_source_transfer_active_mask(), 1u << 1);
    EXPECT_EQ(ram(0x3000), 0xA001u);
    EXPECT_EQ(ram(0x3004), 0xA000u);
    psx_advance_cycles(128);
    EXPECT_EQ(reg(chcr(1)) & kBusy, 0u);
    EXPECT_EQ(ram(0x303C), 0xA00Eu);
    EXPECT_EQ(ram(0x3038), 0xA00Fu);
}

// The MDEC clock follows every serve in steps of 128 cycles; a serve at an exact cycle takes the
// rest in one step.
TEST_F(DmaMdecModels, TheMdecClockFollowsTheServes) {
    const uint64_t start = now();
    psx_advance_cycles(3 * 128);
    dma_source_configure();  // a fresh clock at the current cycle
    mdec_source().advances.clear();
    ASSERT_EQ(dma_source_mdec_service_at_exact(now() + 300), 0);
    EXPECT_EQ(mdec_source().advances, (std::vector<uint32_t>{128, 128, 44}));
    EXPECT_GT(now() + 1, start);
}

// Without the MDEC source the channels keep their engines.
TEST_F(DmaModels, WithoutTheMdecSourceChannelsZeroAndOneHaveNoMachine) {
    models("octoshock-2.2.2-vram-upload", nullptr, nullptr);
    EXPECT_EQ(dsm_kick_machine(0, 0), -1);
    EXPECT_EQ(dsm_kick_machine(1, 0), -1);
    for (uint32_t i = 0; i < 4; ++i) poke(0x2000 + 4 * i, 0x100 + i);
    set(madr(0), 0x2000);
    set(bcr(0), 4);
    set(chcr(0), kBusy | kFromRam);
    EXPECT_FALSE(running(DSM_MDEC_IN));
}

}  // namespace

}  // namespace dma_source_test
