// The GPU reached through the machine core: port stores and loads, and the device-service record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "gpu/memory_hooks.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/device_service.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "support/scratch_dir.h"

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

// The SCPH-1001 shell copies each packet word to the GP0 port with a routine it relocated to RAM
// PC 0x80050B1C (ROM 0xBFC38B1C), register 4 pointing past the word: its port words are keyed by
// the packet word's address, every other port word by the port.
TEST(GpuMmio, TheShellsPacketWriterKeysItsWordsByThePacketWord) {
    const testsupport::ScratchDir dir("gpu-mmio");
    const uint32_t writer_word = 0xAC640000u;  // sw a0, 0(v1): what the ROM holds at the writer
    std::vector<uint8_t> rom(524288);
    for (int i = 0; i < 4; ++i) rom[0x38B1C + i] = uint8_t(writer_word >> (8 * i));
    const std::string bios = (dir.path() / "bios.bin").string();
    FILE* file = std::fopen(bios.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(rom.data(), 1, rom.size(), file);
    std::fclose(file);
    memory_init(bios.c_str());
    const uint32_t crc_before = psx_bios_image.crc32;

    CPUState cpu = {};
    const CPUState* debug_cpu = &cpu;
    GpuHostHooks hooks = {};
    hooks.debug_cpu = &debug_cpu;
    struct Case {
        const char* what;
        uint32_t crc;
        uint32_t store_pc;
        uint32_t ram_word;
        bool cpu_known;
        uint32_t source;
    } cases[] = {
        {"the shell's writer", 0x37157331u, 0x80050B1Cu, writer_word, true, 0x12344u},
        {"another store", 0x37157331u, 0x80050B20u, writer_word, true, 0x1F801810u},
        {"another image", 0x12345678u, 0x80050B1Cu, writer_word, true, 0x1F801810u},
        {"RAM without the writer", 0x37157331u, 0x80050B1Cu, 0u, true, 0x1F801810u},
        {"no CPU context", 0x37157331u, 0x80050B1Cu, writer_word, false, 0x1F801810u},
    };
    for (const Case& c : cases) {
        gpu_test_reset();
        gpu_register_runtime_hooks();
        gpu_install_memory_hooks();
        hooks.debug_cpu = c.cpu_known ? &debug_cpu : nullptr;
        gpu_set_host_hooks(&hooks);
        psx_bios_image.crc32 = c.crc;
        psx_write_word(0x80050B1C, c.ram_word);
        cpu.r[4] = 0x80012348u;
        g_debug_last_store_pc = c.store_pc;
        mmio_write32(0x1F801810, 0xE1000005);
        g_debug_last_store_pc = 0;
        EXPECT_EQ(g_gpu.gp0_cmd_source_addr, c.source) << c.what;
    }
    psx_bios_image.crc32 = crc_before;
    psx_mmio_set_gp0_source_key_hook(nullptr);
    gpu_set_host_hooks(nullptr);
}

}  // namespace

}  // namespace gpu_mmio_test
