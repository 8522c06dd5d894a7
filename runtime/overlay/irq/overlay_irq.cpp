// Interrupt checks asked for by running native units, classified into one decision counter each.
#include "runtime/overlay/irq/overlay_irq.h"

#include "runtime/clock/clock.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/coherence/overlay_escape.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/overlay/overlay_registry.h"

namespace {

enum Decision { kDeferred, kSuppressed, kNonePending, kMasked, kNotNeeded, kDelivered, kDecisions };

constexpr uint32_t kCdromBit = 1u << 2;

int s_suppress = 0;
int s_rate_limit = 0;
uint32_t s_calls = 0;
uint64_t s_skipped = 0;
uint32_t s_budget = 0;
int64_t s_last_check = -1;
int s_cdrom_skip = 0;
int s_cdrom_defer = 0;
int s_post_pump = 0;
int s_unit_defer = -1;  // -1 until PSX_OVERLAY_UNIT_IRQ_DEFER is read
uint64_t s_counts[kDecisions];

bool unit_defer_on() {
    if (s_unit_defer < 0) {
        const char* v = env_switch_value("PSX_OVERLAY_UNIT_IRQ_DEFER");
        s_unit_defer = v != nullptr && (v[0] == '1' || v[0] == 'y' || v[0] == 'Y') ? 1 : 0;
    }
    return s_unit_defer == 1;
}

// The budget rule: true while fewer than the budget's cycles passed since the last check that went
// through; otherwise the present becomes the last check.
bool within_budget() {
    if (s_budget == 0) return false;
    const uint64_t now = psx_get_cycle_count();
    if (s_last_check >= 0 && now - uint64_t(s_last_check) < s_budget) return true;
    s_last_check = int64_t(now);
    return false;
}

bool suppressed() {
    if (psx_overlay_shadow_diff_active() != 0) return true;
    if (s_suppress != 0 && (s_rate_limit == 0 || ++s_calls % uint32_t(s_rate_limit) != 0)) return true;
    if (s_cdrom_skip != 0 && (i_stat & i_mask) == kCdromBit) return true;
    return within_budget();
}

Decision classify(CPUState* cpu) {
    if (unit_defer_on() && g_call_unit_depth > 0) return kDeferred;
    if (suppressed()) {
        ++s_skipped;
        return kSuppressed;
    }
    if ((i_stat & i_mask) == 0) return kNonePending;
    if ((cpu->cop0[PSX_COP0_SR] & 0x401u) != 0x401u) return kMasked;
    if (psx_interrupt_delivery_needed(cpu) == 0) return kNotNeeded;
    return kDelivered;
}

// Runs the check with the CD-ROM line held back for its duration when the deferral is on.
template <typename Check>
void deliver(Check check) {
    const bool hold_cdrom = s_cdrom_defer != 0 && (i_stat & kCdromBit) != 0;
    if (hold_cdrom) i_stat &= ~kCdromBit;
    check();
    if (hold_cdrom) i_stat |= kCdromBit;
}

}  // namespace

extern "C" void overlay_ci_wrapper(CPUState* cpu) {
    const Decision d = classify(cpu);
    ++s_counts[d];
    if (d == kDelivered) deliver([cpu] { psx_check_interrupts(cpu); });
}

extern "C" void overlay_ci_at_wrapper(CPUState* cpu, uint32_t pc) {
    const Decision d = classify(cpu);
    ++s_counts[d];
    if (d != kDelivered) return;
    // A resume into the caller or back into the running unit is no idle loop of the guest.
    const bool quiet = pc == cpu->r[31] || overlay_registry_innermost_covers(pc);
    if (quiet) ++g_idle_note_suppress;
    deliver([cpu, pc] { psx_check_interrupts_at(cpu, pc); });
    if (quiet) --g_idle_note_suppress;
}

extern "C" void overlay_post_dispatch_irq_pump(CPUState* cpu) {
    if (s_post_pump == 0 || psx_overlay_shadow_diff_active() != 0) return;
    if (within_budget()) {
        ++s_skipped;
        return;
    }
    if (cpu->pc != 0) psx_check_interrupts_at(cpu, cpu->pc);
    else psx_check_interrupts(cpu);
}

extern "C" void overlay_loader_set_irq_suppress(int on, int rate_limit) {
    s_suppress = on != 0;
    s_rate_limit = rate_limit < 0 ? 0 : rate_limit;
    s_calls = 0;
    s_skipped = 0;
}

extern "C" void overlay_loader_get_irq_suppress(int* on, int* rate_limit, uint64_t* suppressed) {
    if (on != nullptr) *on = s_suppress;
    if (rate_limit != nullptr) *rate_limit = s_rate_limit;
    if (suppressed != nullptr) *suppressed = s_skipped;
}

extern "C" void overlay_loader_get_ci_skip_diag(uint64_t* unit, uint64_t* suppressed, uint64_t* none, uint64_t* sr,
                                                uint64_t* delivery, uint64_t* entered) {
    uint64_t* const outs[kDecisions] = {unit, suppressed, none, sr, delivery, entered};
    for (int i = 0; i < kDecisions; ++i) {
        if (outs[i] != nullptr) *outs[i] = s_counts[i];
    }
}

void overlay_irq_set_budget(uint32_t guest_cycles) {
    s_budget = guest_cycles;
    s_last_check = -1;
}
void overlay_irq_set_cdrom_skip(int on) { s_cdrom_skip = on != 0; }
void overlay_irq_set_cdrom_defer(int on) { s_cdrom_defer = on != 0; }
void overlay_irq_set_post_pump(int on) {
    s_post_pump = on != 0;
    s_last_check = -1;
}

void overlay_irq_reset(void) {
    overlay_loader_set_irq_suppress(0, 0);
    overlay_irq_set_budget(0);
    s_cdrom_skip = 0;
    s_cdrom_defer = 0;
    s_post_pump = 0;
    s_unit_defer = -1;
    for (uint64_t& n : s_counts) n = 0;
}
