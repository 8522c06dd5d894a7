// Call contract: what a callee run natively must leave behind before interpretation goes on.
#include "runtime/interpreter/call_contract.h"

#include "runtime/exceptions/traps.h"
#include "runtime/exec_state.h"

extern "C" {
uint64_t g_psx_bail_first = 0;
uint64_t g_psx_bail_resolved = 0;
}

extern "C" int psx_call_contract(CPUState* cpu, uint32_t return_address, uint32_t sp_before) {
    const uint32_t sp = cpu->r[29];
    if (g_psx_call_bail) {
        if (cpu->pc != return_address || sp != sp_before) return 1;
        g_psx_call_bail = 0;
        ++g_psx_bail_resolved;
        cpu->pc = 0;
        return 0;
    }
    const uint32_t ra = cpu->r[31];
    if (sp == sp_before && ra == return_address) return 0;
    g_psx_call_bail = 1;
    ++g_psx_bail_first;
    psx_bail_record(return_address, sp_before, ra, sp);
    cpu->pc = ra;
    return 1;
}
