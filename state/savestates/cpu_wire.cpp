// The CPU state's 592-byte wire form in the container (section 1).
#include <cstring>

#include "runtime/pst_writer.h"
#include "state/savestates/boot_state.h"

void cpu_state_wire_write(const CPUState* cpu, uint8_t* out) {
    for (int i = 0; i < 32; ++i) pst_store_u32(out + 4 * i, cpu->r[i]);
    pst_store_u32(out + 128, cpu->pc);
    pst_store_u32(out + 132, cpu->hi);
    pst_store_u32(out + 136, cpu->lo);
    for (int i = 0; i < 32; ++i) {
        pst_store_u32(out + 140 + 4 * i, cpu->cop0[i]);
        pst_store_u32(out + 268 + 4 * i, cpu->gte_data[i]);
        pst_store_u32(out + 396 + 4 * i, cpu->gte_ctrl[i]);
    }
    pst_store_u64(out + 524, cpu->muldiv_ready_cycle);
    pst_store_u64(out + 532, cpu->gte_ready_cycle);
    std::memcpy(out + 540, cpu->read_absorb, 33);
    out[573] = cpu->read_absorb_which;
    out[574] = cpu->read_fudge;
    out[575] = cpu->ld_which;
    pst_store_u32(out + 576, cpu->ld_absorb);
    pst_store_u32(out + 580, cpu->interp_delayed_reg);
    pst_store_u32(out + 584, cpu->interp_delayed_value);
    pst_store_u32(out + 588, cpu->interp_delayed_pending);
}

int cpu_state_wire_read(const uint8_t* bytes, uint32_t size, CPUState* cpu) {
    if (bytes == nullptr || cpu == nullptr || size != BOOT_STATE_CPU_WIRE_BYTES) return 0;
    const uint32_t delayed_reg = pst_load_u32(bytes + 580);
    const uint32_t delayed_pending = pst_load_u32(bytes + 588);
    if (bytes[573] > 32 || bytes[574] > 32 || bytes[575] > 32) return 0;
    if (delayed_reg >= 32 || delayed_pending > 1 || (delayed_pending == 1 && delayed_reg == 0)) return 0;
    for (int i = 0; i < 32; ++i) cpu->r[i] = pst_load_u32(bytes + 4 * i);
    cpu->pc = pst_load_u32(bytes + 128);
    cpu->hi = pst_load_u32(bytes + 132);
    cpu->lo = pst_load_u32(bytes + 136);
    for (int i = 0; i < 32; ++i) {
        cpu->cop0[i] = pst_load_u32(bytes + 140 + 4 * i);
        cpu->gte_data[i] = pst_load_u32(bytes + 268 + 4 * i);
        cpu->gte_ctrl[i] = pst_load_u32(bytes + 396 + 4 * i);
    }
    cpu->muldiv_ready_cycle = pst_load_u64(bytes + 524);
    cpu->gte_ready_cycle = pst_load_u64(bytes + 532);
    std::memcpy(cpu->read_absorb, bytes + 540, 33);
    cpu->read_absorb_which = bytes[573];
    cpu->read_fudge = bytes[574];
    cpu->ld_which = bytes[575];
    cpu->ld_absorb = pst_load_u32(bytes + 576);
    cpu->interp_delayed_reg = delayed_reg;
    cpu->interp_delayed_value = pst_load_u32(bytes + 584);
    cpu->interp_delayed_pending = delayed_pending;
    return 1;
}
