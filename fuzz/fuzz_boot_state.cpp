// Fuzz target: savestate containers through the loader, as raw input and as edits (truncation and
// bit flips) of a valid state. Every input is either loaded or refused; a refusal changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/mdec/mdec.h"
#include "devices/power_on.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "fuzz/fuzz_files.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/memory/memory.h"
#include "state/savestates/boot_state.h"

namespace {

CPUState s_cpu;
std::vector<uint8_t> s_valid;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::vector<uint8_t> rom(524288, 0);
    memory_init(fuzz_files::write("bios.bin", rom.data(), rom.size()).c_str());
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gpu_init();
    machine_power_on_devices(0);
    memory_install_cpu_accessors(&s_cpu);
    s_cpu.ld_which = 32;
    s_cpu.pc = 0x80010000u;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer(&s_cpu, 1, 2, &bytes, &size)) std::abort();
    s_valid.assign(bytes, bytes + size);
    std::free(bytes);
    return 0;
}

// First byte even: the rest is the container. Odd: the rest is a list of edits of the valid state,
// a u32 truncation length then u32 bit positions to flip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> state;
    if ((data[0] & 1) == 0) {
        state.assign(data + 1, data + size);
    } else {
        state = s_valid;
        size_t at = 1;
        if (at + 4 <= size) {
            uint32_t keep;
            std::memcpy(&keep, data + at, 4);
            state.resize(std::min<size_t>(state.size(), keep));
            at += 4;
        }
        for (; at + 4 <= size && !state.empty(); at += 4) {
            uint32_t bit;
            std::memcpy(&bit, data + at, 4);
            state[(bit >> 3) % state.size()] ^= uint8_t(1u << (bit & 7));
        }
    }
    const std::vector<uint8_t> ram(memory_get_ram_ptr(), memory_get_ram_ptr() + memory_get_ram_bytes());
    const CPUState before = s_cpu;
    if (!boot_state_load_buffer(state.data(), state.size(), 1, 2, &s_cpu)) {
        if (std::memcmp(ram.data(), memory_get_ram_ptr(), ram.size()) != 0) std::abort();
        if (std::memcmp(&before, &s_cpu, sizeof before) != 0) std::abort();
    }
    return 0;
}
