// The GPU reached through the machine core: port stores and loads, and the device-service record.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "runtime/device_service.h"
#include "runtime/memory/mmio.h"

namespace gpu_mmio_test {

namespace {

TEST(GpuMmio, PortsReachTheRegisteredGpu) {
    gpu_test_reset();
    gpu_register_runtime_hooks();
    mmio_write32(0x1F801814, 0x03000000);
    mmio_write32(0x1F801810, 0xE1000005);
    EXPECT_EQ(mmio_read32(0x1F801814) & 0x00800000u, 0u) << "display on";
    EXPECT_EQ(mmio_read32(0x1F801814) & 15u, 5u);
    EXPECT_EQ(g_gpu.gp0_cmd_source_addr, 0x1F801810u) << "port words carry the port address";
    mmio_write32(0x1F801814, 0x10000007);
    EXPECT_EQ(mmio_read32(0x1F801810), 2u);
    const PsxGpuHooks* hooks = psx_devices_gpu();
    EXPECT_EQ(hooks->queue_cycles_to_event(), 0xFFFFFFFFu) << "no timed queue, no draw timing";
    EXPECT_EQ(hooks->video_standard_is_pal(), 0);
}

}  // namespace

}  // namespace gpu_mmio_test
