// BIOS high-level emulation: the ring of the calls the hook saw, for the debug server.
#include <cstring>

#include "runtime/bios/bios_hle.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/ring_memory.h"

namespace {
constexpr uint32_t kCurrentTcbPointer = 0xA0000108u;
constexpr uint64_t kRepeatWindow = 8;
}  // namespace

static PsxHleRecord s_ring[PSX_HLE_RING_SIZE];
static uint64_t s_ring_seq = 0;

// The running thread's TCB address: the word that the kernel's pointer at 0xA0000108 names.
static uint32_t current_tcb(const CPUState* cpu) {
    const uint32_t pointer = cpu->read_word(kCurrentTcbPointer);
    if (pointer == 0 || (pointer & 0x1FFFFFFFu) >= g_psx_ram_size) return 0;
    return cpu->read_word(pointer);
}

void bios_hle_record(const CPUState* cpu, uint32_t vector, uint32_t function, uint8_t route, uint32_t result) {
    PsxHleRecord r = {};
    r.vector = vector;
    r.function = function;
    for (int i = 0; i < 4; ++i) r.a[i] = cpu->r[4 + i];
    r.ra = cpu->r[31];
    r.v0 = result;
    r.tcb = current_tcb(cpu);
    r.route = route;
    r.in_exception = psx_get_in_exception() != 0 ? 1 : 0;
    const uint64_t now = psx_get_cycle_count();

    const uint64_t look = s_ring_seq < kRepeatWindow ? s_ring_seq : kRepeatWindow;
    for (uint64_t back = 1; back <= look; ++back) {
        PsxHleRecord& old = s_ring[(s_ring_seq - back) % PSX_HLE_RING_SIZE];
        if (old.vector == r.vector && old.function == r.function && old.route == r.route &&
            std::memcmp(old.a, r.a, sizeof r.a) == 0 && old.ra == r.ra && old.v0 == r.v0 && old.tcb == r.tcb &&
            old.in_exception == r.in_exception) {
            ++old.repeat;
            old.cycle_last = now;
            return;
        }
    }
    r.seq = s_ring_seq;
    r.cycle_first = r.cycle_last = now;
    r.repeat = 1;
    s_ring[s_ring_seq % PSX_HLE_RING_SIZE] = r;
    ++s_ring_seq;
}

void bios_hle_ring_clear(void) {
    if (s_ring_seq != 0) ring_memory_wipe(s_ring, sizeof s_ring);
    s_ring_seq = 0;
}

extern "C" uint64_t psx_hle_ring_seq(void) { return s_ring_seq; }

extern "C" const PsxHleRecord* psx_hle_ring_entry(uint64_t seq) {
    if (seq >= s_ring_seq || s_ring_seq > seq + PSX_HLE_RING_SIZE) return nullptr;
    return &s_ring[seq % PSX_HLE_RING_SIZE];
}
