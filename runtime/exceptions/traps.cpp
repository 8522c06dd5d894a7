// Guest traps: BREAK, overflow and misaligned accesses end the run with a crash report (a game
// BREAK may go to the game's own handler); jumps to targets without translated code are resolved
// from common trampoline shapes or reported. Also the bail ledger and the return-address tripwire.
#include "runtime/exceptions/traps.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/crash_report.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/memory.h"

extern "C" {
uint32_t g_pc0_reason = 0;
uint32_t g_sentinel_reach_async = 0;
uint32_t g_bail_first_site_ra = 0;
uint32_t g_bail_first_wild_pc = 0;
uint32_t g_bail_first_site_sp = 0;
uint32_t g_bail_first_guest_sp = 0;
uint32_t g_bail_first_frame = 0;
uint32_t g_bail_first_in_exc = 0;
uint32_t g_ra_tw_latched = 0;
uint32_t g_ra_tw_site = 0;
uint32_t g_ra_tw_pc = 0;
uint32_t g_ra_tw_prev_ra = 0;
uint32_t g_ra_tw_frame = 0;
uint32_t g_ra_tw_in_exc = 0;
uint32_t g_ra_tw_sp = 0;
}

enum : uint32_t {
    SR_BEV = 1u << 22,
    RAM_VECTOR = 0x80000080u,
    LEDGER_SLOTS = 1024,
    LEDGER_PROBES = 16,
    REPORT_BYTES = 16384,
    REPORT_SOFT_LIMIT = 16300,
    RAM_SCAN_MAX = 16,
    DISPATCH_TAIL_MAX = 32,
};

struct BailSlot {
    uint32_t ra;
    uint32_t wild_pc;
    uint32_t site_sp;
    uint32_t guest_sp;
    uint64_t hits;
    uint32_t frame;
    uint8_t used;
    uint8_t pad[3];
};
static_assert(sizeof(BailSlot) == 32);

static PsxBreakGuestVectorStats s_break_stats = {0, 0, 0};
static BailSlot s_ledger[LEDGER_SLOTS];
static uint32_t s_ledger_distinct = 0;
static uint8_t s_bail_latched = 0;
static int s_unaligned_hits = 0;
static int s_fail_fast = -1;

extern "C" void psx_load_value_commit(CPUState* cpu) {
    if (cpu->interp_delayed_reg != 0) cpu->r[cpu->interp_delayed_reg & 31u] = cpu->interp_delayed_value;
    cpu->interp_delayed_reg = 0;
    cpu->interp_delayed_pending = 0;
    cpu->r[0] = 0;
}

extern "C" void psx_break(CPUState* cpu, uint32_t code, uint32_t pc) {
    psx_load_value_commit(cpu);
    psx_crash_report("BREAK @ PC=0x%08X, code=0x%05X", pc, code);
}

extern "C" void psx_arith_overflow(CPUState* cpu) { psx_crash_report("OVERFLOW @ PC=0x%08X", cpu->pc); }

extern "C" void psx_unaligned_access(CPUState* cpu, uint32_t address, uint32_t pc) {
    // The title's callback table that follows this line stays unconfigured until the title's
    // addresses are configured.
    psx_crash_report("ADEL: addr=0x%08X PC=0x%08X ra=0x%08X v0=0x%08X a0=0x%08X t9=0x%08X (hit #%d)", address, pc,
                     cpu->r[31], cpu->r[2], cpu->r[4], cpu->r[25], ++s_unaligned_hits);
}

// The LUI rt / ORI-or-ADDIU rt,rt pair: 1 with the address it forms and its register.
static int lui_pair(uint32_t a, uint32_t b, uint32_t* address, uint32_t* rt) {
    if ((a >> 26) != 0x0Fu) return 0;
    const uint32_t r = (a >> 16) & 31u;
    const uint32_t op = b >> 26;
    if ((op != 0x0Du && op != 0x09u) || ((b >> 21) & 31u) != r || ((b >> 16) & 31u) != r) return 0;
    const uint32_t hi = (a & 0xFFFFu) << 16;
    const uint32_t imm = b & 0xFFFFu;
    *address = op == 0x0Du ? (hi | imm) : hi + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm)));
    *rt = r;
    return 1;
}

static int is_jr(uint32_t w, uint32_t rs) { return (w & 0xFC1FFFFFu) == 0x08u && ((w >> 21) & 31u) == rs; }

extern "C" int psx_break_enter_guest_vector(CPUState* cpu, uint32_t pc) {
    psx_load_value_commit(cpu);
    if ((cpu->cop0[PSX_COP0_SR] & SR_BEV) != 0 || psx_get_in_exception()) return 0;
    uint32_t handler = 0, rt = 0;
    if (!lui_pair(cpu->read_word(RAM_VECTOR), cpu->read_word(RAM_VECTOR + 4), &handler, &rt)) return 0;
    if (!is_jr(cpu->read_word(RAM_VECTOR + 8), rt)) return 0;
    const uint32_t page = handler & 0x1FFF0000u;
    if (page < 0x00010000u || page > 0x001F0000u) return 0;

    const PsxExceptionHooks* h = psx_exception_hooks();
    const int reference = h->reference_gpu_active != nullptr && h->reference_gpu_active();
    uint32_t& cause = cpu->cop0[PSX_COP0_CAUSE];
    cause = reference ? (cause & 0xFF00u) : (cause & ~(0x80000000u | 0x7Cu));
    cause |= 0x24u;
    cpu->cop0[PSX_COP0_EPC] = pc;
    uint32_t& sr = cpu->cop0[PSX_COP0_SR];
    sr = (sr & ~0x3Fu) | ((sr & 0xFu) << 2);
    cpu->pc = RAM_VECTOR;
    if (s_break_stats.delivered == 0) {
        s_break_stats.first_pc = pc;
        s_break_stats.first_code = (cpu->read_word(pc) >> 6) & 0xFFFFFu;
    }
    if (s_break_stats.delivered != 0xFFFFFFFFu) ++s_break_stats.delivered;
    return 1;
}

extern "C" void psx_break_guest_vector_stats(PsxBreakGuestVectorStats* out) {
    if (out != nullptr) *out = s_break_stats;
}

extern "C" int psx_game_break(CPUState* cpu, uint32_t code, uint32_t pc, int no_vector) {
    psx_cyc_batch_flush();
    if (!no_vector && psx_break_enter_guest_vector(cpu, pc)) return 1;
    psx_break(cpu, code, pc);
}

// Appends printf-style text while it fits the report buffer.
static void report_append(char* buffer, int* length, const char* format, ...) {
    if (*length >= static_cast<int>(REPORT_BYTES) - 1) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer + *length, REPORT_BYTES - *length, format, args);
    va_end(args);
    if (n > 0) *length += n;
    if (*length > static_cast<int>(REPORT_BYTES) - 1) *length = REPORT_BYTES - 1;
}

static void report_ram_scan(char* buffer, int* length, uint32_t value) {
    report_append(buffer, length, "\n  RAM scan for 0x%08X:\n", value);
    int found = 0;
    const uint32_t size = memory_get_ram_bytes();
    const uint8_t* ram = memory_get_ram_ptr();
    for (uint32_t off = 0; off + 4 <= size && found < static_cast<int>(RAM_SCAN_MAX); off += 4) {
        if (*length > static_cast<int>(REPORT_SOFT_LIMIT)) return;
        uint32_t w = static_cast<uint32_t>(ram[off]) | (static_cast<uint32_t>(ram[off + 1]) << 8) |
                     (static_cast<uint32_t>(ram[off + 2]) << 16) | (static_cast<uint32_t>(ram[off + 3]) << 24);
        if (w != value) continue;
        report_append(buffer, length, "    RAM[0x%08X] = 0x%08X\n", 0x80000000u + off, w);
        ++found;
    }
    if (found == 0) report_append(buffer, length, "    (not found in live PSX RAM)\n");
}

[[noreturn]] static void misaligned_target(CPUState* cpu, uint32_t target, uint32_t physical) {
    static char buffer[REPORT_BYTES];
    int length = 0;
    const uint32_t aligned = target & ~3u;
    report_append(buffer, &length,
                  "DISPATCH FATAL: misaligned target 0x%08X\n  aligned form: 0x%08X\n  physical:     0x%08X\n"
                  "  cpu->pc:      0x%08X\n  $ra:          0x%08X\n  $t9:          0x%08X\n  $v0:          0x%08X\n"
                  "  $a0:          0x%08X\n  $a1:          0x%08X\n  $a2:          0x%08X\n  $a3:          0x%08X\n"
                  "  COP0_EPC:     0x%08X\n  COP0_SR:      0x%08X\n  COP0_Cause:   0x%08X\n",
                  target, aligned, physical, cpu->pc, cpu->r[31], cpu->r[25], cpu->r[2], cpu->r[4], cpu->r[5],
                  cpu->r[6], cpu->r[7], cpu->cop0[PSX_COP0_EPC], cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE]);
    // The debug server's dispatch-tail ring stays empty until its tracer is built.
    report_append(buffer, &length, "\n  dispatch_tail (last %d of %llu):\n", 0, 0ull);
    report_ram_scan(buffer, &length, target);
    if (aligned != target) report_ram_scan(buffer, &length, aligned);
    std::fputs(buffer, stderr);
    std::fflush(stderr);
    psx_crash_report("%s", buffer);
}

static int fail_fast(void) {
    if (s_fail_fast < 0) {
        s_fail_fast = !env_switch_starts("PSX_FAIL_FAST_UNKNOWN_DISPATCH", '0');
    }
    return s_fail_fast;
}

// Trampoline shapes at the target; 1 with cpu->pc set when one matched.
static int resolve_trampoline(CPUState* cpu, uint32_t target) {
    const uint32_t a = cpu->read_word(target);
    const uint32_t b = cpu->read_word(target + 4);
    const uint32_t c = cpu->read_word(target + 8);
    if ((a >> 26) == 0x02u) {
        cpu->pc = (target & 0xF0000000u) | ((a & 0x03FFFFFFu) << 2);
        return 1;
    }
    if ((a & 0xFC1FFFFFu) == 0x08u) {
        cpu->pc = cpu->r[(a >> 21) & 31u];
        return 1;
    }
    uint32_t h = 0, rt = 0;
    if (lui_pair(a, b, &h, &rt)) {
        if (is_jr(c, rt)) {
            cpu->pc = h;
            return 1;
        }
        const uint32_t d1 = cpu->read_word(target + 12);
        const uint32_t d2 = cpu->read_word(target + 16);
        uint32_t d3 = cpu->read_word(target + 20);
        if (d3 == 0) d3 = cpu->read_word(target + 24);
        const uint32_t rd = (c >> 11) & 31u;
        const uint32_t rx = (c >> 16) & 31u;
        const int sll2 = (c & 0xFFE0003Fu) == 0 && ((c >> 6) & 31u) == 2;
        const uint32_t d1_fn = d1 & 0x3Fu;
        const int add = (d1 >> 26) == 0 && (d1_fn == 0x20u || d1_fn == 0x21u) && ((d1 >> 21) & 31u) == rt &&
                        ((d1 >> 16) & 31u) == rd && ((d1 >> 11) & 31u) == rt && ((d1 >> 6) & 31u) == 0;
        const int lw = (d2 >> 26) == 0x23u && ((d2 >> 21) & 31u) == rt && ((d2 >> 16) & 31u) == rt;
        if (sll2 && add && lw && is_jr(d3, rt)) {
            // The load's own offset belongs to the address: the table entry is at H + offset + 4 * index.
            const uint32_t offset = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(d2 & 0xFFFFu)));
            cpu->pc = cpu->read_word(h + offset + 4 * cpu->r[rx]);
            return 1;
        }
    }
    if ((a >> 26) == 0x09u && ((a >> 21) & 31u) == 0) {
        const uint32_t ra = (a >> 16) & 31u;
        if (is_jr(b, ra)) {
            if ((c >> 26) == 0x09u && ((c >> 21) & 31u) == 0) {
                const uint32_t r = (c >> 16) & 31u;
                if (r != 0) cpu->r[r] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(c & 0xFFFFu)));
            }
            cpu->pc = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(a & 0xFFFFu)));
            return 1;
        }
    }
    return 0;
}

extern "C" void psx_unknown_dispatch(CPUState* cpu, uint32_t target, uint32_t physical) {
    if (target == PSX_EXCEPTION_SENTINEL) {
        if (psx_get_in_exception()) {
            cpu->pc = 0;
            psx_exception_longjmp();
        }
        ++g_sentinel_reach_traps;
        g_sentinel_reach_async = g_async_rfe_resume_pc;
        if (g_async_rfe_resume_pc != 0) {
            ++g_async_rfe_fire_count;
            cpu->pc = g_async_rfe_resume_pc;
            return;
        }
    } else if (target == 0) {
        g_pc0_reason = 4;
        cpu->pc = 0;
        return;
    }
    if (physical == 0x00000E10u) {
        cpu->pc = 0;
        return;
    }
    if ((target & 3u) != 0) misaligned_target(cpu, target, physical);
    if (resolve_trampoline(cpu, target)) return;

    const PsxExceptionHooks* h = psx_exception_hooks();
    if (h->unknown_dispatch_record != nullptr) {
        h->unknown_dispatch_record(target, physical, cpu->r[31], cpu->r[4], cpu->r[5]);
    }
    if (fail_fast()) {
        if (h->crash_trace_dump != nullptr) h->crash_trace_dump("fail_fast_unknown_dispatch");
        psx_crash_report(
            "FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X \xE2\x80\x94 see "
            "psx_last_run_report.json\n(recompiler discovery gap: if addr is BIOS ROM, seed it \xE2\x80\x94 "
            "recompiler/seeds/ \xE2\x80\x94 and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n",
            target, physical, cpu->r[31], cpu->r[4], cpu->r[5]);
    }
    g_pc0_reason = 4;
    cpu->pc = 0;
}

extern "C" void psx_bail_record(uint32_t ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp) {
    const uint32_t frame = psx_exception_frame();
    if (!s_bail_latched) {
        s_bail_latched = 1;
        g_bail_first_site_ra = ra;
        g_bail_first_wild_pc = wild_pc;
        g_bail_first_site_sp = site_sp;
        g_bail_first_guest_sp = guest_sp;
        g_bail_first_frame = frame;
        g_bail_first_in_exc = static_cast<uint32_t>(psx_get_in_exception());
    }
    const uint32_t home = ra * 433u ^ wild_pc * 567u;
    for (uint32_t k = 0; k < LEDGER_PROBES; ++k) {
        BailSlot& s = s_ledger[(home + k) & (LEDGER_SLOTS - 1)];
        if (!s.used) {
            s = BailSlot{ra, wild_pc, site_sp, guest_sp, 1, frame, 1, {0, 0, 0}};
            ++s_ledger_distinct;
            return;
        }
        if (s.ra == ra && s.wild_pc == wild_pc) {
            ++s.hits;
            return;
        }
    }
    ++s_ledger[home & (LEDGER_SLOTS - 1)].hits;
}

extern "C" void psx_bail_ledger_top(uint32_t* ra, uint32_t* wild_pc, uint32_t* site_sp, uint32_t* guest_sp,
                                    uint64_t* hits, uint32_t* distinct) {
    const BailSlot* top = nullptr;
    for (const BailSlot& s : s_ledger) {
        if (s.used && (top == nullptr || s.hits > top->hits)) top = &s;
    }
    if (ra) *ra = top ? top->ra : 0;
    if (wild_pc) *wild_pc = top ? top->wild_pc : 0;
    if (site_sp) *site_sp = top ? top->site_sp : 0;
    if (guest_sp) *guest_sp = top ? top->guest_sp : 0;
    if (hits) *hits = top ? top->hits : 0;
    if (distinct) *distinct = s_ledger_distinct;
}

extern "C" void psx_ra_tripwire(CPUState* cpu, uint32_t prev_ra, uint32_t pc, uint32_t site) {
    if (g_ra_tw_latched || prev_ra == 1 || cpu->r[31] != 1) return;
    g_ra_tw_latched = 1;
    g_ra_tw_site = site;
    g_ra_tw_pc = pc;
    g_ra_tw_prev_ra = prev_ra;
    g_ra_tw_frame = psx_exception_frame();
    g_ra_tw_in_exc = static_cast<uint32_t>(psx_get_in_exception());
    g_ra_tw_sp = cpu->r[29];
}

extern "C" void psx_traps_reset_for_test(void) {
    s_fail_fast = -1;
    s_break_stats = {0, 0, 0};
    std::memset(s_ledger, 0, sizeof s_ledger);
    s_ledger_distinct = 0;
    s_bail_latched = 0;
    g_bail_first_site_ra = g_bail_first_wild_pc = g_bail_first_site_sp = 0;
    g_bail_first_guest_sp = g_bail_first_frame = g_bail_first_in_exc = 0;
}
