// The boundary trace: inside the cycle window every CPU boundary of the reference GPU model is
// one row of cpu-boundary.tsv with the CPU, its timing fields, the interrupt lines and the last
// precise-slice probe.
#include <cinttypes>

#include "frontend/game_run/source_probes/source_probes.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/dma/dma_read_wait.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/icache.h"

namespace {

constexpr uint32_t kRowsMax = 500000;

FILE* s_trace = nullptr;
bool s_done = false;  // the window has passed
uint32_t s_rows = 0;

void open_trace(void) {
    s_trace = probe_create("cpu-boundary.tsv");
    std::fputs("pc\tcycle\tcache_tag\tcache_active\tsr\tcause\tepc", s_trace);
    for (int i = 0; i < 32; ++i) std::fprintf(s_trace, "\tr%d", i);
    std::fputs("\tread_fudge\tld_absorb\tld_which\tread_absorb_which\tdma_read_wait\tprecise\tdirty\tinterpreter_boundary"
               "\ti_stat\ti_mask\tslice_pc\tslice_deadline\tslice_bound\tslice_cycle\tslice_takes\n",
               s_trace);
}

}  // namespace

void boundary_trace_row(CPUState* cpu, uint32_t pc, uint64_t cycle) {
    ProbeWindow w;
    if (s_done || !probe_window(&w) || cycle < w.start) return;
    if (cycle > w.end) {
        if (s_trace != nullptr) std::fclose(s_trace);
        s_trace = nullptr;
        s_done = true;
        return;
    }
    if (++s_rows > kRowsMax) probe_stop("more than 500,000 boundary trace rows");
    if (s_trace == nullptr) open_trace();
    std::fprintf(s_trace, "%08X\t%" PRIu64 "\t%08X\t%d\t%08X\t%08X\t%08X", pc, cycle, g_psx_icache_tv[(pc >> 2) & 0x3FFu],
                 g_psx_icache_active, cpu->cop0[12], cpu->cop0[13], cpu->cop0[14]);
    for (uint32_t reg : cpu->r) std::fprintf(s_trace, "\t%08X", reg);
    uint32_t slice_pc = 0, deadline = 0, bound = 0;
    uint64_t slice_cycle = 0;
    psx_slice_last_gate(&slice_pc, &deadline, &bound, &slice_cycle);
    std::fprintf(s_trace, "\t%u\t%u\t%u\t%u\t%u\t%d\t%d\t%d\t%08X\t%08X\t%08X\t%u\t%u\t%" PRIu64 "\t%" PRIu64 "\n",
                 cpu->read_fudge, cpu->ld_absorb, cpu->ld_which, cpu->read_absorb_which, dma_cpu_read_penalty(),
                 g_precise_mode, g_dirty_interp_active, g_interp_boundary_in_progress, i_stat, i_mask, slice_pc, deadline,
                 bound, slice_cycle, g_slice_irq_taken);
    std::fflush(s_trace);
}

void boundary_trace_reset_for_test(void) {
    if (s_trace != nullptr) std::fclose(s_trace);
    s_trace = nullptr;
    s_done = false;
    s_rows = 0;
}
