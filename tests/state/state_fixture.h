// A booted machine for savestate tests: bus, GPU on the software back end, SPU, counters and
// interrupts at power-on, a CPU context, and helpers to fill and compare the machine's memories.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/mdec/mdec.h"
#include "devices/power_on.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/pst_writer.h"
#include "state/savestates/boot_state.h"
#include "support/machine/guest_machine.h"

namespace statetest {

constexpr uint32_t kIntegrity = 0x1234ABCDu;
constexpr uint32_t kEntry = 0x80010000u;

// Everything the tests compare after a load.
struct MachineImage {
    std::vector<uint8_t> ram, vram, scratchpad, spu_ram;
    CPUState cpu;
    uint32_t stat, mask;
    bool operator==(const MachineImage& o) const {
        return ram == o.ram && vram == o.vram && scratchpad == o.scratchpad && spu_ram == o.spu_ram &&
               std::memcmp(&cpu, &o.cpu, sizeof cpu) == 0 && stat == o.stat && mask == o.mask;
    }
};

inline void boot_machine(bool ram_8mb = false) {
    memtest::boot(ram_8mb);
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gpu_init();
    machine_power_on_devices(0);
}

inline std::vector<uint8_t> read_vram() {
    std::vector<uint8_t> v(GPU_VRAM_BYTES);
    gr_vram_transfer_out(0, 0, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, reinterpret_cast<uint16_t*>(v.data()));
    return v;
}

inline MachineImage capture(const CPUState& cpu) {
    MachineImage m;
    m.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + memory_get_ram_bytes());
    m.vram = read_vram();
    m.scratchpad.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 1024);
    m.spu_ram.assign(spu_get_ram_ptr(), spu_get_ram_ptr() + 512 * 1024);
    m.cpu = cpu;
    m.stat = i_stat;
    m.mask = i_mask;
    return m;
}

// Fills memories and registers with a pattern that depends on seed.
inline void scramble(CPUState& cpu, uint32_t seed) {
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    uint8_t* ram = memory_get_ram_ptr();
    for (uint32_t i = 0; i < memory_get_ram_bytes(); i += 4096) ram[i + (next() & 4095)] = uint8_t(next());
    std::vector<uint16_t> pixels(64 * 64);
    for (uint16_t& p : pixels) p = uint16_t(next());
    gr_vram_transfer_in(int(next() % 900), int(next() % 400), 64, 64, pixels.data());
    for (int i = 0; i < 1024; ++i) memory_get_scratchpad_ptr()[i] = uint8_t(next());
    for (int i = 0; i < 4096; ++i) spu_get_ram_ptr()[next() & 0x7FFFF] = uint8_t(next());
    for (int i = 1; i < 32; ++i) cpu.r[i] = next();
    cpu.pc = 0x80010000u + (next() & 0xFFFC);
    cpu.hi = next();
    cpu.lo = next();
    cpu.cop0[12] = next() & 0x10000401u;
    for (int i = 0; i < 32; ++i) cpu.gte_data[i] = next();
    i_stat = next() & 0x7FF;
    i_mask = next() & 0x7FF;
}

// A 320 x 240 display of a diagonal gradient at VRAM (0, 0), for pictures taken of the screen.
inline void show_gradient_display() {
    std::vector<uint16_t> pixels(320 * 240);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            pixels[size_t(y) * 320 + x] = uint16_t((x / 10) | ((y / 8) << 5) | (((x + y) / 18) << 10));
        }
    }
    gr_vram_transfer_in(0, 0, 320, 240, pixels.data());
    gpu_write_gp1(0x08000001u);
    gpu_write_gp1(0x03000000u);
}

// One section record of a container, for building altered containers.
struct Record {
    uint32_t id;
    uint32_t encoding;
    std::vector<uint8_t> payload;
};

inline std::vector<Record> split(const std::vector<uint8_t>& state) {
    std::vector<Record> out;
    size_t at = BOOT_STATE_HEADER_BYTES;
    while (at + 16 <= state.size()) {
        Record r;
        r.id = pst_load_u32(&state[at]);
        r.encoding = pst_load_u32(&state[at + 4]);
        const size_t length = size_t(pst_load_u64(&state[at + 8]));
        r.payload.assign(state.begin() + long(at + 16), state.begin() + long(at + 16 + length));
        out.push_back(std::move(r));
        at += 16 + length;
    }
    return out;
}

// The header of `original` with the record count set, then the records.
inline std::vector<uint8_t> join(const std::vector<uint8_t>& original, const std::vector<Record>& records) {
    std::vector<uint8_t> out(original.begin(), original.begin() + BOOT_STATE_HEADER_BYTES);
    pst_store_u32(&out[28], uint32_t(records.size()));
    for (const Record& r : records) {
        uint8_t h[16];
        pst_store_u32(h, r.id);
        pst_store_u32(h + 4, r.encoding);
        pst_store_u64(h + 8, r.payload.size());
        out.insert(out.end(), h, h + 16);
        out.insert(out.end(), r.payload.begin(), r.payload.end());
    }
    return out;
}

inline std::vector<uint8_t> save_raw(const CPUState& cpu) {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(boot_state_save_buffer_raw(&cpu, kIntegrity, kEntry, &bytes, &size), 1);
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        boot_machine();
        testsupport::install_guest_cpu(cpu);
        boot_state_vram_mirror_reset();
    }
    CPUState cpu;
};

// A machine that runs guest programs under the interpreter with their interrupts routed; the test
// is skipped where no guest program was built.
class GuestProgramMachine : public Machine {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        Machine::SetUp();
        testsupport::route_guest_interrupts(cpu);
        psx_bios_activate(&testsupport::kHandlerInterpreter);
    }
};

}  // namespace statetest
