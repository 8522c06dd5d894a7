// Fallback dispatcher: admission, bookkeeping, the interpretation loop and span runs.
#include "runtime/interpreter/dispatcher.h"

#include <cstdlib>
#include <cstring>

#include "runtime/bios/bios_registry.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/poll_skip.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/irq_quiet_inline.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/func_override.h"
#include "runtime/interpreter/diag/title_reentry.h"
#include "runtime/interpreter/block_chain.h"
#include "runtime/interpreter/block_run.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_fetch.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/interpreter/interp_pgxp.h"
#include "runtime/interpreter/insn_watch.h"
#include "runtime/interpreter/interp_step.h"
#include "runtime/interpreter/sd_watch.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/dirty_ram_dispatch.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/overlay/diag/overlay_fingerprint.h"
#include "runtime/overlay/overlay_manifest.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/trace/fntrace.h"
#include "runtime/trace/lockstep.h"

extern "C" {
int g_dirty_interp_active = 0;
int g_exec_phase = 0;
uint64_t g_dirty_ram_blocks_run = 0;
uint64_t g_dirty_window_dispatches = 0;
uint64_t g_dirty_ram_guard_yields = 0;
uint64_t g_dirty_ram_native_handoffs = 0;
uint64_t g_dirty_ram_unsupported_midblock = 0;
uint64_t g_async_rfe_fire_count = 0;
uint64_t g_pczero_count = 0;
uint64_t g_sentinel_reach_dirty = 0;
uint64_t g_sentinel_reach_traps = 0;
uint64_t g_dirty_pump_count = 0;
uint64_t g_dirty_pump_max_gap_insns = 0;
uint32_t g_dirty_safe_resume_pc = 0;
int g_cosim_dirty_pump_site = 0;
PsxInterpAddressEntry g_dirty_ram_pc_table[DIRTY_PC_TABLE_SLOTS];
uint32_t g_dirty_ram_dispatch_pc_bitmap[0x10000];
uint32_t g_dirty_ram_dispatch_seg_bitmap[3][0x10000];
}

namespace {
constexpr uint32_t kSentinel = 0x80000048u;
using interp::kKernelEnd;
constexpr uint64_t kInstructionGuard = 1000000;
constexpr uint64_t kPumpGap = 4096;
constexpr const char* kRecursionMessage =
    "dispatch recursion guard tripped \xE2\x80\x94 runaway self-call (see dispatch_depth + dirty_block cycle "
    "for the recursing PC)";

// Resume-site note kind: a run fell through into RAM that is not interpreted.
constexpr uint32_t kNoteLeftInterpretedRam = 10;

enum PumpSite { kSiteTransfer = 1, kSiteReturn = 2, kSiteLeftRam = 3, kSiteGuard = 4, kSiteCallReturn = 5, kSiteExit = 6 };
}  // namespace

static uint32_t s_span_start = 0;
static uint32_t s_span_end = 0;
static uint64_t s_pump_base = 0;
static uint32_t s_entry_polls = 0;
static uint32_t s_last_continuation = 0;
static bool s_guard_tripped = false;
static DirtyUnsupportedRecord s_last_unsupported = {0, 0, 0, 0, 0, 0, ""};
static DirtySpanFailure s_span_failure = {0, 0, 0, 0, 0, 0, 0};

// ---- small queries ----

// PSX_RECURSION_LIMIT and PSX_DIRTY_ENTRY_POLL, read once per process.
static int s_recursion_limit = -1;
static int s_entry_poll = -1;

static int recursion_limit(void) {
    if (s_recursion_limit < 0) {
        const char* v = env_switch_text("PSX_RECURSION_LIMIT");
        const long n = (!v || !*v) ? 256 : std::strtol(v, nullptr, 10);
        s_recursion_limit = n <= 32 ? 32 : int(n > 0x7FFFFFFF ? 0x7FFFFFFF : n);
    }
    return s_recursion_limit;
}

static bool entry_poll_enabled(void) {
    if (s_entry_poll < 0) {
        s_entry_poll = !env_switch_starts("PSX_DIRTY_ENTRY_POLL", '0');
    }
    return s_entry_poll != 0;
}

using interp::reduce;

extern "C" uint32_t fetch_word(uint32_t address) { return interp::fetch(address); }

extern "C" int dirty_ram_word_looks_decodable(uint32_t w) {
    const uint32_t op = w >> 26;
    if (op == 0) {
        switch (w & 63) {
        case 0: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 12: case 13:
        case 16: case 17: case 18: case 19: case 24: case 25: case 26: case 27:
        case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 42: case 43:
            return 1;
        default:
            return 0;
        }
    }
    if (op == 1) {
        const uint32_t rt = (w >> 16) & 31;
        return rt == 0 || rt == 1 || rt == 16 || rt == 17;
    }
    if ((op >= 2 && op <= 16) || op == 18 || (op >= 32 && op <= 38)) return 1;
    return op == 40 || op == 41 || op == 42 || op == 43 || op == 46 || op == 48 || op == 50 || op == 56 || op == 58;
}

extern "C" int is_local_dirty_target(uint32_t address) {
    const uint32_t q = reduce(address);
    // Past RAM (the BIOS ROM, say) no page is marked.
    return q >= kKernelEnd && q < g_psx_ram_size && dirty_ram_page_marked(q);
}

bool dirty_ram_span_contains(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return s_span_end != 0 && p >= s_span_start && p < s_span_end;
}

extern "C" int dirty_ram_interp_is_active(void) { return g_dirty_interp_active; }
extern "C" int psx_exec_phase(void) { return g_exec_phase; }
extern "C" const DirtyUnsupportedRecord* dirty_ram_last_unsupported(void) { return &s_last_unsupported; }

void interp_set_safe_resume_pc(uint32_t pc) { g_dirty_safe_resume_pc = pc; }

extern "C" void dirty_ram_irq_ambient_resync_after_restore(void) {
    s_pump_base = g_dirty_ram_insns_run;
    s_entry_polls = 0;
}

static void publish_note(uint32_t kind, uint32_t pc, uint32_t word) {
    const PsxExceptionHooks* h = psx_exception_hooks();
    if (h->publish_note != nullptr) h->publish_note(kind, pc, word);
}

// An interrupt check at a pump site, with the safe resume PC published for its duration.
static void pump_check(CPUState* cpu, uint32_t resume_pc, int site) {
    if (sd_watch_at(resume_pc)) sd_watch("dirty_irq_before", cpu, resume_pc, site);
    const uint32_t saved_resume = g_dirty_safe_resume_pc;
    const int saved_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = resume_pc;
    g_cosim_dirty_pump_site = site;
    psx_check_interrupts_at(cpu, resume_pc);
    g_dirty_safe_resume_pc = saved_resume;
    g_cosim_dirty_pump_site = saved_site;
    // The delivery's run may have written RAM unseen (its debug service loading a state, say).
    ++interp::block_serial;
}

// The debug server's service point, kept out of the lockstep traces.
// A kernel patch range that ends at physical address `q`, whose body may run as translated code,
// takes over there, unless a delayed load is still to land.
static bool kernel_body_takes_over(const CPUState* cpu, uint32_t q) {
    uint32_t carried[4];
    dirty_ram_ld_delay_save(carried);
    if (cpu->interp_delayed_reg != 0 || carried[3] != 0) return false;
    return psx_kernel_patch_range_ends_at(q) && psx_kernel_bless_dispatchable(q);
}

static int (*s_dispatch_watch)(uint32_t, const CPUState*) = nullptr;

static void serve_debug_requests(void) {
    const PsxExceptionHooks* h = psx_exception_hooks();
    if (h->debug_server_poll == nullptr) return;
    ++g_ls_suppress_record;
    h->debug_server_poll();
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

// ---- bookkeeping ----

static PsxInterpAddressEntry* pc_table_slot(uint32_t target, uint32_t p) {
    const uint32_t h = target * 227761u;
    for (uint32_t k = 0; k < 128; ++k) {
        PsxInterpAddressEntry& slot = g_dirty_ram_pc_table[(h + k) & (DIRTY_PC_TABLE_SLOTS - 1)];
        if (slot.pc == p) return &slot;
        if (slot.pc == 0) {
            slot.pc = p;
            return &slot;
        }
    }
    return nullptr;
}

static void mark_dispatch_bitmaps(uint32_t target, uint32_t p) {
    if (p >= 0x00800000u) return;
    const uint32_t index = p >> 7, bit = 1u << ((p >> 2) & 31);
    g_dirty_ram_dispatch_pc_bitmap[index] |= bit;
    dirty_ram_dispatch_note_marked_page(p >> 12);
    switch (target >> 29) {
    case 0: g_dirty_ram_dispatch_seg_bitmap[0][index] |= bit; break;
    case 4: g_dirty_ram_dispatch_seg_bitmap[1][index] |= bit; break;
    case 5: g_dirty_ram_dispatch_seg_bitmap[2][index] |= bit; break;
    default: break;
    }
}

// ---- outbound calls ----

// call_returned after its interrupt check.
static int call_return_checked(CPUState* cpu, uint32_t return_address, uint32_t continuing_pc, uint32_t* next_pc) {
    if (g_psx_call_bail) return 1;
    if (cpu->pc == 0) {
        cpu->pc = return_address;
        ++g_async_rfe_fire_count;
    }
    if (((cpu->pc ^ return_address) & 0x1FFFFFFFu) != 0) return 1;
    cpu->pc = continuing_pc;
    if (next_pc) *next_pc = return_address;
    return 0;
}

// Back at the return address of a call that returned: the interrupt check there, and whether
// interpretation goes on (0, *next_pc the return address, cpu->pc given `continuing_pc`) or stops (1).
static int call_returned(CPUState* cpu, uint32_t return_address, uint32_t continuing_pc, uint32_t* next_pc) {
    cpu->pc = return_address;
    // The quiet route answers and counts as the full check does where it settles the check.
    if (sd_watch_at(return_address) ? !psx_interrupts_checked_at_current_cycle(return_address)
                                    : irq_quiet::check_at(cpu, return_address) == irq_quiet::kFullCheck)
        pump_check(cpu, return_address, kSiteCallReturn);
    return call_return_checked(cpu, return_address, continuing_pc, next_pc);
}

uint32_t dirty_ram_nonlocal_call(CPUState* cpu, uint32_t target, uint32_t return_address, uint32_t* next_pc) {
    cpu->pc = 0;
    const int saved_phase = g_exec_phase;
    g_exec_phase = 3;
    // A caller outside this dispatcher's loops (the full one compares no blocks) wrote nothing into
    // RAM unseen since the blocks were last compared; the interpreter's code module takes the call.
    interp::call_entry_settled = g_dirty_interp_active == 0 && psx_bios_active != nullptr &&
                                 psx_bios_active->dispatch_call == psx_interp_backend_dispatch_call;
    psx_dispatch_call(cpu, target, return_address);
    interp::call_entry_settled = 0;
    g_exec_phase = saved_phase;
    if (g_psx_call_bail) return kCallBail | kCallStops;
    if (cpu->pc != 0) return kCallNoReturn | kCallStops;
    return call_returned(cpu, return_address, 0, next_pc) ? kCallReturned | kCallStops : kCallReturned;
}

extern "C" int dispatch_nonlocal_call(CPUState* cpu, uint32_t target, uint32_t return_address, uint32_t* next_pc) {
    return (dirty_ram_nonlocal_call(cpu, target, return_address, next_pc) & kCallStops) != 0;
}

extern "C" int dirty_ram_finish_call_return(CPUState* cpu, uint32_t return_address, uint32_t* next_pc) {
    return call_returned(cpu, return_address, cpu->pc, next_pc);
}

int dirty_ram_call_return_full_check(CPUState* cpu, uint32_t return_address, uint32_t* next_pc) {
    pump_check(cpu, return_address, kSiteCallReturn);
    return call_return_checked(cpu, return_address, 0, next_pc);
}

// ---- dispatch ----

namespace {
// What one interpretation run is given, and where its loop stands when it changes instances.
struct RunArgs {
    uint32_t target;
    uint32_t return_address;
    bool may_follow;
    PsxInterpAddressEntry* slot;
    uint32_t entry_ra;
    uint32_t entry_sp;
};
struct RunPoint {
    uint32_t pc;
    uint32_t known_page;
    uint64_t i;
    bool hooked;  // the mod instruction hook has seen the word at pc
};
constexpr int kHooksChanged = 2;

using interp::full_route_wanted;

// A transfer from the word at `from` to pc in the fast loop, instruction i of its run, where no
// hook asks to see the loop's transfers: the poll skip looks at a short loop that accessed a device
// register, and the passes it runs ahead count in i, so the run yields at the instruction guard
// where it would have; 1 when it ran the loop ahead.
__attribute__((always_inline)) inline int poll_skip_look(CPUState* cpu, uint32_t from, uint32_t pc, uint64_t* i) {
    if (!poll_skip::worth_a_look(from, pc, g_mmio_access_count) ||
        (g_fntrace_game_start_watch | uint32_t(g_psx_precise_slice != 0)) != 0)
        return 0;
    return psx_poll_skip_note(cpu, pc, i, kInstructionGuard - 2 * interp::kBlockMaxWords);
}

// The block the fast loop may run from pc on, instruction i of its run, after a plain transfer out
// of a block that ran whole (the mode and the page were settled where that block began and nothing
// since could change them). Always inlined: the chained transfers that call it are the loop's
// hottest path.
__attribute__((always_inline)) inline const interp::Block* block_next(uint32_t pc, uint64_t i, uint32_t return_address,
                                                                      interp::BlockRun* run) {
    if (i + interp::kBlockMaxWords >= kInstructionGuard) return nullptr;
    // Only blocks whose fetches cost nothing: uncached code runs through the single steps.
    return interp::block_settle<true>(pc, return_address, run);
}

// block_next where nothing is settled yet (the cache's size included): nullptr too while anything
// asks to see single instructions or the full route, or the block is not on the page already known
// to be interpreted.
const interp::Block* block_ready(CPUState* cpu, uint32_t pc, uint64_t i, uint32_t known_page, uint32_t return_address,
                                 interp::BlockRun* run) {
    if (!interp::block_mode_plain(cpu) || full_route_wanted() || (reduce(pc) >> 12) != known_page) return nullptr;
    interp::block_cache_sized();
    // A first word that misses the instruction cache is fetched by a single step, which refills its line.
    if (g_psx_icache_active != 0 && g_psx_icache_tv[(pc >> 2) & 0x3FF] != pc) return nullptr;
    return block_next(pc, i, return_address, run);
}
}  // namespace

// The interpretation loop; Full: the precise-geometry and widescreen hooks, the single-PC watch, the
// exact-only switch and the mod memory-address hooks are asked at every instruction. The fast instance looks for any of them
// where it enters a run, after a mod instruction hook and at each control transfer, and returns
// kHooksChanged with *at where to go on.
template <bool Full>
static int interpret_loop(CPUState* cpu, const RunArgs& args, RunPoint* at) {
    const uint32_t target = args.target, return_address = args.return_address;
    const bool may_follow = args.may_follow;
    PsxInterpAddressEntry* const slot = args.slot;
    const uint32_t entry_ra = args.entry_ra, entry_sp = args.entry_sp;
    uint32_t pc = at->pc;
    uint32_t known_page = at->known_page;
    uint64_t i = at->i;
    bool hooked = at->hooked;
    // The last chained transfer's interrupt check took the quiet route, with no check observer.
    bool counted = false;
    for (;; ++i) {
        uint32_t w, next;
        int moved;
        if constexpr (!Full) {
            // A pre-decoded block runs its words without the per-word fetch, decode, executed mark,
            // observer and cycle-mode checks; anything that unsettles them sends the rest of it
            // through the single steps below.
            interp::BlockRun run;
            const interp::Block* b = block_ready(cpu, pc, i, known_page, return_address, &run);
            if (b != nullptr) {
                hooked = false;
                counted = false;
            next_block:
                // Plain words run as micro-ops while the CPU stays in the plain state; words the
                // widescreen hooks may want still take the single steps.
                const bool plain_route = interp::block_ws_quiet(b);
                uint32_t k = 0;
                bool state_plain;
                // After a counted check, a block a chain takes starts a chain where nothing asks for
                // more than its words may change (the chained transfer before it found the run
                // following its transfers, with no call bail or RFE escape); a transfer to a target
                // that a hook or an override may be at ends it.
                irq_quiet::QuietRun quiet{false, 0, 0};
                if (counted && interp::block_chain_ready<true>(cpu, b, known_page)) irq_quiet::run_open(quiet);
                const interp::ChainBounds bounds{return_address, known_page, kInstructionGuard - interp::kBlockMaxWords,
                                                 psx_mod_transfer_hooked() || g_psx_func_override_hook != nullptr};
                interp::BodyEnd end = interp::kBodyPart;
                if (quiet.open) {
                    end = interp::block_chain_run<true, true>(cpu, &b, &run, quiet, bounds, &pc, &i, &k, &state_plain);
                    irq_quiet::run_close(quiet);
                }
                // The block's words, or the rest of them from an access the chain left on.
                if (end == interp::kBodyPart)
                    end = interp::run_block_body<false, true>(cpu, &run, plain_route, &pc, &i, &k, &state_plain, &next);
                if (end == interp::kBodyLeft) goto single;
                if (end == interp::kBodyMoved) {
                    w = b->d[k].word;
                    moved = 1;
                    goto stepped;
                }
                w = b->d[k].word;
                if ((b->xfer | b->xfer_access) != interp::kXferNone && plain_route) {
                    const int done = interp::block_transfer_any<false>(cpu, &run, k, pc, state_plain);
                    if (done != 0) {
                        moved = 1;
                        // A plain transfer within the page goes on to the next block at once, after the
                        // interrupt check every transfer makes, where nothing asks for the route below
                        // (a hooked transfer is one to a target that a hook or an override may be at).
                        // Nothing a whole block ran can arm the full route: it stands as the block found it.
                        const uint32_t npc = cpu->pc;
                        // The check comes last: once it has settled, the transfer must not reach the
                        // route below, which would check again.
                        if (done == 1 && (g_psx_call_bail | g_rfe_escape_pending) == 0 && npc != return_address &&
                            may_follow && (reduce(npc) >> 12) == known_page && reduce(npc) >= kKernelEnd &&
                            !((psx_mod_transfer_hooked() || g_psx_func_override_hook != nullptr) &&
                              psx_transfer_marked(npc))) {
                            // A block chained after a counted check asks only what its words may change.
                            const int quiet = counted ? irq_quiet::check_again_at(cpu, npc) : irq_quiet::check_at(cpu, npc);
                            counted = quiet == irq_quiet::kCounted && g_psx_irq_quiet.observer == nullptr;
                            if (quiet != irq_quiet::kFullCheck) {
                                ++g_dirty_ram_insns_run;
                                ++i;
                                // Time run ahead is no longer what the counted check saw.
                                if (poll_skip_look(cpu, pc, npc, &i)) counted = false;
                                pc = npc;
                                b = block_next(pc, i, return_address, &run);
                                if (b != nullptr) goto next_block;
                                goto single;
                            }
                        }
                        goto stepped;
                    }
                }
                interp::block_at = &b->d[k];
                interp::block_slot_fetch = 0;
                moved = interp::step<false, true>(cpu, pc, w, &next);
                goto stepped;
            }
        }
    single: __attribute__((unused));
        if (i == kInstructionGuard) {
            ++g_dirty_ram_guard_yields;
            ++g_dirty_ram_blocks_run;
            s_last_unsupported = DirtyUnsupportedRecord{target, entry_ra, entry_sp, i, pc, interp::fetch(pc),
                                                        "instruction guard"};
            if (slot) slot->insns += kInstructionGuard;
            s_last_continuation = pc;
            cpu->pc = pc;
            if (g_dirty_ram_insns_run - s_pump_base >= kPumpGap) {
                dirty_ram_ld_delay_flush(cpu);
                pump_check(cpu, pc, kSiteGuard);
                if (cpu->pc == 0) cpu->pc = pc;
            }
            return 1;
        }
        w = interp::fetch(pc);
        if (g_psx_mod_instruction_hooks != 0) {
            if (!hooked) g_psx_mod_guest_hooks.instruction(cpu, pc, w);
            if (!Full && full_route_wanted()) {
                *at = RunPoint{pc, known_page, i, true};
                return kHooksChanged;
            }
        }
        if (g_psx_mod_immediate_patch != nullptr) w = g_psx_mod_immediate_patch(pc, w);
        hooked = false;
        next = pc + 4;
        moved = interp::step<Full>(cpu, pc, w, &next);
    stepped: __attribute__((unused));
        // Whatever the step called (a handler, a call out, the debug server) may have written RAM
        // unseen: the blocks are compared again.
        if constexpr (!Full) ++interp::block_serial;
        // An unsupported word always reports a stop, so straight-line flow needs no flag test.
        if (moved && interp::unsupported_raised) {
            if (i == 0) return -1;
            ++g_dirty_ram_unsupported_midblock;
            s_last_unsupported = DirtyUnsupportedRecord{target,
                                                        entry_ra,
                                                        entry_sp,
                                                        i,
                                                        interp_unsupported_pc(),
                                                        interp_unsupported_word(),
                                                        interp_unsupported_reason()};
            cpu->pc = 0;
            break;
        }
        ++g_dirty_ram_insns_run;
        if ((w & 0xFFE0F000u) == 0x40806000u) {
            const uint32_t sr = cpu->cop0[PSX_COP0_SR];
            if ((sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u) && (sr & 1u)) {
                const uint32_t resume = moved ? cpu->pc : next;
                cpu->pc = resume;
                dirty_ram_ld_delay_flush(cpu);
                pump_check(cpu, resume, kSiteTransfer);
                if (cpu->pc == 0) cpu->pc = resume;
                if (cpu->pc != resume) break;
            }
        }
        if (moved) {
            if (g_psx_call_bail) break;
            if (g_rfe_escape_pending) psx_rfe_escape_check(cpu);
            const uint32_t npc = cpu->pc;
            // The quiet check settles most branches in one call; the exact route asks the full one.
            const bool settled = npc == 0 || ((Full && (g_interp_exact_only || sd_watch_at(npc)))
                                                  ? psx_interrupts_checked_at_current_cycle(npc)
                                                  : irq_quiet::check_at(cpu, npc));
            if (!settled) {
                // A delivery may run a handler that writes RAM the block cache does not see.
                if constexpr (!Full) ++interp::block_serial;
                pump_check(cpu, npc, kSiteTransfer);
                if (g_psx_call_bail) break;
                if (cpu->pc == 0) {
                    cpu->pc = npc;
                    ++g_async_rfe_fire_count;
                }
                if (((cpu->pc ^ npc) & 0x1FFFFFFFu) != 0) break;
                if (psx_defer_switch_pending() && !psx_get_in_exception()) break;
            }
            const uint32_t continuation = cpu->pc;
            if (continuation == 0 || continuation == return_address || !may_follow) break;
            // An entry a native unit may run goes back through the dispatch, where the loader is asked,
            // unless the call rules have just asked it for this call.
            const bool offered = continuation == interp::take_offered_call(w);
            if (!offered && overlay_loader_is_candidate(continuation)) break;
            // Hooked transfers go back through the dispatch, where the mod hooks and overrides are asked.
            if ((psx_mod_transfer_hooked() || (!offered && g_psx_func_override_hook != nullptr)) &&
                psx_transfer_marked(continuation))
                break;
            const uint32_t q = reduce(continuation);
            if (q < kKernelEnd || ((q >> 12) != known_page && !dirty_ram_page_marked(q))) break;
            known_page = q >> 12;
            const uint32_t from = pc;
            pc = continuation;
            if (!Full && full_route_wanted()) {
                *at = RunPoint{pc, known_page, i + 1, false};
                return kHooksChanged;
            }
            if constexpr (!Full) poll_skip_look(cpu, from, pc, &i);
            continue;
        }
        if (return_address != 0 && next == return_address) {
            cpu->pc = return_address;
            if (!psx_interrupts_checked_at_current_cycle(return_address)) {
                pump_check(cpu, return_address, kSiteReturn);
                if (cpu->pc == 0) cpu->pc = return_address;
            }
            break;
        }
        const uint32_t q = reduce(next);
        if (q < kKernelEnd && kernel_body_takes_over(cpu, q)) {
            cpu->pc = next;
            ++g_dirty_ram_native_handoffs;
            break;
        }
        if ((q >> 12) == known_page || (q < g_psx_ram_size && dirty_ram_page_marked(q))) {
            known_page = q >> 12;
            pc = next;
            continue;
        }
        cpu->pc = next;
        publish_note(kNoteLeftInterpretedRam, next, target);
        if (!psx_interrupts_checked_at_current_cycle(next)) {
            pump_check(cpu, next, kSiteLeftRam);
            if (cpu->pc == 0) cpu->pc = next;
        }
        break;
    }
    ++g_dirty_ram_blocks_run;
    if (slot) slot->insns += i + 1;
    s_last_continuation = cpu->pc;
    return 1;
}

// The interpretation loop from target; returns with cpu->pc the continuation. -1 when the
// first instruction is unsupported (nothing ran).
static int interpret(CPUState* cpu, uint32_t target, uint32_t return_address, bool may_follow, PsxInterpAddressEntry* slot) {
    const RunArgs args{target, return_address, may_follow, slot, cpu->r[31], cpu->r[29]};
    ++interp::block_serial;
    const uint32_t q = reduce(target);
    RunPoint at{target, dirty_ram_page_marked(q) ? (q >> 12) : 0xFFFFFFFFu, 0, false};
    if (!full_route_wanted()) {
        const int result = interpret_loop<false>(cpu, args, &at);
        if (result != kHooksChanged) return result;
    }
    return interpret_loop<true>(cpu, args, &at);
}

extern "C" void dirty_ram_set_dispatch_watch(int (*watch)(uint32_t target, const CPUState* cpu)) {
    s_dispatch_watch = watch;
}

extern "C" int dirty_ram_dispatch(CPUState* cpu, uint32_t target, uint32_t return_address) {
    if (g_psx_dispatch_depth > recursion_limit() && !s_guard_tripped) {
        s_guard_tripped = true;
        psx_fatal_halt(kRecursionMessage);
    }
    fntrace_maybe_mark_game_started(cpu, target);
    title_reentry_note(target & 0x1FFFFFFFu);
    if (g_psx_mod_guest_hooks.on_dispatch != nullptr) g_psx_mod_guest_hooks.on_dispatch(target);
    if (s_dispatch_watch != nullptr) s_dispatch_watch(target, cpu);
    const bool marked = psx_transfer_marked(target) != 0;
    if (marked && psx_mod_transfer_hooked() && psx_mod_guest_transfer(cpu, target)) return 1;
    if (marked && g_psx_func_override_hook != nullptr && g_psx_func_override_hook(cpu, target & 0x1FFFFFFFu)) {
        cpu->pc = cpu->r[31];
        return 1;
    }

    const int saved_active = g_dirty_interp_active;
    const int saved_phase = g_exec_phase;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    const uint32_t p = target & 0x1FFFFFFFu;
    const bool in_span = dirty_ram_span_contains(target);
    bool fp_logged = false;
    uint32_t fp_entry[OVERLAY_FP_REGS];

    if (target == kSentinel) {
        const bool in_exception = psx_get_in_exception() != 0;
        ++g_sentinel_reach_dirty;
        if (!in_exception) ++g_sentinel_reach_traps;
        cpu->pc = 0;
        // A handler that reached the sentinel has nowhere to return: its delivery ends here.
        if (in_exception) psx_exception_longjmp();
        if (g_async_rfe_resume_pc != 0) {
            ++g_async_rfe_fire_count;
            cpu->pc = g_async_rfe_resume_pc;
        }
    } else {
        const uint32_t q = reduce(target);
        if (!in_span && !dirty_ram_page_marked(p)) {
            const bool window = q >= g_overlay_region_floor || (q >= kKernelEnd && q < g_text_image_lo);
            if (!(q < g_psx_ram_size && window && dirty_ram_word_looks_decodable(fetch_word(target)))) {
                g_dirty_interp_active = saved_active;
                g_exec_phase = saved_phase;
                return 0;
            }
            dirty_ram_mark_executable_range(q, 4);
        }

        PsxInterpAddressEntry* slot = nullptr;
        bool may_follow = false;
        interp_clear_unsupported();
        if (!in_span) {
            if (p < kKernelEnd || p >= g_overlay_region_floor || dirty_ram_page_marked(p)) ++g_dirty_window_dispatches;
            may_follow = q >= kKernelEnd;
            slot = pc_table_slot(target, p);
            if (slot) ++slot->hits;
            mark_dispatch_bitmaps(target, p);
            if (target != s_last_continuation && slot) {
                ++slot->entries;
                uint32_t crc = 0;
                slot->unit_crc = psx_overlay_resident_crc_at(p, &crc);
                slot->unit_valid = overlay_loader_is_candidate(p) ? 1 : 0;
                slot->last_caller_ra = cpu->r[31];
            }
        }
        s_last_continuation = 0;

        // Run-time code gets its entry registers fingerprinted when the log is on.
        fp_logged = !in_span && overlay_fp_enabled() != 0 &&
                    (overlay_loader_is_candidate(p) != 0 || p < kKernelEnd || p >= g_overlay_region_floor ||
                     dirty_ram_page_marked(p));
        if (fp_logged) {
            overlay_regs_snap(fp_entry, cpu);
            if (g_insn_freeze_addr != 0 && p == g_insn_freeze_addr && ++g_insn_freeze_count == g_insn_freeze_nth) {
                g_insn_log_frozen = 1;
            }
        }
        // A loaded native unit whose code matches RAM runs the target instead of the interpreter.
        bool ran = !in_span && overlay_loader_dispatch(cpu, target) != 0;
        if (ran) s_last_continuation = cpu->pc;
        if (ran && fp_logged) {
            overlay_fp_log(target, fp_entry, cpu, 1);
            fp_logged = false;
        }
        if (!ran && entry_poll_enabled()) {
            const uint32_t sr = cpu->cop0[PSX_COP0_SR];
            const bool in_exception = psx_get_in_exception() != 0;
            bool due;
            if ((i_stat & i_mask) && !in_exception && (sr & 1u) && (sr & 0x400u))
                due = true;
            else if (psx_defer_switch_pending() && !in_exception)
                due = true;
            else
                due = (++s_entry_polls & 63) == 0;
            if (due) {
                cpu->pc = target;
                s_pump_base = g_dirty_ram_insns_run;
                const uint32_t saved_resume = g_dirty_safe_resume_pc;
                g_dirty_safe_resume_pc = target;
                psx_check_interrupts_at(cpu, target);
                g_dirty_safe_resume_pc = saved_resume;
                if (cpu->pc == 0) {
                    cpu->pc = target;
                } else if ((cpu->pc & 0x1FFFFFFFu) != p) {
                    ++g_dirty_ram_blocks_run;
                    s_last_continuation = cpu->pc;
                    ran = true;
                }
            }
        }
        if (!ran && interpret(cpu, target, return_address, may_follow, slot) < 0) {
            if (fp_logged) overlay_fp_log(target, fp_entry, cpu, 0);
            g_dirty_interp_active = saved_active;
            g_exec_phase = saved_phase;
            return 0;
        }
    }

    if (cpu->pc == 0) ++g_pczero_count;
    const uint64_t gap = g_dirty_ram_insns_run - s_pump_base;
    if (gap > g_dirty_pump_max_gap_insns) g_dirty_pump_max_gap_insns = gap;
    if (gap >= kPumpGap) {
        s_pump_base = g_dirty_ram_insns_run;
        ++g_dirty_pump_count;
        const uint32_t pc = cpu->pc;
        pump_check(cpu, pc, kSiteExit);
        if (cpu->pc == 0) cpu->pc = pc;
        serve_debug_requests();
    }
    if (fp_logged) overlay_fp_log(target, fp_entry, cpu, 0);
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    return 1;
}

// ---- span runs ----

extern "C" void dirty_ram_span_get(uint32_t* start, uint32_t* end) {
    if (start) *start = s_span_start;
    if (end) *end = s_span_end;
}

extern "C" void dirty_ram_span_set(uint32_t start, uint32_t end) {
    s_span_start = start;
    s_span_end = end;
}

extern "C" DirtySpanFailure* dirty_ram_span_last_failure(DirtySpanFailure* out) {
    if (out) *out = s_span_failure;
    return out;
}

static int span_fail(uint32_t reason, uint32_t pc, uint32_t ret, uint32_t reached, uint64_t insns) {
    s_span_failure = DirtySpanFailure{reason, pc, s_span_start, s_span_end, ret, reached, insns};
    s_span_start = 0;
    s_span_end = 0;
    return 0;
}

static bool is_call_word(uint32_t w) { return (w >> 26) == 3 || ((w >> 26) == 0 && (w & 63) == 9); }

extern "C" int dirty_ram_run_span(CPUState* cpu, uint32_t start, uint32_t end, uint64_t budget) {
    if (!cpu || s_span_end != 0 || (start >> 29) != (end >> 29) || (start & 0x1FFFFFFFu) >= (end & 0x1FFFFFFFu) ||
        ((start | end) & 3) != 0) {
        s_span_failure = DirtySpanFailure{6, start, start, end, 0, 0, 0};
        return 0;
    }
    s_span_start = start & 0x1FFFFFFFu;
    s_span_end = end & 0x1FFFFFFFu;
    const uint64_t base = g_dirty_ram_insns_run;
    cpu->pc = start;
    uint32_t ret = cpu->r[31];
    uint32_t x = start;
    for (;;) {
        const uint64_t spent = g_dirty_ram_insns_run - base;
        if (x == 0) return span_fail(1, x, ret, 0, spent);
        if (g_psx_call_bail) return span_fail(3, x, ret, 0, spent);
        if (dirty_ram_span_contains(x)) {
            if (spent > budget) return span_fail(4, x, ret, 0, spent);
            if (!dirty_ram_dispatch(cpu, x, end)) return span_fail(5, x, ret, 0, spent);
        } else {
            const uint32_t link = cpu->r[31];
            if (!dirty_ram_span_contains(link - 8) || !is_call_word(fetch_word(link - 8)) ||
                (link != end && !dirty_ram_span_contains(link)))
                return span_fail(2, x, link, 0, spent);
            cpu->pc = 0;
            psx_dispatch_call(cpu, x, link);
            if (g_psx_call_bail) return span_fail(3, x, link, cpu->pc, g_dirty_ram_insns_run - base);
            if (cpu->pc != 0 && cpu->pc != link) return span_fail(7, x, link, cpu->pc, g_dirty_ram_insns_run - base);
            cpu->pc = link;
        }
        ret = cpu->r[31];
        x = cpu->pc;
        if (x == end) {
            s_span_start = 0;
            s_span_end = 0;
            return 1;
        }
    }
}

extern "C" void dirty_ram_dispatch_reset_for_test(void) {
    s_recursion_limit = -1;
    s_entry_poll = -1;
    s_last_unsupported = DirtyUnsupportedRecord{0, 0, 0, 0, 0, 0, ""};
    s_span_failure = DirtySpanFailure{0, 0, 0, 0, 0, 0, 0};
    // The entry poll and pump cadence start afresh, so a run repeats whatever ran before it.
    s_pump_base = g_dirty_ram_insns_run;
    s_entry_polls = 0;
    s_last_continuation = 0;
}
