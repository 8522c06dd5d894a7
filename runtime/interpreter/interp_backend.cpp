// Interpreter-backed code module: one loop over pre-decoded blocks and the interpreter's context
// step for every guest address, with interrupt checks after control transfers and the BIOS call
// entries' hooks.
#include "runtime/interpreter/interp_backend.h"

#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/guest_tty.h"
#include "runtime/clock/poll_skip.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/exceptions/crash_report.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/irq_quiet_inline.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/block_chain.h"
#include "runtime/interpreter/block_run.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/func_override.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_fetch.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/interpreter/interp_step.h"
#include "runtime/interpreter/sd_watch.h"
#include "runtime/memory/mmio.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/trace/fntrace.h"

namespace {
constexpr uint32_t kVectorA0 = 0xA0, kVectorB0 = 0xB0, kVectorC0 = 0xC0;
constexpr uint32_t kPutcharA0 = 0x3C, kPutcharB0 = 0x3D;
constexpr uint32_t kRamExceptionVector = 0x80, kRomExceptionVector = 0x1FC00180;
constexpr int kPumpSiteTransfer = 1;

// kRunReturnedCounted: returned right after a check at the return address that the quiet route
// counted, nothing having run since.
enum RunEnd { kRunReturned, kRunReturnedCounted, kRunEnded, kRunHandlerReturned, kRunBailed };
}  // namespace

// Set when guest control reaches PC 0: every open run returns at once, up to the outermost.
static int s_guest_ended = 0;

// The BIOS call entries (A0, B0, C0 in any RAM segment) and the image's shell entry. At A0:3C
// and B0:3D the character in a0 is printed. 1: the HLE hook performed the call, which then
// returns to r31 without running the BIOS code.
// A hook called clears *chained.
static int bios_entry(CPUState* cpu, uint32_t pc, bool* chained) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    // A0, B0 or C0.
    if (p - kVectorA0 <= kVectorC0 - kVectorA0 && (p & 0xFu) == 0) {
        if (g_psx_bios_hle_hook != nullptr) {
            // The call may write RAM unseen.
            ++interp::block_serial;
            *chained = false;
            if (g_psx_bios_hle_hook(cpu, p) != 0) return 1;
        }
        const uint32_t function = cpu->r[9];
        if ((p == kVectorA0 && function == kPutcharA0) || (p == kVectorB0 && function == kPutcharB0)) {
            psx_guest_tty_putchar(static_cast<int>(cpu->r[4] & 0xFFu));
        }
        return 0;
    }
    const uint32_t shell = psx_bios_image.shell_entry_phys;
    if (p == shell && shell != 0 && g_psx_bios_hle_hook != nullptr) {
        ++interp::block_serial;
        *chained = false;
        return g_psx_bios_hle_hook(cpu, shell);
    }
    return 0;
}

// Whether bios_entry may act at pc: a call entry, or the shell entry while the HLE hook is set.
__attribute__((always_inline)) static inline bool at_bios_entry(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu, shell = psx_bios_image.shell_entry_phys;
    return (p - kVectorA0 <= kVectorC0 - kVectorA0 && (p & 0xFu) == 0) ||
           (p == shell && shell != 0 && g_psx_bios_hle_hook != nullptr);
}

// Whether no hook that a transfer may call is armed, the text hook and the BIOS call vectors'
// printing aside.
__attribute__((always_inline)) static inline bool transfer_hooks_unarmed(void) {
    return (g_fntrace_game_start_watch | uint32_t(g_overlay_loader_started != 0) | uint32_t(g_psx_precise_slice != 0)) == 0 &&
           g_psx_mod_guest_hooks.on_dispatch == nullptr && g_psx_bios_hle_hook == nullptr &&
           g_psx_func_override_hook == nullptr && !psx_mod_transfer_hooked();
}

// Whether the poll skip may look at a loop entered at pc: nothing asks to see the loop's steps or
// transfers (the exact route, a watch, instruction or transfer hooks, precise slices), and pc is no
// BIOS call entry. (The text hook sees calls only, and a call it sees starts the poll skip over.)
static bool poll_loop_unwatched(uint32_t pc) {
    return !interp::full_route_wanted() && (g_fntrace_game_start_watch | uint32_t(g_psx_precise_slice != 0)) == 0 &&
           g_psx_mod_guest_hooks.on_dispatch == nullptr && !at_bios_entry(pc) && psx_transfer_marked(pc) == 0;
}

// An interrupt check at a transfer target, with the safe resume PC published for its duration.
static void check_interrupts(CPUState* cpu, uint32_t resume_pc) {
    const uint32_t saved_resume = g_dirty_safe_resume_pc;
    const int saved_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = resume_pc;
    g_cosim_dirty_pump_site = kPumpSiteTransfer;
    psx_check_interrupts_at(cpu, resume_pc);
    // A delivery's handler may have written RAM unseen.
    ++interp::block_serial;
    g_dirty_safe_resume_pc = saved_resume;
    g_cosim_dirty_pump_site = saved_site;
    if (cpu->pc == 0) cpu->pc = resume_pc;
}

// check_at at the PC of a check that the quiet route counted, nothing having run since but the
// counting: it counts again unless the maintenance falls due on it.
__attribute__((always_inline)) static inline int check_counted_again(uint32_t resume_pc) {
    PsxIrqQuiet& q = g_psx_irq_quiet;
    if (((q.fast_maintenance + 1) & irq_quiet::kMaintenanceMask) == 0) return irq_quiet::kFullCheck;
    return irq_quiet::count(q, psx_cycle_count, resume_pc);
}

// Whether a block may run: nothing asks to see single instructions (block_settle asks about the
// first word's fetch).
static bool blocks_wanted(const CPUState* cpu) {
    return interp::block_mode_plain(cpu) && !interp::full_route_wanted();
}

[[noreturn]] static void unsupported_stop(void) {
    psx_crash_report("interpreter: unsupported instruction 0x%08X at PC=0x%08X (%s)", interp_unsupported_word(),
                     interp_unsupported_pc(), interp_unsupported_reason());
}

// Runs from pc. A call (`call` set) returns when control comes back to return_address with
// stack pointer entry_sp (return_address is 0 for any other run); a handler run (`handler` set)
// returns when its RFE transfers control.
// No frame here owns anything: long jumps out of guest code pass straight through.
static RunEnd run(CPUState* cpu, uint32_t pc, bool call, uint32_t return_address, uint32_t entry_sp, bool handler) {
    bool transferred = true;  // the entry counts as a transfer to pc
    bool called = false;      // the transfer was a call (JAL, JALR): the text hook sees its arguments
    uint32_t offered = 0;     // a call target that the call rules offered to the override hook and the loader
    // The block mode and the full route stand as a block found them before its plain transfer here,
    // the quiet check settled, and no hook has been called since: the next block need not ask again.
    bool chained = false;
    // Nothing a transfer may call is armed but the text hook and the BIOS call vectors' printing (as
    // found after the last transfer's hooks; with `chained`, it still holds).
    bool unarmed = false;
    // The quiet checks of a chain of blocks that touch no memory (see irq_quiet::QuietRun).
    irq_quiet::QuietRun quiet{false, 0, 0};
    // The CPU is known to be in the plain state where the next block starts: a plain transfer left it.
    bool entry_plain;
    // Where the last block or step started: a return to at most poll_skip::kLoopSpan bytes before it
    // closes a pass of a short loop.
    uint32_t from = 0;
    // The call that entered this run was offered its target: no step made since reads the mark, which
    // every step that calls sets afresh and transfer_made consumes (a plain transfer has none to clear).
    interp::call_offered_target = 0;
    for (;;) {
        if (pc == 0 || s_guest_ended) {
            s_guest_ended = 1;
            cpu->pc = 0;
            return kRunEnded;
        }
        if (call && pc == return_address && cpu->r[29] == entry_sp) {
            cpu->pc = 0;
            return kRunReturned;
        }
        // A call's target goes to the text hook on the route below, which asks the other hooks itself.
        const bool text_call = called && g_fntrace_text_hook != nullptr;
        if (transferred && !chained && !text_call) unarmed = transfer_hooks_unarmed();
        if (transferred && unarmed && !text_call) {
            const uint32_t p = pc & 0x1FFFFFFFu;
            // No BIOS call hook: a call vector only prints.
            if (p - kVectorA0 <= kVectorC0 - kVectorA0 && (p & 0xFu) == 0) bios_entry(cpu, pc, &chained);
        } else if (transferred) {
            // The BIOS enters the game by a jump inside this loop, not through a dispatch. Every hook
            // called here may change what the blocks settle.
            if (g_fntrace_game_start_watch != 0) {
                chained = false;
                fntrace_maybe_mark_game_started(cpu, pc);
            }
            if (g_psx_mod_guest_hooks.on_dispatch != nullptr) {
                chained = false;
                g_psx_mod_guest_hooks.on_dispatch(pc);
                ++interp::block_serial;
            }
            if (called && g_fntrace_text_hook != nullptr) {
                chained = false;
                psx_poll_skip_reset();
                g_fntrace_text_hook(cpu, pc);
            }
            if (at_bios_entry(pc) && bios_entry(cpu, pc, &chained)) {
                cpu->pc = cpu->r[31];
                pc = cpu->pc;
                continue;
            }
            const bool marked = psx_transfer_marked(pc) != 0;
            if (marked && psx_mod_transfer_hooked()) {
                chained = false;
                if (psx_mod_guest_transfer(cpu, pc)) {
                    ++interp::block_serial;
                    pc = cpu->pc;
                    continue;
                }
            }
            const bool asked = offered != 0 && pc == offered;
            if (!asked && marked && g_psx_func_override_hook != nullptr) {
                chained = false;
                if (g_psx_func_override_hook(cpu, pc & 0x1FFFFFFFu)) {
                    ++interp::block_serial;
                    cpu->pc = cpu->r[31];
                    pc = cpu->pc;
                    continue;
                }
            }
            // An entry a loaded native unit may run: the loader runs it when its code matches RAM.
            if (!asked && g_overlay_loader_started != 0 && overlay_loader_is_candidate(pc)) {
                chained = false;
                if (overlay_loader_dispatch(cpu, pc)) {
                    pc = cpu->pc;
                    continue;
                }
            }
            // A block entry: the slice decision may run the block precisely up to its continuation.
            if (g_psx_precise_slice) {
                chained = false;
                if (psx_slice_block_entry(cpu, pc)) {
                    ++interp::block_serial;
                    if (interp_unsupported()) unsupported_stop();
                    if (g_psx_call_bail) return kRunBailed;
                    pc = cpu->pc;
                    continue;
                }
            }
            unarmed = transfer_hooks_unarmed();
        }

        uint32_t next;
        uint32_t word;
        int moved;
        interp::BlockRun block;
        const interp::Block* b;
        entry_plain = false;
    settle:
        // A pass of a short loop that accessed a device register: the poll skip may run it ahead.
        if (poll_skip::worth_a_look(from, pc, g_mmio_access_count) && poll_loop_unwatched(pc)) {
            if (quiet.open) irq_quiet::run_close(quiet);
            if (psx_poll_skip_note(cpu, pc, nullptr, 0)) chained = false;
        }
        from = pc;
        // Every step below sets next before anything reads it.
        {
            // A pre-decoded block runs its words without the per-word fetch, decode, executed mark,
            // observer and cycle-mode checks, and its plain transfer as the single step would; the
            // single steps take over where it stops. What follows a transfer is the same either way.
            bool wanted = chained;
            if (!chained && blocks_wanted(cpu)) {
                interp::block_cache_sized();
                wanted = true;
            }
            chained = false;
            b = wanted ? interp::block_settle<false>(pc, return_address, &block) : nullptr;
        }
        // A block whose transfer the blocks' route takes, not a JAL, keeps the quiet run open; the
        // counts are added before one that touches memory or a coprocessor. (A pure block's cycles,
        // which its settling bounded, bring no device service in any load state.)
        if (quiet.open) {
            const uint8_t effect = b == nullptr ? uint8_t(interp::kQuietClose) : b->quiet_run;
            if (effect == interp::kQuietClose)
                irq_quiet::run_close(quiet);
            else if (effect == interp::kQuietFlush)
                irq_quiet::run_flush(quiet);
        }
        if (b != nullptr) {
            uint64_t ran = 0;
            uint32_t k;
            bool state_plain = entry_plain;
            const bool plain_route = interp::block_ws_quiet(b);
            // In a quiet run (opened by a plain transfer that found no transfer hook armed, kept open
            // by such transfers), a pure block starts a chain of them; its transfers stay on its
            // page, off the BIOS call vectors and the call's return. Blocks that load or store stay
            // out of these chains: here they end them too soon to pay.
            const interp::BodyEnd end =
                block.fetch != 0
                    ? interp::run_block_body<true, false, true>(cpu, &block, plain_route, &pc, &ran, &k, &state_plain, &next)
                : quiet.open && b->pure && interp::block_chain_ready<false>(cpu, b, interp::reduce(pc) >> 12)
                    ? interp::block_chain_run<false, false>(
                          cpu, &b, &block, quiet,
                          interp::ChainBounds{return_address, interp::reduce(pc) >> 12, UINT64_MAX, false}, &pc, &ran,
                          &k, &state_plain)
                    : interp::run_block_body<false, false, true>(cpu, &block, plain_route, &pc, &ran, &k, &state_plain, &next);
            if (end == interp::kBodyMoved) {
                word = b->d[k].word;
                moved = 1;
                goto stepped;
            }
            if (end == interp::kBodyAtTransfer && b->xfer_any != interp::kXferNone && plain_route) {
                // Outside the plain state (a load in flight or its window open), or with a store or a
                // load in the slot, the transfer runs as its step would, without the step's decode.
                const bool plain_transfer = b->xfer != interp::kXferNone && (state_plain || interp::block_state_plain(cpu));
                const int done = plain_transfer ? (block.fetch == 0 ? interp::block_transfer<false>(cpu, &block, k, pc)
                                                                    : interp::block_transfer<true>(cpu, &block, k, pc))
                                                : (block.fetch == 0 ? interp::block_transfer_loaded<false>(cpu, &block, k, pc)
                                                                    : interp::block_transfer_loaded<true>(cpu, &block, k, pc));
                if (done != 0) {
                    // A followed call ran guest code out of this block; a slot that did more than a
                    // quiet access takes the route of a stepped transfer.
                    if (done >= 2) {
                        word = b->d[k].word;
                        moved = 1;
                        // A call that came back from a run of this code module, which compared the
                        // blocks again after whatever wrote RAM unseen.
                        if (interp::call_came_back != 0 && b->xfer == interp::kXferJal) {
                            if (quiet.open) irq_quiet::run_close(quiet);
                            goto transfer_made;
                        }
                        goto stepped;
                    }
                    chained = true;
                    // Only a call or a word that touched memory or a coprocessor may have ended the guest,
                    // bailed, marked an RFE's escape or raised an unsupported word.
                    // (A block with a transfer here keeps the quiet run, adds its counts, or is a JAL.)
                    const uint8_t effect = b->quiet_run;
                    if (effect != interp::kQuietKeep &&
                        (effect == interp::kQuietClose ||
                         (s_guest_ended | g_psx_call_bail | g_rfe_escape_pending | interp::unsupported_raised) != 0)) {
                        if (quiet.open) irq_quiet::run_close(quiet);
                        word = b->d[k].word;
                        moved = 1;
                        goto transfer_made;
                    }
                    // What transfer_made and the loop's top do after a plain transfer that links
                    // nothing, out of a block that ran whole: no word of it was an unsupported one or
                    // wrote SR or CAUSE, and no hook was called.
                    ++g_dirty_ram_insns_run;
                    pc = cpu->pc;
                    transferred = true;
                    // PC 0 is the guest's end, where the exact route makes no check: the loop's top
                    // ends the run.
                    if (pc == 0) {
                        if (quiet.open) irq_quiet::run_close(quiet);
                        continue;
                    }
                    // Blocks run only where neither the exact-only switch nor the single-PC watch asks
                    // for the exact route (full_route_wanted). After a block that touched memory or
                    // left the plain state, the check asks again what its words may have changed; a
                    // device service its steps brought takes the full check.
                    int settled = !quiet.open ? irq_quiet::kFullCheck
                                  : plain_transfer && effect == interp::kQuietKeep ? irq_quiet::run_check(quiet)
                                  : block.device_gen != g_psx_device_gen ? irq_quiet::kFullCheck
                                                                         : irq_quiet::run_check_again(quiet, cpu);
                    if (settled == irq_quiet::kFullCheck) {
                        if (quiet.open) irq_quiet::run_close(quiet);
                        settled = irq_quiet::check_at(cpu, pc);
                        if (settled == irq_quiet::kCounted) irq_quiet::run_open_past(quiet);
                        // The check observer is a hook too (an open run has none).
                        chained = settled != irq_quiet::kFullCheck && g_psx_irq_quiet.observer == nullptr;
                    }
                    const bool at_return = call && pc == return_address && cpu->r[29] == entry_sp;
                    if (settled == irq_quiet::kCounted && at_return) {
                        if (quiet.open) irq_quiet::run_close(quiet);
                        cpu->pc = 0;
                        return kRunReturnedCounted;
                    }
                    if (!chained || !unarmed || at_return) {
                        if (quiet.open) irq_quiet::run_close(quiet);
                        called = false;
                        offered = 0;
                        if (settled == irq_quiet::kFullCheck) {
                            check_interrupts(cpu, pc);
                            if (s_guest_ended) {
                                cpu->pc = 0;
                                return kRunEnded;
                            }
                            if (g_psx_call_bail) return kRunBailed;
                            pc = cpu->pc;
                        }
                        continue;
                    }
                    // No BIOS call hook: a call vector (in the first 256 bytes of a RAM segment) only prints.
                    if ((pc & 0x1FFFFF00u) == 0 && (pc & 0xFFu) - kVectorA0 <= kVectorC0 - kVectorA0 && (pc & 0xFu) == 0) {
                        if (quiet.open) irq_quiet::run_close(quiet);
                        bios_entry(cpu, pc, &chained);
                    }
                    entry_plain = plain_transfer;
                    goto settle;
                }
            }
            if (end == interp::kBodyAtTransfer) {
                // Any other transfer (a JALR, a slot the block does not run, a misaligned JR) as the
                // block's step: its fetch, and its slot's, cost what the single steps' do.
                word = b->d[k].word;
                moved = interp::block_step_transfer(cpu, &b->d[k], pc, block.fetch, &next);
                goto stepped;
            }
        }
        word = interp::fetch(pc);
        if (g_psx_mod_instruction_hooks != 0) g_psx_mod_guest_hooks.instruction(cpu, pc, word);
        if (g_psx_mod_immediate_patch != nullptr) word = g_psx_mod_immediate_patch(pc, word);
        moved = exec_one_fetched_context(cpu, pc, word, &next, 0, 0, 0);
    stepped:
        // Whatever the step called (a handler, a call out, the debug server) may have written RAM
        // unseen: the blocks are compared again.
        ++interp::block_serial;
        if (quiet.open) irq_quiet::run_close(quiet);
    transfer_made:
        if (s_guest_ended) {
            cpu->pc = 0;
            return kRunEnded;
        }
        // An unsupported word always reports a stop, so straight-line flow needs no flag test.
        if (moved && interp::unsupported_raised) unsupported_stop();
        ++g_dirty_ram_insns_run;

        // MTC0 to SR or CAUSE that unmasks a raised software interrupt takes it at once.
        if ((word & 0xFFE0F000u) == 0x40806000u) {
            const uint32_t sr = cpu->cop0[PSX_COP0_SR];
            if ((sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u) && (sr & 1u)) {
                const uint32_t resume = moved ? cpu->pc : next;
                cpu->pc = resume;
                dirty_ram_ld_delay_flush(cpu);
                check_interrupts(cpu, resume);
                if (cpu->pc != resume) {
                    pc = cpu->pc;
                    transferred = true;
                    called = false;
                    offered = 0;
                    continue;
                }
            }
        }
        if (!moved) {
            pc = next;
            transferred = false;
            continue;
        }
        called = (word >> 26) == 3 || ((word >> 26) == 0 && (word & 0x3Fu) == 9);
        offered = interp::take_offered_call(word);

        if (g_psx_call_bail) return kRunBailed;
        const bool rfe = g_rfe_escape_pending != 0;
        // Inside an interrupt delivery this long-jumps back to it and does not return.
        if (rfe) psx_rfe_escape_check(cpu);
        if (rfe && handler) return kRunHandlerReturned;
        const uint32_t target = cpu->pc;
        // The quiet check settles most transfers in one call; the exact route asks the full one.
        const bool settled = (target == 0 || g_interp_exact_only || sd_watch_at(target))
                                 ? psx_interrupts_checked_at_current_cycle(target) != 0
                                 : irq_quiet::check_at(cpu, target) != 0;
        // The check observer is a hook too.
        chained = chained && settled && !rfe && g_psx_irq_quiet.observer == nullptr;
        if (target != 0 && !settled) {
            check_interrupts(cpu, target);
            if (s_guest_ended) {
                cpu->pc = 0;
                return kRunEnded;
            }
            if (g_psx_call_bail) return kRunBailed;
        }
        pc = cpu->pc;
        transferred = true;
    }
}

// Guest code entered with no run open around it (the scheduler's dispatch) starts afresh.
static bool outermost_entry(void) { return g_psx_dispatch_depth == 0 && !psx_get_in_exception(); }

extern "C" void psx_interp_backend_dispatch(CPUState* cpu, uint32_t pc) {
    const bool outermost = outermost_entry();
    if (outermost) s_guest_ended = 0;
    const uint32_t saved_function = g_debug_current_func_addr;
    g_debug_current_func_addr = pc;
    ++g_psx_dispatch_depth;
    fntrace_record(cpu, pc);
    // RAM may have been written unseen since the blocks were last compared.
    ++interp::block_serial;
    const uint32_t p = pc & 0x1FFFFFFFu;
    run(cpu, pc, false, 0, 0, p == kRamExceptionVector || p == kRomExceptionVector);
    --g_psx_dispatch_depth;
    g_debug_current_func_addr = saved_function;
    if (outermost) s_guest_ended = 0;
}

// The call entry's work around its run: `entry_settled` as call_entry_settled stood at the entry.
__attribute__((always_inline)) static inline RunEnd call_run(CPUState* cpu, uint32_t target, uint32_t return_address,
                                                             bool entry_settled) {
    const bool outermost = outermost_entry();
    if (outermost) s_guest_ended = 0;
    const uint32_t saved_function = g_debug_current_func_addr;
    g_debug_current_func_addr = target;
    ++g_psx_dispatch_depth;
    // A call out of an interpretation loop that wrote nothing unseen needs its blocks compared again
    // only after a dispatch hook that may write RAM unseen (the text hook announces its writes).
    const bool settled =
        entry_settled && g_psx_mod_guest_hooks.on_dispatch == nullptr && g_fntrace_game_start_watch == 0;
    fntrace_record(cpu, target);
    if (!settled) ++interp::block_serial;
    const RunEnd end = run(cpu, target, true, return_address, cpu->r[29], false);
    // The run compared the blocks again after every unseen write but for the HLE hook's and a native
    // unit's; a call out of a code module that is not this one may write RAM after the run.
    interp::call_came_back = g_psx_bios_hle_hook == nullptr && g_overlay_loader_started == 0 &&
                             psx_bios_active != nullptr && psx_bios_active->dispatch_call == psx_interp_backend_dispatch_call;
    --g_psx_dispatch_depth;
    g_debug_current_func_addr = saved_function;
    if (outermost) s_guest_ended = 0;
    return end;
}

extern "C" void psx_interp_backend_dispatch_call(CPUState* cpu, uint32_t target, uint32_t return_address) {
    const bool entry_settled = interp::call_entry_settled != 0;
    interp::call_entry_settled = 0;
    call_run(cpu, target, return_address, entry_settled);
}

uint32_t interp_backend_nonlocal_call(CPUState* cpu, uint32_t target, uint32_t return_address) {
    cpu->pc = 0;
    const int saved_phase = g_exec_phase;
    g_exec_phase = 3;
    // As dirty_ram_nonlocal_call: a caller outside the fallback dispatcher's loops wrote nothing into
    // RAM unseen since the blocks were last compared.
    const RunEnd end = call_run(cpu, target, return_address, g_dirty_interp_active == 0);
    g_exec_phase = saved_phase;
    if (g_psx_call_bail) return kCallBail | kCallStops;
    if (cpu->pc != 0) return kCallNoReturn | kCallStops;
    // The return step, with its quiet check here: one that settles leaves cpu->pc at the return address.
    uint32_t next = 0;
    if (sd_watch_at(return_address)) {
        if (dirty_ram_finish_call_return(cpu, return_address, &next) != 0) return kCallReturned | kCallStops;
        cpu->pc = return_address;
        return kCallReturned;
    }
    cpu->pc = return_address;
    const int checked =
        end == kRunReturnedCounted ? check_counted_again(return_address) : irq_quiet::check_at(cpu, return_address);
    if (checked == irq_quiet::kFullCheck) {
        if (dirty_ram_call_return_full_check(cpu, return_address, &next) != 0) return kCallReturned | kCallStops;
        cpu->pc = return_address;
    }
    if (g_psx_call_bail) return kCallReturned | kCallStops;
    return kCallReturned;
}
