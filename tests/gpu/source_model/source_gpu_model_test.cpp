// Timed reference GPU model: cold start, the budget, command costs by family, FIFO admission,
// polylines, readiness bits, GP1, frame boundaries and the wire forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/source_gpu.h"
#include "gpu/source_model/source_gpu_model.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/pst_writer.h"

namespace source_gpu_model_test {

namespace {

std::vector<SourceGpuDispatch> g_records;
int32_t g_extra = 0;

int32_t record_sink(const SourceGpuDispatch* record) {
    g_records.push_back(*record);
    return g_extra;
}

std::vector<uint8_t> service() {
    std::vector<uint8_t> b(source_gpu_service_wire_bytes());
    source_gpu_service_wire_write(b.data());
    return b;
}
int32_t budget() { return static_cast<int32_t>(pst_load_u32(service().data() + 44)); }
uint32_t queued() { return pst_load_u32(service().data() + 48); }
uint32_t phase() { return pst_load_u32(service().data() + 52); }

void gp0(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) source_gpu_runtime_gp0(w);
}

// Runs the service to `cycle` of the guest clock.
void run_to(uint64_t cycle) {
    psx_cycle_count = cycle;
    source_gpu_runtime_advance();
}

class SourceGpu : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override {
        source_gpu_runtime_reset_for_test();
        psx_cycle_count = 0;
    }
    static void start() {
        source_gpu_runtime_reset_for_test();
        psx_cycles_reset_for_boot();
        g_records.clear();
        g_extra = 0;
        source_gpu_runtime_init();
        source_gpu_runtime_set_dispatch_sink(record_sink);
    }
};

TEST_F(SourceGpu, ColdStartRefusesARunningMachine) {
    EXPECT_EQ(source_gpu_runtime_active(), 1);
    EXPECT_EQ(source_gpu_runtime_snapshot_bytes(), 552u);
    EXPECT_EQ(source_gpu_service_wire_bytes(), 384u);
    EXPECT_EQ(source_gpu_raster_wire_bytes(), 160u);
    EXPECT_EQ(pst_load_u64(service().data() + 8), 128u);   // raster deadline
    EXPECT_EQ(pst_load_u64(service().data() + 16), 128u);  // command deadline
    EXPECT_EXIT(source_gpu_runtime_init(), ::testing::ExitedWithCode(2),
                "^\\[source-gpu-service\\] cold initialization/CPU owner required at 0\n$");
    source_gpu_runtime_reset_for_test();
    psx_cycle_count = 5;
    EXPECT_EXIT(source_gpu_runtime_init(), ::testing::ExitedWithCode(2), "cold initialization/CPU owner required at 5");
}

TEST_F(SourceGpu, BudgetBanksAtMost256UnlessAlreadyAbove) {
    g_extra = -250;  // a sink that gives back time: the budget becomes 250
    gp0({0xE3000000u});
    ASSERT_EQ(budget(), 250);
    // The last service 10 cycles before the next deadline: 20 units, banked up to 256.
    std::vector<uint8_t> s = service();
    pst_store_u64(s.data() + 0, 118);
    pst_store_u64(s.data() + 60, 118);
    ASSERT_EQ(source_gpu_service_wire_read(s.data(), 384), 1);
    run_to(128);
    EXPECT_EQ(budget(), 256);
    ASSERT_EQ(source_gpu_service_perturb("service_budget"), 1);
    for (int i = 0; i < 44; ++i) source_gpu_service_perturb("service_budget");
    ASSERT_EQ(budget(), 301);
    run_to(200);
    EXPECT_EQ(budget(), 301);
    EXPECT_EQ(source_gpu_service_perturb("other"), 0);
    EXPECT_EQ(source_gpu_service_perturb(""), 0);
}

TEST_F(SourceGpu, CostsByFamily) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        uint32_t area_end;
        int32_t cost;
    };
    const uint32_t full = (511u << 10) | 1023u;
    const uint32_t small = (100u << 10) | 100u;
    const Case cases[] = {
        {"triangle 1024 wide: fixed part", {0x20000000u, 0x00000000u | (0x600u), 0x00000200u, 0x00100000u}, full, 84},
        {"shaded textured 1024 wide", {0x34000000u, 0x600u, 0, 0, 0x200u, 0, 0, 0x00100000u, 0}, full, 84 + 450},
        {"flat triangle below the area: 2 per row above the core",
         {0x20000000u, (220u << 16) | 0u, (200u << 16) | 50u, (250u << 16) | 40u},
         small,
         84 + 20 * 2},
        // Spans of 4, 3, 2 and 1 pixels on rows 0 to 3.
        {"flat triangle: its spans", {0x20000000u, 0, 4u, 4u << 16}, full, 84 + 10},
        {"semi-transparent flat triangle: w + ceil(w / 2) a row", {0x22000000u, 0, 4u, 4u << 16}, full, 84 + 16},
        {"shaded triangle: 2w a row", {0x30000000u, 0, 0, 4u, 0, 4u << 16}, full, 84 + 288 + 20},
        {"textured triangle: 2w a row", {0x24000000u, 0, 0, 4u, 0, 4u << 16, 0}, full, 84 + 180 + 20},
        {"16x16 semi-transparent rectangle at x 1", {0x7A000000u, (1u << 16) | 1u}, full, 16 + 16 * (16 + 9) + 2},
        {"rectangle outside the area", {0x78000000u, (300u << 16) | 300u}, small, 16},
        {"variable rectangle 4x2", {0x60000000u, 0, (2u << 16) | 4u}, full, 16 + 2 * 4 + 2},
        {"line 10 across", {0x40000000u, 0, (3u << 16) | 10u}, full, 2 * 10 + 18},
        {"line too tall", {0x40000000u, 0, (600u << 16) | 10u}, full, 18},
        {"fill 16x2", {0x02000000u, 0, (2u << 16) | 16u}, full, 2 * 11 + 46 + 2},
        {"copy 2x2", {0x80000000u, 0, 0, (2u << 16) | 2u}, full, 2 * 4 + 2},
        {"draw mode", {0xE1000000u}, full, 2},
        {"cache clear", {0x01000000u}, full, 2},
    };
    for (const Case& c : cases) {
        start();
        gp0({0xE3000000u, 0xE4000000u | c.area_end});
        for (uint32_t w : c.words) source_gpu_runtime_gp0(w);
        EXPECT_EQ(-budget(), c.cost) << c.what;
    }
}

TEST_F(SourceGpu, QuadsCostTheSecondTriangleWhenItsVertexArrives) {
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u});
    gp0({0x28000000u, 0x600u, 0x200u, 0x00100000u});
    EXPECT_EQ(budget(), -84);
    EXPECT_EQ(phase(), 2u);
    ASSERT_EQ(g_records.back().kind, 2u);
    gp0({0x00100010u});
    EXPECT_EQ(phase(), 2u) << "the fourth vertex waits for the budget";
    run_to(128);  // the next service pays 256 units
    EXPECT_EQ(phase(), 0u);
    ASSERT_EQ(g_records.back().kind, 3u);
    EXPECT_EQ(g_records.back().count, 5u);
}

TEST_F(SourceGpu, PolylineSegmentsCostFromTheLastVertexAndTheTerminatorKeepsLaterWords) {
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u});
    gp0({0x48000000u, 0, 10u});  // first segment: 2 x 10 + 18
    EXPECT_EQ(budget(), -38);
    // While the GPU draws, the next vertex, the terminator and a fill queue up behind.
    gp0({(5u << 16) | 10u, 0x55555555u, 0x02000000u, 0, (1u << 16) | 16u});
    EXPECT_EQ(queued(), 5u);
    run_to(128);  // the service at 128 pays 256 units: the segment (5 tall, 2 x 5 + 16) starts
    EXPECT_EQ(budget(), -38 + 256 - 26);
    ASSERT_EQ(g_records.back().count, 3u);
    EXPECT_EQ(g_records.back().words[1], 10u);
    EXPECT_EQ(g_records.back().words[2], (5u << 16) | 10u);
    run_to(2000);  // the terminator ends the polyline; the fill stays queued and starts next
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(g_records.back().words[0], 0x02000000u) << "the fill queued behind the terminator was kept";
}

TEST_F(SourceGpu, FifoAdmitsSixteenWordsUnlessTheHeadWaitsOnTheBudget) {
    // A head waiting on the budget does not count its own words: 16 plus 0 for a polygon, 1 for a
    // one-word command, 2 for a textured rectangle.
    struct Case {
        uint32_t head;
        uint32_t admitted;
    };
    for (const Case& c : {Case{0x20000000u, 16}, Case{0xE1000000u, 17}, Case{0x7C000000u, 18}}) {
        start();
        gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u});
        gp0({0x02000000u, 0, (100u << 16) | 100u});  // a long fill: the budget is deep in debt
        source_gpu_runtime_gp0(c.head);
        while (queued() < c.admitted) source_gpu_runtime_gp0(0x00000001u);
        EXPECT_EXIT(source_gpu_runtime_gp0(0x00000001u), ::testing::ExitedWithCode(2),
                    "^\\[source-gpu-service\\] rejected incoming GP0=00000001 error=2\n\\[source-gpu-service\\] "
                    "unsupported GP0 word at 0\n$")
            << std::hex << c.head;
    }
}

TEST_F(SourceGpu, UnknownWordsEndTheProcess) {
    EXPECT_EXIT(source_gpu_runtime_gp0(0xF0000000u), ::testing::ExitedWithCode(2),
                "^\\[source-gpu-service\\] rejected incoming GP0=F0000000 error=1\n");
}

TEST_F(SourceGpu, EnvironmentWordsOnAnEmptyFifoTakeEffectAtOnce) {
    gp0({0xE3000000u | (20u << 10) | 10u, 0xE5000000u | (0x7FFu << 11) | 5u});
    const std::vector<uint8_t> s = service();
    EXPECT_EQ(pst_load_u32(s.data() + 68), 10u);
    EXPECT_EQ(pst_load_u32(s.data() + 72), 20u);
    EXPECT_EQ(static_cast<int32_t>(pst_load_u32(s.data() + 84)), 5);
    EXPECT_EQ(static_cast<int32_t>(pst_load_u32(s.data() + 88)), -1);
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].kind, 1u);
    EXPECT_EQ(g_records[0].count, 1u);
}

TEST_F(SourceGpu, StatusBits) {
    EXPECT_EQ(source_gpu_runtime_status_bits(), (1u << 26) | (1u << 28));
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u});
    gp0({0x02000000u, 0, (100u << 16) | 100u});
    // The FIFO is empty but the GPU is still drawing: not ready for a command word.
    EXPECT_EQ(source_gpu_runtime_status_bits() & (1u << 26), 0u);
    EXPECT_NE(source_gpu_runtime_status_bits() & (1u << 28), 0u);
    gp0({0x80000000u, 0});  // the copy's two words: the head has what it needs to start
    EXPECT_EQ(source_gpu_runtime_status_bits() & (1u << 28), 0u);
    EXPECT_EQ(source_gpu_runtime_ready(), 0);
    source_gpu_runtime_gp1(0x04000002u);
    EXPECT_NE(source_gpu_runtime_status_bits() & (1u << 25), 0u);
}

TEST_F(SourceGpu, VramToCpuTransferIsCountedDownByReads) {
    gp0({0xC0000000u, 0, (1u << 16) | 4u});  // 4 pixels: two words
    EXPECT_EQ(phase(), 8u);
    EXPECT_NE(source_gpu_runtime_status_bits() & (1u << 27), 0u);
    source_gpu_runtime_read();
    EXPECT_EQ(phase(), 8u);
    source_gpu_runtime_read();
    EXPECT_EQ(phase(), 0u);
}

TEST_F(SourceGpu, PalDisplayModeEndsTheProcess) {
    EXPECT_EXIT(source_gpu_runtime_gp1(0x08000008u), ::testing::ExitedWithCode(2),
                "^\\[source-gpu-service\\] unsupported GP1 control at 0\n$");
}

TEST_F(SourceGpu, FrameBoundaryNeedsTheRasterToHaveReachedLineZero) {
    // The first frame starts in the blank at line 0 without crossing into it: no boundary until the
    // raster wraps to line 0 and then reaches line 256.
    run_to(551053);  // line 256 of the first frame
    EXPECT_EQ(pst_load_u32(service().data() + 36), 0u) << "pending";
    EXPECT_EQ(pst_load_u32(service().data() + 32), 0u) << "armed";
    run_to(566200);  // past line 0 of the second frame
    EXPECT_EQ(pst_load_u32(service().data() + 32), 1u);
    run_to(1117200);
    EXPECT_EQ(pst_load_u32(service().data() + 36), 1u);
    EXPECT_EQ(source_gpu_runtime_cycles_to_slice_deadline(), 0u) << "the CPU stops for the boundary";
    EXPECT_EQ(source_gpu_runtime_cycles_to_event(), 0u) << "the devices are served at once while it waits";
}

TEST_F(SourceGpu, SliceDeadlineWithVblankMaskedNeverPassesTheNextDeadline) {
    run_to(1000);
    i_mask = 1u << 1;
    const uint32_t next = source_gpu_runtime_cycles_to_event();
    EXPECT_LE(source_gpu_runtime_cycles_to_slice_deadline(), next);
    i_mask = 0;
    EXPECT_GE(source_gpu_runtime_cycles_to_slice_deadline(), 1u);
}

TEST_F(SourceGpu, SnapshotRoundTripsMidFrameAndRefusesBadRecords) {
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u});
    gp0({0x02000000u, 0, (100u << 16) | 100u, 0xE1000001u});
    run_to(300000);
    std::vector<uint8_t> saved(source_gpu_runtime_snapshot_bytes());
    source_gpu_runtime_snapshot_write(saved.data());
    ASSERT_EQ(source_gpu_runtime_snapshot_read(saved.data(), 552, 0), 1);
    run_to(400000);
    std::vector<uint8_t> later(552);
    source_gpu_runtime_snapshot_write(later.data());
    ASSERT_NE(later, saved);

    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t value;
    };
    const uint32_t svc = 8;
    const Case cases[] = {
        {"magic", 0, 0x31524748u},
        {"version", 4, 2},
        {"FIFO count above 32", svc + 48, 33},
        {"phase 4 with nothing to transfer", svc + 52, 4},
        {"phase 3", svc + 52, 3},
        {"dispatch kind 5", svc + 196, 5},
        {"failure set", svc + 252, 1},
        {"offset x", svc + 84, 1024},
        {"raster fraction", 8 + 384 + 16, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = saved;
        pst_store_u32(bad.data() + c.offset, c.value);
        EXPECT_EQ(source_gpu_runtime_snapshot_read(bad.data(), 552, 1), 0) << c.what;
        std::vector<uint8_t> now(552);
        source_gpu_runtime_snapshot_write(now.data());
        EXPECT_EQ(now, later) << c.what;
    }
    EXPECT_EQ(source_gpu_runtime_snapshot_read(saved.data(), 551, 1), 0);
    ASSERT_EQ(source_gpu_runtime_snapshot_read(saved.data(), 552, 1), 1);
    std::vector<uint8_t> restored(552);
    source_gpu_runtime_snapshot_write(restored.data());
    EXPECT_EQ(restored, saved);
}

// The snapshot is its magic and version, then the service wire, then the raster wire, as their own
// writers lay them out mid-frame.
TEST_F(SourceGpu, TheSnapshotHoldsTheServiceWireThenTheRasterWire) {
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u});
    gp0({0x02000000u, 0, (100u << 16) | 100u, 0x28000000u, 0});
    run_to(300123);
    const uint32_t service_bytes = source_gpu_service_wire_bytes(), raster_bytes = source_gpu_raster_wire_bytes();
    ASSERT_EQ(source_gpu_runtime_snapshot_bytes(), 8 + service_bytes + raster_bytes);
    std::vector<uint8_t> snapshot(source_gpu_runtime_snapshot_bytes());
    source_gpu_runtime_snapshot_write(snapshot.data());
    std::vector<uint8_t> rasters(raster_bytes);
    source_gpu_raster_wire_write(rasters.data());
    EXPECT_EQ(pst_load_u32(snapshot.data()), 0x31524753u);
    EXPECT_EQ(pst_load_u32(snapshot.data() + 4), 3u);
    EXPECT_EQ(std::vector<uint8_t>(snapshot.begin() + 8, snapshot.begin() + 8 + service_bytes), service());
    EXPECT_EQ(std::vector<uint8_t>(snapshot.begin() + 8 + service_bytes, snapshot.end()), rasters);
    EXPECT_EQ(pst_load_u64(rasters.data()), pst_load_u64(service().data())) << "the CPU-facing raster at the service cycle";
}

TEST_F(SourceGpu, RasterRecordWithAWrongFractionIsRefusedWithItsMessage) {
    std::vector<uint8_t> wire(160);
    source_gpu_raster_wire_write(wire.data());
    pst_store_u64(wire.data(), 1);
    pst_store_u32(wire.data() + 16, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(source_gpu_raster_wire_read(wire.data(), 160), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[raster-wire] refusing raster state: fraction 0 inconsistent with cycle 1 (want 38360)\n");
    EXPECT_EQ(source_gpu_raster_wire_read(wire.data(), 159), 0);
}

TEST(SourceGpuOff, AnInactiveModelHasAnEmptySnapshotAndNoDeadlines) {
    source_gpu_runtime_reset_for_test();
    EXPECT_EQ(source_gpu_runtime_active(), 0);
    EXPECT_EQ(source_gpu_runtime_snapshot_bytes(), 0u);
    EXPECT_EQ(source_gpu_runtime_snapshot_read(nullptr, 0, 1), 1);
    EXPECT_EQ(source_gpu_runtime_cycles_to_event(), 0xFFFFFFFFu);
    EXPECT_EQ(source_gpu_runtime_ready(), -2);
    EXPECT_EQ(source_gpu_service_perturb("service_cycle"), 0);
}

}  // namespace

}  // namespace source_gpu_model_test
