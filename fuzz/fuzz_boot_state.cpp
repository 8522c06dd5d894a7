// Fuzz target: savestate containers through the loader, as raw input and as edits (truncation and
// bit flips) of a valid state. Every input is either loaded or refused; a refusal changes nothing.
#include <zlib.h>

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
#include "runtime/pst_writer.h"
#include "state/savestates/boot_state.h"

namespace {

// Sections at least this long stay raw in the compressed state to edit: inflating RAM, VRAM and
// sound RAM anew for every input made each one cost milliseconds, and their framing is the same.
constexpr uint64_t kLargeSection = 64u * 1024;

CPUState s_cpu;
// Valid states to edit: one whose small sections are compressed, and one all raw, as rewind keeps it.
std::vector<uint8_t> s_valid[2];
// RAM and CPU as the last accepted load left them: a refused load must leave both unchanged. Kept
// across inputs, so that an input copies nothing unless its load is accepted.
std::vector<uint8_t> s_ram;
CPUState s_cpu_before;

void remember_machine() {
    std::memcpy(s_ram.data(), memory_get_ram_ptr(), s_ram.size());
    s_cpu_before = s_cpu;
}

// The raw container with each section from 256 bytes up to kLargeSection compressed (encoding 1).
std::vector<uint8_t> compress_small_sections(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out(raw.begin(), raw.begin() + BOOT_STATE_HEADER_BYTES);
    const uint32_t count = pst_load_u32(raw.data() + 28);
    size_t at = BOOT_STATE_HEADER_BYTES;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = raw.data() + at;
        const uint64_t length = pst_load_u64(head + 8);
        const uint8_t* payload = head + BOOT_STATE_SECTION_HEADER_BYTES;
        at += BOOT_STATE_SECTION_HEADER_BYTES + size_t(length);
        uint8_t record[BOOT_STATE_SECTION_HEADER_BYTES];
        std::memcpy(record, head, sizeof record);
        if (length < BOOT_STATE_COMPRESS_MIN || length >= kLargeSection) {
            out.insert(out.end(), record, record + sizeof record);
            out.insert(out.end(), payload, payload + length);
            continue;
        }
        std::vector<uint8_t> packed(4 + compressBound(uLong(length)));
        uLongf packed_length = uLongf(packed.size() - 4);
        if (compress2(packed.data() + 4, &packed_length, payload, uLong(length), 1) != Z_OK) std::abort();
        pst_store_u32(packed.data(), uint32_t(length));
        pst_store_u32(record + 4, 1);
        pst_store_u64(record + 8, 4 + packed_length);
        out.insert(out.end(), record, record + sizeof record);
        out.insert(out.end(), packed.begin(), packed.begin() + 4 + long(packed_length));
    }
    return out;
}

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
    if (!boot_state_save_buffer_raw(&s_cpu, 1, 2, &bytes, &size)) std::abort();
    s_valid[1].assign(bytes, bytes + size);
    std::free(bytes);
    s_valid[0] = compress_small_sections(s_valid[1]);
    if (!boot_state_load_buffer(s_valid[0].data(), s_valid[0].size(), 1, 2, &s_cpu)) std::abort();
    s_ram.resize(memory_get_ram_bytes());
    remember_machine();
    return 0;
}

// First byte even: the rest is the container. Odd: the rest is a list of edits of a valid state (the
// raw one when bit 1 is set), a u32 truncation length then u32 bit positions to flip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static std::vector<uint8_t> state;  // its storage is reused from input to input
    if ((data[0] & 1) == 0) {
        state.assign(data + 1, data + size);
    } else {
        state = s_valid[(data[0] >> 1) & 1];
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
    if (boot_state_load_buffer(state.data(), state.size(), 1, 2, &s_cpu)) {
        remember_machine();
        return 0;
    }
    if (std::memcmp(s_ram.data(), memory_get_ram_ptr(), s_ram.size()) != 0) std::abort();
    if (std::memcmp(&s_cpu_before, &s_cpu, sizeof s_cpu_before) != 0) std::abort();
    return 0;
}
