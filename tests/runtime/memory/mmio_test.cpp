// Memory-mapped I/O dispatch: every register at its address and width, lane merges, open bus
// and the memory-control registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"

namespace mmio_test {

namespace {

// Every device entry point records "name(address[,value[,mask]])" and answers a fixed pattern.
std::vector<std::string> g_log;
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}
void note(const std::string& what) { g_log.push_back(what); }

uint32_t sio_read(uint32_t a) { note("sio_read(" + hex(a) + ")"); return 0xA1B2C3D4u; }
void sio_write(uint32_t a, uint32_t v) { note("sio_write(" + hex(a) + "," + hex(v) + ")"); }
uint32_t cd_read(uint32_t a) { note("cdrom_read(" + hex(a) + ")"); return 0x1234u; }
void cd_write(uint32_t a, uint32_t v) { note("cdrom_write(" + hex(a) + "," + hex(v) + ")"); }
uint16_t spu_read(uint32_t a) { note("spu_read(" + hex(a) + ")"); return 0xBEEF; }
void spu_write(uint32_t a, uint32_t v) { note("spu_write(" + hex(a) + "," + hex(v) + ")"); }
uint32_t mdec_reg = 0x11223344u;
uint32_t mdec_read(uint32_t a) { note("mdec_read(" + hex(a) + ")"); return mdec_reg; }
void mdec_write(uint32_t a, uint32_t v) { note("mdec_write(" + hex(a) + "," + hex(v) + ")"); }
uint32_t dma_read(uint32_t a) { note("dma_read(" + hex(a) + ")"); return 0x89ABCDEFu; }
void dma_write(uint32_t a, uint32_t v) { note("dma_write(" + hex(a) + "," + hex(v) + ")"); }
void dma_write_masked(uint32_t a, uint32_t v, uint32_t m) {
    note("dma_write_masked(" + hex(a) + "," + hex(v) + "," + hex(m) + ")");
}
uint32_t gpustat() { note("gpustat"); return 0x1C000000u; }
uint32_t gpuread() { note("gpuread"); return 0x55AA55AAu; }
int gpuread_cursor_only = 0;
int gpuread_moves_only_cursor() { return gpuread_cursor_only; }
void gp0(uint32_t v) { note("gp0(" + hex(v) + ")"); }
void gp1(uint32_t v) { note("gp1(" + hex(v) + ")"); }
void gp0_source(uint32_t k) { note("gp0_source(" + hex(k) + ")"); }

void install_all() {
    static const PsxSioHooks sio = {sio_read, sio_write, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr};
    static const PsxCdromHooks cd = {cd_read, cd_write, nullptr, nullptr, nullptr, nullptr, nullptr};
    static const PsxSpuHooks spu = {spu_read, spu_write, nullptr};
    static const PsxMdecHooks mdec = {mdec_read, mdec_write};
    static const PsxDmaHooks dma = {dma_read, dma_write, dma_write_masked, nullptr, nullptr, nullptr, nullptr};
    static const PsxGpuHooks gpu = {gpustat, gpuread, gp1,     gp0,     gp0_source, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr,    nullptr,
                                    gpuread_moves_only_cursor, nullptr, nullptr};
    psx_devices_register_sio(&sio);
    psx_devices_register_cdrom(&cd);
    psx_devices_register_spu(&spu);
    psx_devices_register_mdec(&mdec);
    psx_devices_register_dma(&dma);
    psx_devices_register_gpu(&gpu);
}

class Mmio : public ::testing::Test {
protected:
    void SetUp() override {
        psx_cycles_reset_for_boot();
        memory_control_reset();
        interrupts_controller_reset();
        timers_init();
        install_all();
        gpuread_cursor_only = 0;
        g_log.clear();
    }
};

struct LoadCase {
    int width;
    uint32_t address;
    uint32_t expect;
    const char* call;  // "" when no device is called
    bool open_bus;
};

TEST_F(Mmio, LoadsReachTheirDevice) {
    const LoadCase cases[] = {
        {32, 0x1F801040, 0xA1B2C3D4u, "sio_read(1F801040)", false},
        {16, 0x1F801044, 0xC3D4u, "sio_read(1F801044)", false},
        {8, 0x1F801045, 0xD4u, "sio_read(1F801044)", false},  // low byte, no shift
        {32, 0x1F801050, 0xA1B2C3D4u, "sio_read(1F801050)", false},
        {8, 0x1F801050, 0, "", true},
        {32, 0x1F801080, 0x89ABCDEFu, "dma_read(1F801080)", false},
        {16, 0x1F8010F6, 0x89ABu, "dma_read(1F8010F4)", false},
        {8, 0x1F8010F5, 0xCDu, "dma_read(1F8010F4)", false},
        {32, 0x1F801801, 0x34u, "cdrom_read(1F801801)", false},
        {8, 0x1F80180B, 0x34u, "cdrom_read(1F801803)", false},
        {16, 0x1F801800, 0, "", true},
        {32, 0x1F801810, 0x55AA55AAu, "gpuread", false},
        {32, 0x1F801814, 0x1C000000u, "gpustat", false},
        {16, 0x1F801814, 0, "", true},
        {8, 0x1F801810, 0, "", true},
        {32, 0x1F801824, 0x11223344u, "mdec_read(1F801824)", false},
        {16, 0x1F801826, 0x1122u, "mdec_read(1F801824)", false},
        {8, 0x1F801821, 0x33u, "mdec_read(1F801820)", false},
        {32, 0x1F801C00, 0xBEEFu, "spu_read(1F801C00)", false},
        {16, 0x1F801DAA, 0xBEEFu, "spu_read(1F801DAA)", false},
        {8, 0x1F801DAA, 0, "", true},
        {32, 0x1F802000, 0, "", false},
        {8, 0x1F802041, 0, "", false},
        {16, 0x1F802000, 0, "", true},
        {32, 0x1F801064, 0, "", true},
        {32, 0x1F803000, 0, "", true},
        {8, 0x1F801101, 0, "", true},
    };
    for (const LoadCase& c : cases) {
        g_log.clear();
        uint64_t open_before = g_io_openbus_reads;
        uint32_t v = c.width == 32 ? mmio_read32(c.address) : c.width == 16 ? mmio_read16(c.address)
                                                                             : mmio_read8(c.address);
        SCOPED_TRACE(hex(c.address) + " width " + std::to_string(c.width));
        EXPECT_EQ(v, c.expect);
        if (c.call[0] != '\0') {
            EXPECT_EQ(g_log, std::vector<std::string>({c.call}));
        } else {
            EXPECT_TRUE(g_log.empty());
        }
        EXPECT_EQ(g_io_openbus_reads - open_before, c.open_bus ? 1u : 0u);
    }
}

struct StoreCase {
    int width;
    uint32_t address;
    uint32_t value;
    const char* call;
    bool open_bus;
};

TEST_F(Mmio, StoresReachTheirDevice) {
    const StoreCase cases[] = {
        {32, 0x1F801048, 0xCAFEBABE, "sio_write(1F801048,CAFEBABE)", false},
        {16, 0x1F80104A, 0x1234, "sio_write(1F80104A,1234)", false},
        {8, 0x1F801059, 0x12, "sio_write(1F801058,12)", false},
        {32, 0x1F8010F0, 0xDEADBEEF, "dma_write(1F8010F0,DEADBEEF)", false},
        {16, 0x1F8010F2, 0xABCD, "dma_write_masked(1F8010F0,ABCD0000,FFFF0000)", false},
        {8, 0x1F8010F1, 0x7F, "dma_write_masked(1F8010F0,7F00,FF00)", false},
        {32, 0x1F801802, 0x1FF, "cdrom_write(1F801802,1FF)", false},
        {8, 0x1F80180E, 0x80, "cdrom_write(1F801802,80)", false},
        {16, 0x1F801800, 0x1, "", true},
        {32, 0x1F801814, 0x08000001, "gp1(8000001)", false},
        {16, 0x1F801814, 0x0001, "", true},
        {32, 0x1F801820, 0x30000000, "mdec_write(1F801820,30000000)", false},
        {32, 0x1F801C00, 0x12345678, "spu_write(1F801C00,12345678)", false},
        {16, 0x1F801DA6, 0x0200, "spu_write(1F801DA6,200)", false},
        {8, 0x1F801DA6, 0x02, "", true},
        {32, 0x1F802041, 0x1, "", false},
        {16, 0x1F802000, 0x1, "", true},
        {32, 0x1F801068, 0x1, "", true},
    };
    for (const StoreCase& c : cases) {
        g_log.clear();
        uint64_t open_before = g_io_openbus_writes;
        if (c.width == 32) {
            mmio_write32(c.address, c.value);
        } else if (c.width == 16) {
            mmio_write16(c.address, c.value);
        } else {
            mmio_write8(c.address, c.value);
        }
        SCOPED_TRACE(hex(c.address) + " width " + std::to_string(c.width));
        if (c.call[0] != '\0') {
            EXPECT_EQ(g_log, std::vector<std::string>({c.call}));
        } else {
            EXPECT_TRUE(g_log.empty());
        }
        EXPECT_EQ(g_io_openbus_writes - open_before, c.open_bus ? 1u : 0u);
    }
}

TEST_F(Mmio, Gp0WordIsTaggedWithItsSourceFirst) {
    mmio_write32(0x1F801810, 0xE1000000);
    EXPECT_EQ(g_log, std::vector<std::string>({"gp0_source(1F801810)", "gp0(E1000000)"}));
    g_log.clear();
    psx_mmio_set_gp0_source_key_hook([]() -> uint32_t { return 0x0001F000u; });
    mmio_write32(0x1F801810, 0x02000000);
    EXPECT_EQ(g_log, std::vector<std::string>({"gp0_source(1F000)", "gp0(2000000)"}));
    psx_mmio_set_gp0_source_key_hook(nullptr);
}

TEST_F(Mmio, NarrowMdecStoresMergeIntoTheReadValue) {
    mmio_write16(0x1F801826, 0xAAAA);
    EXPECT_EQ(g_log, std::vector<std::string>({"mdec_read(1F801824)", "mdec_write(1F801824,AAAA3344)"}));
    g_log.clear();
    mmio_write16(0x1F801820, 0xBBBB);
    EXPECT_EQ(g_log, std::vector<std::string>({"mdec_read(1F801820)", "mdec_write(1F801820,1122BBBB)"}));
    g_log.clear();
    mmio_write8(0x1F801825, 0xCC);
    EXPECT_EQ(g_log, std::vector<std::string>({"mdec_read(1F801824)", "mdec_write(1F801824,1122CC44)"}));
}

TEST_F(Mmio, ByteStoreToARootCounterMergesIntoItsValue) {
    timers_write(0x1F801100, 0xABCD);
    mmio_write8(0x1F801101, 0x12);
    EXPECT_EQ(timers_read(0x1F801100), 0x12CDu);
    mmio_write16(0x1F801108, 0x0777);
    EXPECT_EQ(mmio_read16(0x1F801108), 0x0777u);
    EXPECT_EQ(mmio_read32(0x1F801100), 0x12CDu);
}

TEST_F(Mmio, MemoryControlAndRamSizeKeepTheirLanes) {
    mmio_write32(0x1F801000, 0x1F000000);
    mmio_write32(0x1F80103C, 0xFFFFFFFF);
    mmio_write8(0x1F80103D, 0x00);
    mmio_write32(0x1F801060, 0x00000B88);
    mmio_write16(0x1F801062, 0x1234);
    EXPECT_EQ(mmio_read32(0x1F801000), 0x1F000000u);
    EXPECT_EQ(mmio_read32(0x1F80103C), 0xFFFF00FFu);
    EXPECT_EQ(mmio_read8(0x1F801003), 0x1Fu);
    EXPECT_EQ(mmio_read16(0x1F80103E), 0xFFFFu);
    EXPECT_EQ(mmio_read32(0x1F801060), 0x12340B88u);
    EXPECT_EQ(mmio_read8(0x1F801061), 0x0Bu);
    memory_control_reset();
    EXPECT_EQ(mmio_read32(0x1F801060), 0u);
    EXPECT_EQ(mmio_read32(0x1F80103C), 0u);
}

TEST_F(Mmio, InterruptRegistersAtEveryWidth) {
    i_stat = 0x7FF;
    i_mask = 0x7FF;
    EXPECT_EQ(mmio_read16(0x1F801070), 0x7FFu);
    EXPECT_EQ(mmio_read8(0x1F801071), 0x07u);
    EXPECT_EQ(mmio_read8(0x1F801075), 0x07u);
    EXPECT_EQ(mmio_read16(0x1F801076), 0u);
    mmio_write16(0x1F801070, 0xFFF0);
    EXPECT_EQ(i_stat, 0x7F0u);
    mmio_write8(0x1F801074, 0x0F);
    EXPECT_EQ(i_mask, 0x70Fu);
}

TEST_F(Mmio, AbsentDevicesAnswerOpenBus) {
    psx_devices_register_sio(nullptr);
    psx_devices_register_gpu(nullptr);
    uint64_t reads = g_io_openbus_reads;
    uint64_t writes = g_io_openbus_writes;
    EXPECT_EQ(mmio_read32(0x1F801044), 0u);
    EXPECT_EQ(mmio_read32(0x1F801814), 0u);
    mmio_write32(0x1F801810, 1);
    EXPECT_EQ(g_io_openbus_reads - reads, 2u);
    EXPECT_EQ(g_io_openbus_writes - writes, 1u);
}

TEST_F(Mmio, DmaRegistersAreReachedThroughTheBus) {
    dma_init();
    EXPECT_EQ(mmio_read32(0x1F8010F0), 0x07654321u);
    mmio_write16(0x1F8010F2, 0x1234);
    EXPECT_EQ(mmio_read32(0x1F8010F0), 0x12344321u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

int g_filter_calls = 0;
int refuse_all(uint32_t, uint32_t width) {
    ++g_filter_calls;
    EXPECT_EQ(width, 2u);
    return 0;
}

TEST_F(Mmio, RenderPassRefusalReturnsZeroWithoutTouchingDevices) {
    g_filter_calls = 0;
    psx_mmio_set_render_pass_read_filter(refuse_all);
    g_psx_render_pass_active = 1;
    uint64_t accesses = g_mmio_access_count;
    EXPECT_EQ(mmio_read16(0x1F801044), 0u);
    EXPECT_EQ(g_filter_calls, 1);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(g_mmio_access_count, accesses);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(mmio_read16(0x1F801044), 0xC3D4u);
    EXPECT_EQ(g_filter_calls, 1);
    psx_mmio_set_render_pass_read_filter(nullptr);
}

// Every access folds the open batch in and is counted; it brings the devices to the present when
// its register depends on a device's time, or when a device event is due, and else leaves them.
struct SyncCase {
    const char* what;
    int width;  // a negative width stores
    uint32_t address;
    bool event_due;
    uint64_t device_time;
    int gpuread_cursor_only;  // the GPU's answer: the next GPUREAD word only moves its cursor
};

TEST_F(Mmio, AnAccessSyncsTheDevicesItsRegisterDependsOnAndIsCounted) {
    const SyncCase cases[] = {
        {"I_MASK load", 4, 0x1F801074u, false, 1, 0},
        {"memory-control load", 4, 0x1F801000u, false, 1, 0},
        {"RAM_SIZE byte load", 1, 0x1F801060u, false, 1, 0},
        {"open-bus load", 4, 0x1F801064u, false, 1, 0},
        {"CD-ROM status load", 1, 0x1F801800u, false, 1, 0},
        {"CD-ROM status load with an event due", 1, 0x1F801800u, true, 41, 0},
        {"I_MASK load with an event due", 4, 0x1F801074u, true, 41, 0},
        {"I_STAT load", 4, 0x1F801070u, false, 41, 0},
        {"root-counter load", 2, 0x1F801100u, false, 41, 0},
        {"DMA load", 4, 0x1F8010F0u, false, 41, 0},
        {"GPUREAD load ending a read-back", 4, 0x1F801810u, false, 41, 0},
        {"GPUREAD load moving only the cursor", 4, 0x1F801810u, false, 1, 1},
        {"GPUREAD load moving only the cursor with an event due", 4, 0x1F801810u, true, 41, 1},
        {"narrow load at GPUREAD", 2, 0x1F801810u, false, 41, 1},
        {"SPU load", 2, 0x1F801DAEu, false, 41, 0},
        {"memory-control store", -4, 0x1F801000u, false, 1, 0},
        {"expansion-2 store", -1, 0x1F802041u, false, 1, 0},
        {"I_MASK store", -2, 0x1F801074u, false, 41, 0},
        {"CD-ROM store", -1, 0x1F801800u, false, 41, 0},
        {"SPU store", -2, 0x1F801D80u, false, 41, 0},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g_shadow_mmio_watch = 3;
        psx_advance_cycles(1);
        ASSERT_EQ(psx_cycles_device_time(), 1u);
        ASSERT_GT(psx_next_service_cycle, 41u) << "no device event before the access";
        if (c.event_due) psx_next_service_cycle = 20;
        gpuread_cursor_only = c.gpuread_cursor_only;
        g_psx_cyc_batch = 40;
        g_psx_cyc_batch_limit = 64;
        const uint64_t accesses = g_mmio_access_count;
        const uint64_t hits = g_shadow_mmio_hits;
        switch (c.width) {
        case 4: mmio_read32(c.address); break;
        case 2: mmio_read16(c.address); break;
        case 1: mmio_read8(c.address); break;
        case -4: mmio_write32(c.address, 0); break;
        case -2: mmio_write16(c.address, 0); break;
        default: mmio_write8(c.address, 0); break;
        }
        EXPECT_EQ(g_psx_cyc_batch, 0u);
        EXPECT_EQ(psx_get_cycle_count(), 41u);
        EXPECT_EQ(psx_cycles_device_time(), c.device_time);
        EXPECT_GT(psx_next_service_cycle, 41u) << "the deadline lies after the present";
        EXPECT_EQ(g_mmio_access_count - accesses, 1u);
        EXPECT_EQ(g_shadow_mmio_hits - hits, 3u);
    }
    g_shadow_mmio_watch = 0;
}

TEST_F(Mmio, RenderPassStoreCallbackPicksTheWidth) {
    render_pass_mmio_write(0x1F801DA6, 0xFFFF1234, 2);
    render_pass_mmio_write(0x1F801C00, 0xFFFF1234, 4);
    render_pass_mmio_write(0x1F801803, 0xFFFF1234, 1);
    EXPECT_EQ(g_log, std::vector<std::string>({"spu_write(1F801DA6,1234)", "spu_write(1F801C00,FFFF1234)",
                                               "cdrom_write(1F801803,34)"}));
}

}  // namespace

namespace {

TEST_F(Mmio, MemoryControlSectionCarriesCacheControl) {
    for (uint32_t i = 0; i < 16; ++i) mmio_write32(0x1F801000 + 4 * i, 0x100 + i);
    mmio_write32(0x1F801060, 0xB88);
    memory_set_cache_control(0x0001E988);
    ASSERT_EQ(memory_control_snapshot_bytes(), 72u);
    uint8_t section[72];
    memory_control_snapshot_write(section);
    EXPECT_EQ(section[0], 0x00);
    EXPECT_EQ(section[1], 0x01);
    EXPECT_EQ(section[64], 0x88);
    EXPECT_EQ(section[65], 0x0B);
    EXPECT_EQ(section[68] | (section[69] << 8) | (section[70] << 16), 0x01E988);

    memory_control_reset();
    memory_set_cache_control(0);
    EXPECT_EQ(memory_control_snapshot_read(section, 71), 0);
    EXPECT_EQ(memory_control_snapshot_read(section, 73), 0);
    EXPECT_EQ(memory_control_snapshot_read(nullptr, 72), 0);
    EXPECT_EQ(mmio_read32(0x1F801004), 0u);  // nothing changed by a refusal
    EXPECT_EQ(memory_get_cache_control(), 0u);

    ASSERT_EQ(memory_control_snapshot_read(section, 72), 1);
    uint32_t record[18];
    memory_control_get(record);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(record[i], 0x100 + i);
    EXPECT_EQ(record[16], 0xB88u);
    EXPECT_EQ(record[17], 0x0001E988u);
    record[17] = 0x804;
    memory_control_set(record);
    EXPECT_EQ(memory_get_cache_control(), 0x804u);
}

}  // namespace

}  // namespace mmio_test
