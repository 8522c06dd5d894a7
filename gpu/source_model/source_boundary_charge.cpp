// The charges of the reference GPU model's CPU boundaries: the register mask of the instruction a
// hand-off completes, and the cycle the CPU stalls at a boundary while a DMA model holds it.
#include "gpu/source_model/source_gpu_model.h"

#include "runtime/clock/clock.h"
#include "runtime/dma/dma_source.h"
#include "runtime/memory/icache.h"

namespace {

enum : uint8_t { RS = 1, RT = 2, RD = 4, R31 = 8 };

uint8_t primary_roles(uint32_t word) {
    const uint32_t op = word >> 26, rt = (word >> 16) & 0x1Fu;
    switch (op) {
    case 0x01: return (rt == 16 || rt == 17) ? RS | R31 : RS;
    case 0x03: return R31;
    case 0x04:
    case 0x05: return RS | RT;
    case 0x06:
    case 0x07: return RS;
    case 0x0F: return RT;
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B:
    case 0x2E: return RS | RT;
    default:
        if (op >= 0x08 && op <= 0x0E) return RS | RT;
        if (op >= 0x20 && op <= 0x26) return RS;
        return 0;
    }
}

uint8_t special_roles(uint32_t word) {
    const uint32_t fn = word & 0x3Fu;
    switch (fn) {
    case 0x00:
    case 0x02:
    case 0x03: return RT | RD;
    case 0x04:
    case 0x06:
    case 0x07: return RS | RT | RD;
    case 0x08:
    case 0x09: return RS | RD;
    case 0x10:
    case 0x12: return RD;
    case 0x11:
    case 0x13: return RS;
    case 0x2A:
    case 0x2B: return RS | RT | RD;
    default:
        if (fn >= 0x18 && fn <= 0x1B) return RS | RT;
        if (fn >= 0x20 && fn <= 0x27) return RS | RT | RD;
        return 0;
    }
}

}  // namespace

extern "C" uint32_t psx_cyc_dep_res_mask(uint32_t word) {
    const uint8_t roles = (word >> 26) == 0 ? special_roles(word) : primary_roles(word);
    uint32_t mask = 0;
    if (roles & RS) mask |= 1u << ((word >> 21) & 0x1Fu);
    if (roles & RT) mask |= 1u << ((word >> 16) & 0x1Fu);
    if (roles & RD) mask |= 1u << ((word >> 11) & 0x1Fu);
    if (roles & R31) mask |= 1u << 31;
    return mask;
}

extern "C" int source_boundary_dma_stall(CPUState* cpu, uint32_t pc) {
    if (!dma_cpu_source_halted() || cpu->read_word == nullptr) return 0;
    if ((cpu->read_word(pc) >> 26) == 0x12u) return 0;
    const uint64_t before = psx_get_cycle_count();
    psx_icache_fetch_miss(cpu, pc);
    uint8_t& credit = cpu->read_absorb[cpu->read_absorb_which < 33 ? cpu->read_absorb_which : 32];
    const bool absorbed = credit != 0;
    uint32_t owed = absorbed ? 0 : 1;
    if (absorbed) --credit;
    // The compiled code's accumulator and the batch go in with the stalled cycle.
    if (g_psx_cyc_local_acc != nullptr) {
        owed += *g_psx_cyc_local_acc;
        *g_psx_cyc_local_acc = 0;
    }
    owed += g_psx_cyc_batch;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (owed != 0) psx_advance_cycles_slow(owed);
    psx_devices_service_to_now();
    // A clock that cannot move (a replay) cannot be waited on.
    return absorbed || psx_get_cycle_count() != before;
}
