// The quiet route of the interrupt check, inline for the interpreter's loops, which take it after
// every control transfer.
#pragma once

#include <cstdint>

#include "runtime/clock/clock.h"
#include "runtime/cpu_state.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/exception_inline.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/trace/lockstep.h"

extern "C" {

// What the quiet route reads and counts, owned by the interrupt check.
struct PsxIrqQuiet {
    uint64_t last_check_cycle;  // ~0: none
    uint32_t last_check_pc;
    uint32_t fast_maintenance;  // quiet checks; every 16,384th takes the full check's maintenance
    uint64_t path_a, path_c;
    PsxIrqCheckObserver observer;
    const PsxExceptionHooks* hooks;  // psx_exception_hooks(), which never moves
};
extern PsxIrqQuiet g_psx_irq_quiet;

}  // extern "C"

namespace irq_quiet {

constexpr uint32_t kMaintenanceMask = 0x3FFF;

// What the quiet check left: the full check is needed, the check is settled (this cycle and PC were
// checked already, or guest time is frozen), or the quiet route counted it.
enum : int { kFullCheck = 0, kSettled = 1, kCounted = 2 };

// The quiet route's count of a check at resume_pc.
__attribute__((always_inline)) inline int count(PsxIrqQuiet& q, uint64_t cycle, uint32_t resume_pc) {
    if (q.observer != nullptr) q.observer(cycle, resume_pc);
    ++q.path_a;
    ++q.path_c;
    ++q.fast_maintenance;
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
    return kCounted;
}

// The check at resume_pc when it takes the quiet route (nothing pending, raised or deferred, no
// session, no idle skip, no maintenance due): counts it as psx_check_interrupts_at would and
// returns kCounted; kSettled when this cycle and PC were checked already or guest time is
// frozen. Returns 0, having changed nothing the full check reads, when the full check is needed.
__attribute__((always_inline)) inline int check_at(CPUState* cpu, uint32_t resume_pc) {
    PsxIrqQuiet& q = g_psx_irq_quiet;
    const uint32_t* acc = g_psx_cyc_local_acc;
    const uint32_t pending = acc != nullptr ? *acc : 0;
    if ((q.last_check_cycle == psx_cycle_count + g_psx_cyc_batch + pending &&
         ((q.last_check_pc ^ resume_pc) & 0x1FFFFFFFu) == 0) ||
        g_psx_guest_time_frozen)
        return kSettled;
    // A batch to fold in may service devices, and maintenance calls hooks: both take the full check.
    if ((pending | g_psx_cyc_batch | g_psx_cyc_batch_limit) != 0 || ((q.fast_maintenance + 1) & kMaintenanceMask) == 0)
        return kFullCheck;
    const PsxExceptionHooks* h = q.hooks;
    if ((uint32_t(g_psx_in_exception) | g_psx_defer_switch_flag | (i_stat & i_mask) |
         (cpu->cop0[PSX_COP0_SR] & cpu->cop0[PSX_COP0_CAUSE] & 0x300u)) != 0 ||
        h->netplay_active != nullptr || h->selfcheck_defer_present != nullptr ||
        (h->savestate_pending != nullptr && *h->savestate_pending != 0) || exception_inline::idle_skip_enabled())
        return kFullCheck;
    return count(q, psx_cycle_count, resume_pc);
}

// check_at for the transfer of a whole block entered right after a check the quiet route counted,
// nothing having run since but that block: the block charged cycles (so this cycle was not checked
// yet) and changed none of frozen time, the exception state, sessions, a pending savestate or idle
// skip, so only what a block's words can change is asked again.
__attribute__((always_inline)) inline int check_again_at(CPUState* cpu, uint32_t resume_pc) {
    PsxIrqQuiet& q = g_psx_irq_quiet;
    const uint32_t* acc = g_psx_cyc_local_acc;
    if (((acc != nullptr ? *acc : 0) | g_psx_cyc_batch | g_psx_cyc_batch_limit) != 0 ||
        ((q.fast_maintenance + 1) & kMaintenanceMask) == 0 ||
        ((i_stat & i_mask) | (cpu->cop0[PSX_COP0_SR] & cpu->cop0[PSX_COP0_CAUSE] & 0x300u)) != 0)
        return check_at(cpu, resume_pc);
    return count(q, psx_cycle_count, resume_pc);
}

// The checks after a check the quiet route counted, while only whole blocks run that raise nothing
// and call nothing: each answers as check_at would. A block that touches neither memory nor a
// coprocessor changes none of what the quiet route reads but the cycle count; the counts are added
// when the run closes, or before a block that may reach a device (run_flush), before anything else
// runs.
struct QuietRun {
    bool open;
    uint32_t counted;  // checks counted and not yet added
    uint32_t left;     // checks the run may still count before the maintenance falls due
};

// Opens the run after check_at counted a check; it stays closed where a check observer or the
// recording suppression wants each check seen.
__attribute__((always_inline)) inline void run_open(QuietRun& run) {
    const PsxIrqQuiet& q = g_psx_irq_quiet;
    run.open = q.observer == nullptr && g_ls_suppress_record <= 0;
    run.counted = 0;
    run.left = kMaintenanceMask - (q.fast_maintenance & kMaintenanceMask);
}

// run_open for the checks of run_check and run_check_again, which ask no settled test. The count
// (with the batch and the accumulator folded in) never falls while only blocks run: past the last
// full check's cycle, no check of the run finds that cycle and PC checked already. Where the check
// counted was not past it, the run counts none itself (left 0): check_at answers its next check.
__attribute__((always_inline)) inline void run_open_past(QuietRun& run) {
    run_open(run);
    // A last check cycle of ~0 (none) is never reached.
    if (g_psx_irq_quiet.last_check_cycle + 1 > psx_cycle_count) run.left = 0;
}

// Adds the run's counts; it stays open.
__attribute__((always_inline)) inline void run_flush(QuietRun& run) {
    PsxIrqQuiet& q = g_psx_irq_quiet;
    q.path_a += run.counted;
    q.path_c += run.counted;
    q.fast_maintenance += run.counted;
    run.counted = 0;
}

// Adds the run's counts and closes it.
__attribute__((always_inline)) inline void run_close(QuietRun& run) {
    run_flush(run);
    run.open = false;
}

// The next check of a run opened by run_open_past; kFullCheck once the maintenance falls due (the
// caller then closes the run and asks check_at).
__attribute__((always_inline)) inline int run_check(QuietRun& run) {
    const uint32_t* acc = g_psx_cyc_local_acc;
    const uint32_t pending = acc != nullptr ? *acc : 0;
    // A word of the run that went through the single step (an earlier block's load window still
    // open) may have opened a batch, which the full check would fold in first. The run opened with
    // no batch and no device has run since: the batch stays short of the next service, so folding
    // it later changes nothing the check answers.
    if (pending != 0 || run.left == 0) return kFullCheck;
    --run.left;
    ++run.counted;
    return kCounted;
}

// run_check after a block that loaded, stored or ran outside the plain state, entered with the run's
// counts added (run_flush) and run whole with no device service: what its words may have changed (a
// batch, a raised interrupt) is asked again, as check_again_at asks it.
__attribute__((always_inline)) inline int run_check_again(QuietRun& run, const CPUState* cpu) {
    const uint32_t* acc = g_psx_cyc_local_acc;
    const uint32_t pending = acc != nullptr ? *acc : 0;
    if ((pending | g_psx_cyc_batch | g_psx_cyc_batch_limit) != 0 || run.left == 0 ||
        ((i_stat & i_mask) | (cpu->cop0[PSX_COP0_SR] & cpu->cop0[PSX_COP0_CAUSE] & 0x300u)) != 0)
        return kFullCheck;
    --run.left;
    ++run.counted;
    return kCounted;
}

}  // namespace irq_quiet
