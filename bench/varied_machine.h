// A machine powered on for a benchmark, from a blank BIOS image, with varied, partly compressible
// RAM and VRAM contents.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/power_on.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "runtime/cpu_state.h"
#include "runtime/memory/memory.h"

// Devices on, the software GPU, `cpu` reaching the memory map at `pc`, the lower half of RAM and the
// top 256 lines of VRAM filled from a linear congruential sequence. Returns the sequence's next
// state, for a caller that fills more.
inline uint32_t boot_varied_machine(CPUState* cpu, uint32_t pc) {
    std::vector<uint8_t> rom(524288, 0);
    char path[] = "/tmp/psxzorv_bench_rom_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        if (write(fd, rom.data(), rom.size()) != ssize_t(rom.size())) std::abort();
        close(fd);
    }
    memory_init(path);
    unlink(path);
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gpu_init();
    machine_power_on_devices(0);
    std::memset(cpu, 0, sizeof *cpu);
    memory_install_cpu_accessors(cpu);
    cpu->ld_which = 32;
    cpu->pc = pc;
    uint32_t x = 1;
    uint8_t* ram = memory_get_ram_ptr();
    for (uint32_t i = 0; i < memory_get_ram_bytes() / 2; ++i) ram[i] = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    std::vector<uint16_t> pixels(GPU_VRAM_WIDTH * 256);
    for (uint16_t& p : pixels) p = uint16_t((x = x * 1664525u + 1013904223u) >> 16);
    gr_vram_transfer_in(0, 0, GPU_VRAM_WIDTH, 256, pixels.data());
    return x;
}
