// Transfer histories and the shaded-quad capture.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/gpu/fake_backend.h"
#include "gpu/diagnostics/gpu_history.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"

namespace gpu_history_test {

namespace {

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

TEST(GpuHistory, UploadRecordsRegistersStackAndFirstWords) {
    gpu_test_reset();
    static CPUState cpu = {};
    static const CPUState* cpu_ptr = &cpu;
    static uint32_t function = 0x80012340;
    static uint64_t frame = 77;
    std::vector<uint8_t> ram(0x200000);
    g_psx_ram = ram.data();  // the machine reset gives the bus its own RAM back
    uint32_t stack_top = 0xDEADBEEF;
    std::memcpy(ram.data() + 0x1000, &stack_top, 4);
    cpu.r[29] = 0x80001000;
    cpu.r[31] = 0x80020000;
    cpu.r[4] = 44;
    GpuHostHooks hooks = {};
    hooks.debug_cpu = &cpu_ptr;
    hooks.current_function = &function;
    psx_host_frame_counter_register(&frame);
    gpu_set_host_hooks(&hooks);
    gp0({0xA0000000, vtx(3, 4), 0x00020004, 1, 2, 3, 4, 5});
    ASSERT_EQ(gpu_get_a0_count(), 1u);
    uint32_t x, y, w, h, d0, d1, count, fn, sp, ra, s1, s2, a0, a1, fr, block[10];
    ASSERT_EQ(gpu_get_a0_history(0, &x, &y, &w, &h, &d0, &d1, &count), 1);
    EXPECT_EQ(std::vector<uint32_t>({x, y, w, h, d0, d1, count}), std::vector<uint32_t>({3, 4, 4, 2, 1, 2, 4}));
    ASSERT_EQ(gpu_get_a0_extra(0, &fn, &sp, &ra, &s1, block), 1);
    EXPECT_EQ(fn, 0x80012340u);
    EXPECT_EQ(ra, 0x80020000u);
    EXPECT_EQ(block[0], 0xDEADBEEFu);
    ASSERT_EQ(gpu_get_a0_src(0, &s2, &a0, &a1, &fr), 1);
    EXPECT_EQ(a0, 44u);
    EXPECT_EQ(fr, 77u);
    EXPECT_EQ(gpu_get_a0_history(1, &x, &y, &w, &h, &d0, &d1, &count), 0);
}

TEST(GpuHistory, OnlyTheFirst128UploadsAreRecorded) {
    gpu_test_reset();
    for (int i = 0; i < 129; i++) gp0({0xA0000000, vtx(i, 0), 0x00010001, 0});
    EXPECT_EQ(gpu_get_a0_count(), 128u);
    uint32_t v[7];
    EXPECT_EQ(gpu_get_a0_history(128, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
    ASSERT_EQ(gpu_get_a0_history(127, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 1);
    EXPECT_EQ(v[0], 127u);
}

TEST(GpuHistory, ReadRingKeepsTheLast256) {
    gpu_test_reset();
    for (int i = 0; i < 300; i++) {
        gp0({0xC0000000, vtx(i, 0), 0x00010002});
        gpu_read_gpuread();
    }
    EXPECT_EQ(gpu_get_c0_total(), 300u);
    EXPECT_EQ(gpu_get_c0_count(), 256u);
    uint32_t v[10];
    ASSERT_EQ(gpu_get_c0_history(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]), 1);
    EXPECT_EQ(v[0], 44u) << "record 0 is the 45th read";
    EXPECT_EQ(v[9], 1u) << "one GPUREAD word";
    EXPECT_EQ(gpu_get_c0_history(256, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]), 0);
}

TEST(GpuHistory, ShadedQuadCaptureHoldsUpTo32QuadsPerArming) {
    gpu_test_reset();
    gp0({0xE4000000 | (511u << 10) | 1023, 0xE5000000 | 10});
    gp0({0x38000001, vtx(0, 0), 2, vtx(8, 0), 3, vtx(0, 8), 4, vtx(8, 8)});
    gpu_arm_shaded_quad_capture();
    for (int i = 0; i < 40; i++) gp0({0x38000001, vtx(0, 0), 2, vtx(8, 0), 3, vtx(0, 8), 4, vtx(8, 8)});
    const GpuShadedQuadRecord* records = nullptr;
    ASSERT_EQ(gpu_get_shaded_quad_capture(&records), 32u);
    EXPECT_EQ(records[0].x[1], 18);
    EXPECT_EQ(records[0].color[3], 4u);
    gp0({0x38000001, vtx(0, 0), 2, vtx(8, 0), 3, vtx(0, 8), 4, vtx(8, 8)});
    gpu_arm_shaded_quad_capture();
    EXPECT_EQ(gpu_get_shaded_quad_capture(&records), 0u) << "reading disarms";
}

}  // namespace

}  // namespace gpu_history_test
