// Per-dispatch hook: dispatch tail, stack-domain and function-entry rings, game-start latch.
#include "runtime/trace/fntrace.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/host_frame.h"
#include "runtime/env_switch.h"
#include "runtime/interpreter/diag/pc_table_preload.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/trace/parity_trace.h"

extern "C" {
FntraceGameEntryHook g_fntrace_game_entry_hook = nullptr;
FntraceGameStartSteps g_fntrace_game_start_steps = nullptr;
FntraceTextHook g_fntrace_text_hook = nullptr;
int g_insn_log_frozen = 0;
uint32_t g_fntrace_game_start_watch = 0;
FntraceTailRecord g_disp_tail[FNTRACE_TAIL_SIZE];
uint64_t g_disp_tail_seq = 0;
FntraceSpDomainRecord g_spdom_ring[FNTRACE_SPDOM_SIZE];
uint64_t g_spdom_seq = 0;
FntraceEntryRecord g_fntrace_ring[FNTRACE_RING_SIZE];
uint64_t g_fntrace_seq = 0;
}

static uint32_t s_game_entry = 0;
static int s_game_started = 0;
static uint32_t s_prev_sp = 0;
static uint32_t s_armed[FNTRACE_ARM_MAX];
static uint32_t s_armed_count = 0;
static bool s_trace_all = false;

static void update_game_start_watch(void) { g_fntrace_game_start_watch = s_game_started ? 0 : s_game_entry; }

// PSX_FNTRACE_ALL, read once per process.
static int s_trace_all_env = -1;
// Whether an entry may be selected for the entry ring: trace-all, its switch unread or on, or a
// target armed.
static bool s_selecting = true;

static void update_selecting(void) { s_selecting = s_trace_all || s_trace_all_env != 0 || s_armed_count != 0; }

static bool trace_all_from_env(void) {
    if (s_trace_all_env < 0) {
        s_trace_all_env = env_switch_on("PSX_FNTRACE_ALL");
        update_selecting();
    }
    return s_trace_all_env != 0;
}

static inline uint32_t frame_now(void) { return uint32_t(psx_host_frame_count()); }

// The kernel's current-thread record: the word at 0x108 points at it.
static uint32_t current_tcb(void) {
    const uint32_t pointer = psx_peek_word_untraced(0x108);
    if (pointer == 0) return 0;
    return psx_peek_word_untraced(pointer & 0x1FFFFFFFu);
}

// The parity trace's word reader: the CPU state's own read accessor.
static uint32_t parity_rw_cb(void* context, uint32_t address) {
    return static_cast<CPUState*>(context)->read_word(address);
}

static __attribute__((noinline, cold)) void note_sp_domain(uint64_t cycle, uint32_t prev_sp, uint32_t sp,
                                                           uint32_t target, uint32_t ra) {
    g_spdom_ring[g_spdom_seq % FNTRACE_SPDOM_SIZE] =
        FntraceSpDomainRecord{g_spdom_seq, cycle, prev_sp, sp, target, ra, current_tcb(), frame_now()};
    ++g_spdom_seq;
}

static __attribute__((noinline)) void note_selected_entry(const CPUState* cpu, uint32_t target) {
    bool selected = s_trace_all || trace_all_from_env();
    for (uint32_t i = 0; !selected && i < s_armed_count; ++i) selected = s_armed[i] == target;
    if (!selected) return;
    const uint32_t* r = cpu->r;
    g_fntrace_ring[g_fntrace_seq % FNTRACE_RING_SIZE] =
        FntraceEntryRecord{frame_now(), target, r[31], r[4], r[5], r[6], r[7], r[19], r[29]};
    ++g_fntrace_seq;
}

extern "C" void fntrace_record(CPUState* cpu, uint32_t target) {
    if (g_psx_mod_guest_hooks.on_dispatch != nullptr) g_psx_mod_guest_hooks.on_dispatch(target);
    const uint64_t cycle = clock_inline::cycle_count();
    const uint32_t ra = cpu->r[31], sp = cpu->r[29];
    g_disp_tail[g_disp_tail_seq % FNTRACE_TAIL_SIZE] = FntraceTailRecord{cycle, target, ra, sp};
    ++g_disp_tail_seq;

    const uint32_t prev_sp = s_prev_sp;
    s_prev_sp = sp;
    if (__builtin_expect((sp ^ prev_sp) >= 0x10000u && prev_sp != 0, 0)) note_sp_domain(cycle, prev_sp, sp, target, ra);

    if (__builtin_expect(parity_trace_is_armed() != 0, 0))
        parity_trace_record(PARITY_KIND_DISPATCH, target, ra, sp, target, parity_rw_cb, cpu);

    if (g_fntrace_game_start_watch != 0) fntrace_maybe_mark_game_started(cpu, target);
    if (g_fntrace_text_hook != nullptr) g_fntrace_text_hook(cpu, target);

    const int was_frozen = g_insn_log_frozen;
    if ((target & 0x1FFFFFC0u) == 0) g_insn_log_frozen = 1;
    if (was_frozen || !s_selecting) return;
    note_selected_entry(cpu, target);
}

extern "C" void fntrace_set_game_range(uint32_t entry) {
    s_game_entry = entry & 0x1FFFFFFFu;
    s_game_started = 0;
    update_game_start_watch();
}

extern "C" int fntrace_is_game_started(void) { return s_game_started; }

extern "C" int psx_game_address_in_text(uint32_t) { return 0; }
extern "C" int psx_game_text_native_ok(uint32_t) { return 0; }
extern "C" int psx_game_text_native_ok_full(uint32_t) { return 0; }
extern "C" int psx_game_source_page_crc32(uint32_t* first, uint32_t* second, uint32_t* third) {
    for (uint32_t* out : {first, second, third}) {
        if (out != nullptr) *out = 0;
    }
    return 0;
}

extern "C" void fntrace_restore_game_started(int started) {
    s_game_started = started ? 1 : 0;
    update_game_start_watch();
}

extern "C" void fntrace_mark_game_started(CPUState* cpu, uint32_t target) {
    if (s_game_started) return;
    s_game_started = 1;
    update_game_start_watch();
    if (g_fntrace_game_entry_hook) g_fntrace_game_entry_hook(cpu, target);
    dirty_ram_clear_image_baseline();
    memory_note_game_entry();
    dirty_ram_pc_table_game_load();
    if (g_fntrace_game_start_steps) g_fntrace_game_start_steps(cpu);
    // The entry hook may have written RAM unseen.
    ++interp::block_serial;
}

extern "C" void fntrace_maybe_mark_game_started(CPUState* cpu, uint32_t target) {
    if (s_game_started || s_game_entry == 0) return;
    // Away from the entry, a jump into the game's registered text that runs natively starts it;
    // both text queries answer no in this program, so only the entry starts the game.
    const bool at_entry = (target & 0x1FFFFFFFu) == s_game_entry;
    if (!at_entry && !(dirty_ram_text_image_registered() != 0 && psx_game_address_in_text(target) != 0 &&
                       psx_game_text_native_ok(target) != 0))
        return;
    fntrace_mark_game_started(cpu, target);
}

extern "C" void fntrace_arm(uint32_t target) {
    if (target == 0xFFFFFFFFu) {
        s_trace_all = true;
        update_selecting();
        return;
    }
    if (target == 0) {
        fntrace_arm_clear();
        return;
    }
    for (uint32_t i = 0; i < s_armed_count; ++i)
        if (s_armed[i] == target) return;
    if (s_armed_count < FNTRACE_ARM_MAX) s_armed[s_armed_count++] = target;
    update_selecting();
}

extern "C" void fntrace_arm_clear(void) {
    s_armed_count = 0;
    s_trace_all = false;
    update_selecting();
}

extern "C" uint32_t fntrace_arm_count(void) { return s_armed_count; }

extern "C" uint32_t fntrace_arm_get(uint32_t index) { return index < s_armed_count ? s_armed[index] : 0; }

static bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';'; }

extern "C" void fntrace_arm_from_env(const char* name) {
    const char* text = name ? env_switch_text(name) : nullptr;
    if (!text) return;
    const char* p = text;
    while (*p) {
        if (is_separator(*p)) {
            ++p;
            continue;
        }
        if (std::tolower(static_cast<unsigned char>(p[0])) == 'a' && std::tolower(static_cast<unsigned char>(p[1])) == 'l' &&
            std::tolower(static_cast<unsigned char>(p[2])) == 'l' && (p[3] == '\0' || is_separator(p[3]))) {
            s_trace_all = true;
            update_selecting();
            p += 3;
            continue;
        }
        char* end = nullptr;
        const unsigned long long value = std::strtoull(p, &end, 0);
        if (end == p || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+')) {
            while (*p && !is_separator(*p)) ++p;
            continue;
        }
        fntrace_arm(uint32_t(value));
        p = end;
    }
}

extern "C" void fntrace_clear(void) { g_fntrace_seq = 0; }

extern "C" void fntrace_reset_for_test(void) {
    s_trace_all_env = -1;
    update_selecting();
    s_prev_sp = 0;
    g_spdom_seq = 0;
}
