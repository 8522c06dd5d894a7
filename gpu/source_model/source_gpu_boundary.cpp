// CPU step boundaries under the reference GPU model: the compiled-code interrupt hand-off, the
// per-boundary work and the branch latch.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gpu/source_gpu.h"
#include "gpu/source_model/source_gpu_model.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_ws.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"

uint64_t g_sd_handoff_taken = 0;
uint64_t g_sd_handoff_slot_taken = 0;
uint64_t g_sd_handoff_slot_skipped = 0;
uint32_t g_sd_handoff_first_pc = 0;

static uint8_t s_latch_pending = 0;
static uint8_t s_handoff_busy = 0;  // the interrupt check of the hand-off is running
static uint32_t s_latch_value = 0;
static uint32_t s_latch_taken = 0;

extern "C" void source_gpu_runtime_latch_bltz(int32_t value, int taken) {
    s_latch_value = static_cast<uint32_t>(value);
    s_latch_taken = taken != 0 ? 1u : 0u;
    s_latch_pending = 1;
}

static bool coprocessor_branch(uint32_t word) {
    return (word >> 26) >= 0x10u && (word >> 26) <= 0x13u && ((word >> 21) & 0x1Fu) == 0x08u;
}

extern "C" int source_gpu_handoff_branch(const CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* target,
                                         int* taken) {
    const uint32_t op = word >> 26;
    const uint32_t rs = (word >> 21) & 0x1Fu;
    const uint32_t rt = (word >> 16) & 0x1Fu;
    const int32_t rs_value = static_cast<int32_t>(cpu->r[rs]);
    const uint32_t branch = pc - 4;
    const uint32_t relative = pc + (static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFFu))) << 2);
    *target = relative;
    switch (op) {
    case 0x00: {
        const uint32_t funct = word & 0x3Fu;
        if (funct != 0x08u && funct != 0x09u) return SOURCE_HANDOFF_ORDINARY;
        // A JALR that overwrites its own target register cannot be resumed from its slot.
        if (funct == 0x09u && ((word >> 11) & 0x1Fu) == rs) return SOURCE_HANDOFF_SKIP;
        *target = cpu->r[rs];
        *taken = 1;
        return SOURCE_HANDOFF_SPLIT;
    }
    case 0x01:
        if (rt == 0x00u) {
            if (s_latch_pending) {
                s_latch_pending = 0;
                *taken = static_cast<int>(s_latch_taken);
            } else {
                *taken = dirty_ram_bltz_taken(branch, word, cpu->r[rs]) != 0 ? 1 : 0;
            }
        } else if (rt == 0x10u) {
            *taken = rs_value < 0;
        } else {
            // BGEZ, BGEZAL and the other REGIMM forms decode as BGEZ.
            *taken = rs_value >= 0;
        }
        return SOURCE_HANDOFF_SPLIT;
    case 0x02:
    case 0x03:
        *target = (branch & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
        *taken = 1;
        return SOURCE_HANDOFF_SPLIT;
    case 0x04: *taken = cpu->r[rs] == cpu->r[rt]; return SOURCE_HANDOFF_SPLIT;
    case 0x05: *taken = cpu->r[rs] != cpu->r[rt]; return SOURCE_HANDOFF_SPLIT;
    case 0x06: *taken = rs_value <= 0; return SOURCE_HANDOFF_SPLIT;
    case 0x07: *taken = rs_value > 0; return SOURCE_HANDOFF_SPLIT;
    default: return coprocessor_branch(word) ? SOURCE_HANDOFF_SKIP : SOURCE_HANDOFF_ORDINARY;
    }
}

static SourceBoundaryProbes s_probes = {nullptr, nullptr, nullptr};

extern "C" void source_gpu_set_boundary_probes(const SourceBoundaryProbes* probes) {
    s_probes = probes != nullptr ? *probes : SourceBoundaryProbes{nullptr, nullptr, nullptr};
}

static uint32_t terminal_return(void) { return s_probes.terminal_return != nullptr ? s_probes.terminal_return() : 0; }

[[noreturn]] static void end_at_terminal(void) {
    std::fflush(nullptr);
    std::exit(0);
}

// The boundary's work: a pending frame boundary is served (a frame return, with its probes and
// the input route's end) and the scheduler recomputes its deadlines; the DMA models' CPU read
// wait is published and the per-boundary probes run.
static void boundary_work(CPUState* cpu, uint32_t pc, uint64_t cycle) {
    if (source_gpu_runtime_active() && source_gpu_serve_boundary(cycle)) {
        const uint32_t returns = g_source_gpu.s.frame_returns;
        if (s_probes.at_return != nullptr) s_probes.at_return(cpu, pc, cycle, returns);
        if (const uint32_t terminal = terminal_return()) {
            if (terminal != returns) source_gpu_fail("terminal observer return does not match declared input endpoint");
            end_at_terminal();
        }
        g_psx_device_gen += 1;
        psx_next_service_cycle = 0;
        g_psx_cycle_fast_limit = 0;
    }
    if (const uint32_t terminal = terminal_return()) {
        if (terminal != g_source_gpu.s.frame_returns || terminal != g_source_gpu.return_s.frame_returns)
            source_gpu_fail("terminal observer missed its source CPU boundary");
        end_at_terminal();
    }
    dma_cpu_read_wait_boundary(0);
    if (s_probes.at_boundary != nullptr) s_probes.at_boundary(cpu, pc, cycle);
}

// The boundary's work, again after each cycle the CPU stalls while a DMA model holds it.
static void cpu_boundary_inner(CPUState* cpu, uint32_t pc, uint64_t cycle) {
    boundary_work(cpu, pc, cycle);
    while (source_boundary_dma_stall(cpu, pc)) boundary_work(cpu, pc, psx_get_cycle_count());
}

// Delivers a due interrupt at the boundary before pc, also when pc is a branch delay slot, which
// translated code cannot split by itself.
static void compiled_irq_handoff(CPUState* cpu, uint32_t pc) {
    if (!g_psx_slice_irq_handoff || g_precise_mode || g_interp_boundary_in_progress || s_handoff_busy ||
        psx_get_in_exception())
        return;
    if (!psx_precise_irq_before_public(cpu, pc)) return;
    uint32_t word = 0;
    uint32_t target = 0;
    int taken = 0;
    const int kind = memory_peek_instruction_word(pc - 4, &word) ? source_gpu_handoff_branch(cpu, pc, word, &target, &taken)
                                                                 : SOURCE_HANDOFF_ORDINARY;
    const uint64_t delivered_before = g_irq_deliver_count;
    if (kind == SOURCE_HANDOFF_ORDINARY) {
        const uint32_t saved_safe = g_dirty_safe_resume_pc;
        cpu->pc = pc;
        g_dirty_safe_resume_pc = pc;
        s_handoff_busy = 1;
        psx_check_interrupts(cpu);
        if (g_irq_deliver_count != delivered_before) {
            if (g_sd_handoff_taken++ == 0) g_sd_handoff_first_pc = pc;
        }
        g_dirty_safe_resume_pc = saved_safe;
        s_handoff_busy = 0;
        return;
    }
    uint32_t slot_word = 0;
    if (kind == SOURCE_HANDOFF_SKIP || !g_psx_slice_slot_take || !memory_peek_instruction_word(pc, &slot_word)) {
        g_sd_handoff_slot_skipped += 1;
        return;
    }
    s_handoff_busy = 1;
    const int delivered = psx_check_interrupts_delay_slot(cpu, pc, target, taken, slot_word);
    s_handoff_busy = 0;
    if (!delivered || g_irq_deliver_count == delivered_before) return;
    g_sd_handoff_slot_taken += 1;
    // The branch's own boundary, which the delivery came in front of. The fetch is the plain
    // one: the observed fetch would run this boundary again.
    cpu_boundary_inner(cpu, pc - 4, psx_get_cycle_count());
    psx_icache_fetch_miss(cpu, pc - 4);
    psx_cyc_step(cpu, psx_cyc_dep_res_mask(word));
    cpu->pc = 0;
}

extern "C" int source_gpu_cpu_boundary(CPUState* cpu, uint32_t pc, uint64_t) {
    if (g_psx_guest_time_frozen || g_psx_render_pass_active) return 0;
    const uint8_t latched = s_latch_pending;
    const uint8_t checking = s_handoff_busy;
    const int delivering = psx_get_in_exception();
    compiled_irq_handoff(cpu, pc);
    // A delivery by the hand-off may have moved guest time on.
    cpu_boundary_inner(cpu, pc, psx_get_cycle_count());
    compiled_irq_handoff(cpu, pc);
    if (latched && !checking && !delivering) s_latch_pending = 0;
    return 0;
}

extern "C" void source_gpu_boundary_reset(void) {
    s_latch_pending = 0;
    s_handoff_busy = 0;
    s_latch_value = s_latch_taken = 0;
}

extern "C" void source_gpu_boundary_reset_for_test(void) {
    source_gpu_boundary_reset();
    s_probes = SourceBoundaryProbes{nullptr, nullptr, nullptr};
    g_sd_handoff_taken = g_sd_handoff_slot_taken = g_sd_handoff_slot_skipped = 0;
    g_sd_handoff_first_pc = 0;
}
