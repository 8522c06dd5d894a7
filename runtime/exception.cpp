// Exception delivery, the least the interpreter needs: entries are made in place (the guest's
// handler then runs as ordinary code), never nested, so nothing is ever being delivered.
#include "runtime/exception.h"

#include <cstdio>

#include "runtime/clock.h"
#include "runtime/fatal.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interrupts.h"

extern "C" {
uint64_t g_irq_deliver_count = 0;
int g_rfe_escape_pending = 0;
uint32_t g_async_rfe_resume_pc = 0;
}

static uint64_t s_last_check_cycle = ~0ull;
static uint32_t s_last_check_pc = 0;

extern "C" int psx_get_in_exception(void) { return 0; }

extern "C" int psx_syscall(CPUState* cpu) {
    interp_exception(cpu, 8, 0, cpu->pc);
    return 1;
}

extern "C" int psx_break_enter_guest_vector(CPUState* cpu, uint32_t pc) {
    dirty_ram_ld_delay_flush(cpu);
    if (cpu->cop0[PSX_COP0_SR] & (1u << 22)) return 0;
    interp_exception(cpu, 9, 0, pc);
    return 1;
}

extern "C" void psx_break(CPUState* cpu, uint32_t code, uint32_t pc) {
    dirty_ram_ld_delay_flush(cpu);
    char message[64];
    std::snprintf(message, sizeof message, "BREAK @ PC=0x%08X, code=0x%05X", pc, code);
    psx_fatal_halt(message);
}

// With in-place entries the guest's own RFE and jump finish the return: nothing to escape.
extern "C" void psx_rfe_mark_escape(void) {}
extern "C" void psx_rfe_escape_check(CPUState*) {}

extern "C" void psx_check_interrupts(CPUState* cpu) {
    if (g_psx_cyc_batch != 0 || g_psx_cyc_batch_limit != 0 || g_psx_cyc_local_acc != nullptr) psx_cyc_batch_flush();
    s_last_check_cycle = psx_cycle_count;
    s_last_check_pc = cpu->pc & 0x1FFFFFFFu;
    uint32_t& cause = cpu->cop0[PSX_COP0_CAUSE];
    cause = (i_stat & i_mask & 0x7FFu) ? (cause | 0x400u) : (cause & ~0x400u);
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    if (!(sr & 1u) || !(sr & cause & 0xFF00u)) return;
    interp_exception(cpu, 0, 0, cpu->pc);
    ++g_irq_deliver_count;
}

extern "C" void psx_check_interrupts_at(CPUState* cpu, uint32_t) { psx_check_interrupts(cpu); }

extern "C" int psx_interrupts_checked_at_current_cycle(uint32_t pc) {
    return s_last_check_cycle == psx_get_cycle_count() && s_last_check_pc == (pc & 0x1FFFFFFFu);
}

extern "C" int psx_defer_switch_pending(void) { return 0; }
