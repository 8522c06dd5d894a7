// Mod render passes: status, checkpoint and restore of the machine, the guarded guest span with its
// watchdog and refused device reads, verification by state hash, faults and the statistics.
#include "gpu/widescreen/views/ws_render_pass.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/enhancements.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/gte/gte_render_pose.h"
#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/opengl/render_passes/gl_stereo_views.h"
#include "gpu/render_pass.h"
#include "gpu/widescreen/views/ws_pair_trace.h"
#include "gpu/widescreen/views/ws_stereo_pairs.h"
#include "gpu/widescreen/ws_config.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/dma/dma_context.h"
#include "runtime/dma/dma_gpu_ll.h"
#include "runtime/dma/dma_snapshot.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "runtime/memory/mod_memory.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/trace/lockstep.h"

namespace {

constexpr uint64_t kWatchdogCycles = 8000000;
constexpr uint64_t kSpanBudget = 1000000;
constexpr uint32_t kFaultLimit = 8;
constexpr uint64_t kFnvBasis = 0x14650FB0739D0383ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// Execution bookkeeping that guest code moves.
struct Bookkeeping {
    uint64_t store_count, mmio_count;
    uint32_t last_store_pc, current_function;
    int dispatch_depth, call_bail, call_unit_depth;
    int32_t dma_exec_depth, host_store_depth, dma_channel;
    uint32_t dma_madr, dma_bcr, dma_initiator;
    int interp_active, exec_phase, precise;
    uint32_t safe_resume;
    uint32_t load_delay[4];
    int native_depth;
    uint32_t native_entry;
    PsxOverlayFlushFn flush;
    uint8_t mod_context[32];  // the mod runtime's function-entry context, zero without one
    uint32_t host_call_depth;
    GteRenderPose pose;
    uint32_t span_start, span_end;
    int bb_defer;
};

// The fields of the mod function-entry context that a nesting description names: entry depth
// (u32 at 0), replacement depth (u32 at 4), owning plugin (pointer at 8), CPU (pointer at 16) and
// finished flag (u32 at 24).
struct ModEntryView {
    uint32_t entries, replacements;
    uint64_t owner, cpu;
    uint32_t finished;
};

ModEntryView mod_entry_view(const uint8_t context[32]) {
    ModEntryView v{};
    std::memcpy(&v.entries, context, 4);
    std::memcpy(&v.replacements, context + 4, 4);
    std::memcpy(&v.owner, context + 8, 8);
    std::memcpy(&v.cpu, context + 16, 8);
    std::memcpy(&v.finished, context + 24, 4);
    return v;
}

void mod_context_take(uint8_t context[32]) {
    std::memset(context, 0, 32);
    if (const auto save = psx_exception_hooks()->mod_context_save) save(context);
}

// The nesting that the runtime keeps outside the bookkeeping globals, as it stands now.
struct Nesting {
    uint32_t span_start = 0, span_end = 0;
    int native_depth = 0;
    uint32_t native_entry = 0;
    uint8_t context[32];
};

Nesting nesting_now() {
    Nesting n;
    dirty_ram_span_get(&n.span_start, &n.span_end);
    overlay_loader_native_nesting(&n.native_depth, &n.native_entry);
    mod_context_take(n.context);
    return n;
}

struct Checkpoint {
    CPUState cpu;
    uint8_t* ram = nullptr;
    uint32_t ram_capacity = 0, ram_size = 0;
    uint8_t scratchpad[1024];
    uint32_t icache[1024];
    uint32_t i_stat = 0, i_mask = 0, since_vblank = 0;
    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], remainders[3];
    uint8_t* dma = nullptr;
    uint32_t dma_capacity = 0, dma_size = 0;
    Bookkeeping book;
};

struct State {
    RenderPassHostHooks hooks{};
    RenderPassStats stats{};
    Checkpoint cp;
    PsxCycleFreezeRecord freeze{};
    std::jmp_buf exit_point;
    int active = 0, in_span = 0, device_read = 0, watchdog = 0, disabled = 0;
    int netplay_permitted = 0, plan_armed = 0, local_scope = 0;
    uint32_t pass_rate = 1;
    uint64_t plan_serial = 0;
    CPUState* span_cpu = nullptr;
    // The end of the last transaction, for backup reuse.
    int have_last = 0, last_local_ok = 0;
    uint64_t last_plan = 0, last_cycle = 0, last_stores = 0;
    int verify = -1;
    // Eye transactions: where each eye started and the GTE view it left.
    uint64_t eye_start[4] = {}, eye_hash[4] = {};
    int32_t eye_view[4][3] = {};
    uint64_t checkpoints = 0, checkpoint_bytes = 0, checkpoints_reused = 0;
    int capture_mode = 0;  // eyes drawn for a read-back, without projective rendering
    // The checkpoint a successful eye left, valid for the next eye of the same pair.
    int eye_checkpoint_valid = 0;
    int baseline_reuse = -1;  // -1 undecided
    uint64_t watchdog_budget = 0;  // 0 unread
};
State s;

int hook(int (*fn)(void)) { return fn != nullptr ? fn() : 0; }

uint64_t watchdog_budget() {
    if (s.watchdog_budget == 0) {
        s.watchdog_budget = kWatchdogCycles;
        const char* v = std::getenv("PSX_RENDER_PASS_WATCHDOG");
        char* end = nullptr;
        const unsigned long long n = v != nullptr && v[0] != '\0' ? std::strtoull(v, &end, 10) : 0;
        if (end != nullptr && *end == '\0' && v[0] >= '0' && v[0] <= '9' && n >= 1000 && n <= 7999999) {
            s.watchdog_budget = n;
            std::fprintf(stderr, "psxzorv: render pass watchdog lowered to %llu guest cycles (PSX_RENDER_PASS_WATCHDOG)\n",
                         n);
        }
    }
    return s.watchdog_budget;
}

void save_bookkeeping(Bookkeeping* b) {
    b->store_count = g_guest_store_count;
    b->mmio_count = g_mmio_access_count;
    b->last_store_pc = g_debug_last_store_pc;
    b->current_function = g_debug_current_func_addr;
    b->dispatch_depth = g_psx_dispatch_depth;
    b->call_bail = g_psx_call_bail;
    b->call_unit_depth = g_call_unit_depth;
    b->dma_exec_depth = g_dma_exec_depth;
    b->host_store_depth = g_host_store_depth;
    b->dma_channel = g_dma_cur_ch;
    b->dma_madr = g_dma_cur_madr;
    b->dma_bcr = g_dma_cur_bcr;
    b->dma_initiator = g_dma_initiator_pc;
    b->interp_active = g_dirty_interp_active;
    b->exec_phase = g_exec_phase;
    b->precise = g_precise_mode;
    b->safe_resume = g_dirty_safe_resume_pc;
    dirty_ram_ld_delay_save(b->load_delay);
    overlay_loader_native_nesting(&b->native_depth, &b->native_entry);
    b->flush = g_overlay_flush_pending_cycles;
    mod_context_take(b->mod_context);
    b->host_call_depth = psx_snapshot_host_call_depth();
    gte_render_pose_get(&b->pose);
    dirty_ram_span_get(&b->span_start, &b->span_end);
    b->bb_defer = g_psx_cyc_bb_defer;
}

void restore_bookkeeping(const Bookkeeping& b) {
    g_guest_store_count = b.store_count;
    g_mmio_access_count = b.mmio_count;
    g_debug_last_store_pc = b.last_store_pc;
    g_debug_current_func_addr = b.current_function;
    g_psx_dispatch_depth = b.dispatch_depth;
    g_psx_call_bail = b.call_bail;
    g_call_unit_depth = b.call_unit_depth;
    g_dma_exec_depth = b.dma_exec_depth;
    g_host_store_depth = b.host_store_depth;
    g_dma_cur_ch = b.dma_channel;
    g_dma_cur_madr = b.dma_madr;
    g_dma_cur_bcr = b.dma_bcr;
    g_dma_initiator_pc = b.dma_initiator;
    g_dirty_interp_active = b.interp_active;
    g_exec_phase = b.exec_phase;
    g_precise_mode = b.precise;
    g_dirty_safe_resume_pc = b.safe_resume;
    dirty_ram_ld_delay_restore(b.load_delay);
    overlay_loader_set_native_nesting(b.native_depth, b.native_entry);
    g_overlay_flush_pending_cycles = b.flush;
    if (const auto restore = psx_exception_hooks()->mod_context_restore) restore(b.mod_context);
    psx_snapshot_host_call_restore(b.host_call_depth);
    gte_render_pose_set(&b.pose);
    dirty_ram_span_set(b.span_start, b.span_end);
}

// PSX_STEREO_BASELINE, read once per session: unset or not beginning with "0" lets eyes reuse the
// previous eye's checkpoint.
bool baseline_reuse_enabled() {
    if (s.baseline_reuse < 0) {
        const char* v = std::getenv("PSX_STEREO_BASELINE");
        s.baseline_reuse = v == nullptr || v[0] != '0' ? 1 : 0;
    }
    return s.baseline_reuse != 0;
}

// The full checkpoint: null on success, else the failure reason.
const char* checkpoint_save(const CPUState* cpu) {
    Checkpoint& c = s.cp;
    if (c.ram_capacity < g_psx_ram_size) {
        void* grown = std::realloc(c.ram, g_psx_ram_size);
        if (grown == nullptr) return "checkpoint_ram";
        c.ram = static_cast<uint8_t*>(grown);
        c.ram_capacity = g_psx_ram_size;
    }
    const uint32_t dma_size = dma_snapshot_bytes();
    if (c.dma_capacity < dma_size) {
        void* grown = std::realloc(c.dma, dma_size);
        if (grown == nullptr) return "checkpoint_dma";
        c.dma = static_cast<uint8_t*>(grown);
        c.dma_capacity = dma_size;
    }
    if (!gpu_pass_checkpoint_save()) return "checkpoint_gpu";
    c.cpu = *cpu;
    c.ram_size = g_psx_ram_size;
    if (g_psx_ram != nullptr) std::memcpy(c.ram, g_psx_ram, g_psx_ram_size);
    std::memcpy(c.scratchpad, memory_get_scratchpad_ptr(), sizeof c.scratchpad);
    std::memcpy(c.icache, g_psx_icache_tv, sizeof c.icache);
    c.i_stat = i_stat;
    c.i_mask = i_mask;
    c.since_vblank = interrupts_get_cycles_since_vblank();
    timers_get_snapshot(c.counts, c.modes, c.targets, c.toggles, c.remainders);
    c.dma_size = dma_size;
    dma_snapshot_write(c.dma);
    save_bookkeeping(&c.book);
    return nullptr;
}

void checkpoint_restore(CPUState* cpu) {
    Checkpoint& c = s.cp;
    gpu_pass_checkpoint_restore();
    dma_snapshot_read(c.dma, c.dma_size);
    timers_set_snapshot(c.counts, c.modes, c.targets, c.toggles, c.remainders);
    interrupts_set_cycles_since_vblank(c.since_vblank);
    i_stat = c.i_stat;
    i_mask = c.i_mask;
    if (g_psx_ram != nullptr && c.ram_size == g_psx_ram_size) {
        std::memcpy(g_psx_ram, c.ram, c.ram_size);
        psx_kernel_bless_note_range(0x80000000u, c.ram_size);
    }
    std::memcpy(memory_get_scratchpad_ptr(), c.scratchpad, sizeof c.scratchpad);
    std::memcpy(g_psx_icache_tv, c.icache, sizeof c.icache);
    ++g_psx_icache_tag_serial;
    *cpu = c.cpu;
    psx_irq_refresh_cause_ip2();
    restore_bookkeeping(c.book);
    render_pass_mod_arenas_rollback();
    gte_precision_checkpoint_rollback();
}

struct Fnv {
    uint64_t h = kFnvBasis;
    void byte(uint8_t b) { h = (h ^ b) * kFnvPrime; }
    void word(uint64_t w) { h = (h ^ w) * kFnvPrime; }
    void bytes(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) byte(p[i]);
    }
    // 64-bit words, then the remaining bytes.
    void block(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        bytes(p + i, n - i);
    }
};

// "cycle deferral +1, DMA depth -1, ..." for every item that differs from the checkpoint.
void nesting_describe(char* out, size_t size) {
    const Bookkeeping& b = s.cp.book;
    out[0] = '\0';
    size_t used = 0;
    auto item = [&](const char* format, long a, long c) {
        if (used >= size - 1) return;
        const int n = std::snprintf(out + used, size - used, used == 0 ? "" : ", ");
        used += size_t(n > 0 ? n : 0);
        if (used >= size - 1) return;
        const int m = std::snprintf(out + used, size - used, format, a, c);
        used += size_t(m > 0 ? m : 0);
        if (used > size - 1) used = size - 1;
    };
    uint32_t load_delay[4];
    dirty_ram_ld_delay_save(load_delay);
    const Nesting cur = nesting_now();
    const ModEntryView was = mod_entry_view(b.mod_context), now = mod_entry_view(cur.context);
    const uint32_t host_depth = psx_snapshot_host_call_depth();
    if (g_psx_cyc_bb_defer != b.bb_defer) item("cycle deferral %+ld", long(g_psx_cyc_bb_defer) - b.bb_defer, 0);
    if (g_call_unit_depth != b.call_unit_depth) item("call unit %+ld", long(g_call_unit_depth) - b.call_unit_depth, 0);
    if (cur.native_depth != b.native_depth) item("shard stack %+ld", long(cur.native_depth) - b.native_depth, 0);
    if (g_overlay_flush_pending_cycles != b.flush) item("shard cycle hook", 0, 0);
    if (g_dma_exec_depth != b.dma_exec_depth) item("DMA depth %+ld", long(g_dma_exec_depth) - b.dma_exec_depth, 0);
    if (g_host_store_depth != b.host_store_depth)
        item("host store depth %+ld", long(g_host_store_depth) - b.host_store_depth, 0);
    if (g_dirty_interp_active != b.interp_active) item("interpreter flag", 0, 0);
    if (g_precise_mode != b.precise) item("precise flag", 0, 0);
    if (g_exec_phase != b.exec_phase) item("exec phase %ld->%ld", b.exec_phase, g_exec_phase);
    if (std::memcmp(load_delay, b.load_delay, sizeof load_delay) != 0) item("pending load", 0, 0);
    if (now.entries != was.entries) item("mod entries %+ld", long(now.entries) - long(was.entries), 0);
    if (now.owner != was.owner) item("mod owner", 0, 0);
    if (now.cpu != was.cpu || now.finished != was.finished || now.replacements != was.replacements)
        item("mod completion context", 0, 0);
    if (host_depth != b.host_call_depth) item("host adapter depth %ld->%ld", long(b.host_call_depth), long(host_depth));
    if (cur.span_start != b.span_start || cur.span_end != b.span_end) item("guest span", 0, 0);
}

// The nesting the verification compares after a callback that returned.
bool nesting_balanced() {
    const Bookkeeping& b = s.cp.book;
    const Nesting cur = nesting_now();
    return g_call_unit_depth == b.call_unit_depth && g_dma_exec_depth == b.dma_exec_depth &&
           g_host_store_depth == b.host_store_depth && g_dirty_interp_active == b.interp_active &&
           g_exec_phase == b.exec_phase && g_precise_mode == b.precise && cur.native_depth == b.native_depth &&
           cur.native_entry == b.native_entry && g_overlay_flush_pending_cycles == b.flush &&
           cur.span_start == b.span_start && cur.span_end == b.span_end &&
           std::memcmp(cur.context, b.mod_context, sizeof cur.context) == 0 &&
           psx_snapshot_host_call_depth() == b.host_call_depth;
}

void note_imbalance() {
    nesting_describe(s.stats.nesting, sizeof s.stats.nesting);
    if (s.stats.nesting[0] != '\0') ++s.stats.nesting_imbalances;
}

void note_fault(const char* reason) {
    if (s.stats.faults < 4) {
        const bool described = s.stats.nesting[0] != '\0';
        std::fprintf(stderr, "psxzorv: render pass rolled back (%s%s%s)\n", reason,
                     described ? "; restored skipped exits: " : "", described ? s.stats.nesting : "");
    }
    ++s.stats.faults;
    s.stats.nesting[0] = '\0';
    if (!s.disabled && s.stats.watchdog_overruns + s.stats.vram_leaks + s.stats.device_reads >= kFaultLimit) {
        s.disabled = 1;
        std::fprintf(stderr, "psxzorv: render passes disabled for this session after %u faults\n", kFaultLimit);
    }
}

uint32_t span_ra() { return s.span_cpu != nullptr ? s.span_cpu->r[31] : 0; }
uint32_t span_pc() { return s.span_cpu != nullptr ? s.span_cpu->pc : 0; }

void watchdog_overrun(void) {
    ++s.stats.watchdog_overruns;
    s.watchdog = 1;
    if (s.stats.watchdog_overruns <= 4)
        std::fprintf(stderr, "psxzorv: render pass watchdog pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                     span_pc(), g_debug_current_func_addr, span_ra(), g_debug_last_store_pc);
    if (s.in_span) std::longjmp(s.exit_point, 2);
}

// Runs the callback with the exit point set: the callback's result, or 0 after a long jump out.
int run_guarded(CPUState* cpu, RenderPassCallback callback, void* user, uint32_t value, int* left) {
    *left = 0;
    s.span_cpu = cpu;
    if (setjmp(s.exit_point) != 0) {
        s.in_span = 0;
        *left = 1;
        return 0;
    }
    s.in_span = 1;
    const int result = callback(cpu, user, value);
    s.in_span = 0;
    return result;
}

double ms_between(uint64_t a, uint64_t b) { return double(b - a) / 1e6; }
double ema(double old_value, double sample, uint64_t count) { return count <= 1 ? sample : 0.9 * old_value + 0.1 * sample; }

int fail(const char* reason) {
    s.stats.last_failure.reason = reason;
    return 0;
}

void fill_gl_failure() {
    GlPassBeginDiag d{};
    gl_renderer_pass_begin_diag(&d);
    RenderPassFailure& f = s.stats.last_failure;
    f.gl_reason = d.reason;
    f.gl_resource = d.resource;
    f.gl_status = d.status;
    f.gl_fbo_status = d.fbo_status;
    f.gl_error_before = d.gl_error_before;
    f.gl_error = d.gl_error;
    f.gl_generation = d.generation;
    f.gl_requested_w = d.requested_w;
    f.gl_requested_h = d.requested_h;
    f.gl_capture_w = d.capture_w;
    f.gl_capture_h = d.capture_h;
}

// 0 when an eye's picture could not be captured.
int end_renderer(int kind, uint32_t value, int ok) {
    if (kind == -1) {
        gl_renderer_pass_end(value, ok);
        return 1;
    }
    if (kind == -2) {
        gl_renderer_local_view_end(ok);
        return 1;
    }
    return gl_renderer_stereo_end(value, ok);
}

// kind -1 plain pass, -2 local view, 0 and 1 the stereo eyes, 2 + n eye n of a local layout.
int render_transaction(CPUState* cpu, const RenderPassRequest* req, RenderPassCallback callback, void* user,
                       int kind) {
    const int status_class = kind == -1 ? 0 : kind == -2 ? 2 : kind <= 1 ? 1 : 3;
    RenderPassFailure diag{};
    diag.serial = ++s.stats.transactions;
    diag.plan_serial = s.plan_serial;
    diag.guest_cycle = psx_get_cycle_count();
    if (req != nullptr) {
        diag.size = req->size;
        diag.phase = req->phase;
        diag.x = req->x;
        diag.y = req->y;
        diag.width = req->width;
        diag.height = req->height;
    }
    s.stats.last_failure = diag;
    pair_trace_clear_marks();
    // Any transaction but a successful eye leaves the checkpoint unfit for the next eye.
    const bool eye_checkpoint = kind >= 0 && s.eye_checkpoint_valid && baseline_reuse_enabled();
    s.eye_checkpoint_valid = 0;
    const bool args_ok = req != nullptr && cpu != nullptr && callback != nullptr && req->size >= 16 &&
                         req->width != 0 && req->height != 0 &&
                         (kind != -1 || (req->phase >= 1 && req->phase <= 65535)) &&
                         (kind == -1 || (req->x + req->width <= 1024 && req->y + req->height <= 512));
    if (!args_ok) {
        ++s.stats.argument_failures;
        s.stats.last_failure.status = render_pass_status(status_class);
        return fail("arguments");
    }
    const int status = render_pass_status(status_class);
    if (status != 0) {
        ++s.stats.status_refusals;
        s.stats.last_failure.status = status;
        return fail("status");
    }
    if (g_overlay_flush_pending_cycles != nullptr) g_overlay_flush_pending_cycles(0);
    const uint64_t start_cycle = psx_get_cycle_count();
    const uint64_t t_begin = psx_host_performance_counter();
    // The phase for plain passes, the eye index for eyes.
    const uint32_t value = kind == -1 ? req->phase : kind == -2 ? 0 : uint32_t(kind >= 2 ? kind - 2 : kind);
    const bool reuse = ((kind == -1 && !s.plan_armed) || kind >= 0) && s.have_last && !s.last_local_ok &&
                       s.last_plan == s.plan_serial && s.last_cycle == start_cycle &&
                       s.last_stores == g_guest_store_count;
    int begun = 0;
    if (kind == -1)
        begun = gl_renderer_pass_begin(req->x, req->y, req->width, req->height, s.plan_armed, s.pass_rate, reuse);
    else if (kind == -2)
        begun = gl_renderer_local_view_begin(req->x, req->y, req->width, req->height);
    else if (kind <= 1)
        begun = gl_renderer_stereo_begin(req->x, req->y, req->width, req->height, reuse);
    else
        begun = gl_renderer_local_pair_begin(req->x, req->y, req->width, req->height, reuse);
    if (!begun) {
        ++s.stats.gl_begin_failures;
        fill_gl_failure();
        s.stats.last_failure.status = s.stats.last_failure.gl_status;
        return fail(s.stats.last_failure.gl_reason != nullptr ? s.stats.last_failure.gl_reason : "gl_begin");
    }
    s.plan_armed = 0;
    const uint32_t leaks_before = gl_renderer_pass_leaks();
    // The previous eye started from this very state: its RAM, DMA and bookkeeping copies still hold.
    const char* why = eye_checkpoint ? (gpu_pass_checkpoint_save() ? nullptr : "checkpoint_gpu") : checkpoint_save(cpu);
    if (why != nullptr) {
        end_renderer(kind, 0, 0);
        ++s.stats.checkpoint_failures;
        return fail(why);
    }
    if (eye_checkpoint) {
        ++s.checkpoints_reused;
    } else {
        ++s.checkpoints;
        s.checkpoint_bytes += g_psx_ram_size;
    }
    gte_precision_checkpoint_begin();
    const bool projective = kind != -2 && !s.capture_mode;
    if (projective && !gpu_render_projective_begin()) {
        end_renderer(kind, 0, 0);
        checkpoint_restore(cpu);
        return fail("projective_pgxp");
    }
    if ((kind == 0 || kind == 1) && !s.capture_mode) pair_trace_eye_begin(kind);
    const bool verify = render_pass_verification_enabled() != 0;
    const uint64_t hash_before = verify ? render_pass_state_hash(cpu) : 0;
    if (kind >= 0) {
        s.eye_start[value] = start_cycle;
        s.eye_hash[value] = hash_before;
    }
    s.active = 1;
    s.device_read = 0;
    s.watchdog = 0;
    psx_cycle_freeze_begin(&s.freeze, watchdog_budget(), watchdog_overrun);
    const bool scope = kind == -2 || kind >= 2 || (kind == -1 && gpu_netplay_active());
    if (scope) {
        s.local_scope = 1;
        gpu_ws_set_local_view_scope(1);
    }
    const uint64_t t_span = psx_host_performance_counter();
    int left = 0, result = 0;
    bool threw = false;
    try {
        result = run_guarded(cpu, callback, user, value, &left);
    } catch (...) {
        s.in_span = 0;
        threw = true;
    }
    if (left || threw) {
        if (g_overlay_flush_pending_cycles != nullptr) g_overlay_flush_pending_cycles(0);
        note_imbalance();
        result = 0;
    } else {
        if (result == 0) ++s.stats.discarded;
        if (verify && !nesting_balanced()) {
            ++s.stats.verify_mismatches;
            note_imbalance();
            std::fprintf(stderr, "psxzorv: RENDER PASS VERIFY mismatch (host nesting not balanced after the pass)\n");
            if (kind >= 0) result = 0;
        }
    }
    pair_trace_clear_marks();
    if (kind >= 0) gte_render_view_get(s.eye_view[value]);
    const uint64_t t_span_end = psx_host_performance_counter();
    s.stats.last_span_cycles = psx_get_cycle_count() - start_cycle;
    const uint32_t leaks_after = gl_renderer_pass_leaks();
    if (leaks_after != leaks_before) {
        s.stats.vram_leaks += leaks_after - leaks_before;
        result = 0;
    }
    if (s.device_read) result = 0;
    if (!end_renderer(kind, value, result)) {
        fail("eye_capture");
        result = 0;
    }
    const uint64_t t_end = psx_host_performance_counter();
    if (s.local_scope) {
        gpu_ws_set_local_view_scope(0);
        s.local_scope = 0;
    }
    if (projective) gpu_render_projective_end();
    checkpoint_restore(cpu);
    psx_cycle_freeze_end(&s.freeze);
    s.active = 0;
    s.last_local_ok = kind == -2 && result != 0;
    s.have_last = 1;
    s.last_plan = s.plan_serial;
    s.last_cycle = psx_get_cycle_count();
    s.last_stores = g_guest_store_count;
    const uint64_t t_restored = psx_host_performance_counter();
    const uint64_t n = s.stats.transactions;
    s.stats.avg_begin_ms = ema(s.stats.avg_begin_ms, ms_between(t_begin, t_span), n);
    s.stats.avg_span_ms = ema(s.stats.avg_span_ms, ms_between(t_span, t_span_end), n);
    s.stats.avg_end_ms = ema(s.stats.avg_end_ms, ms_between(t_span_end, t_end), n);
    s.stats.avg_restore_ms = ema(s.stats.avg_restore_ms, ms_between(t_end, t_restored), n);
    pair_trace_eye_end((t_span - t_begin) / 1000, (t_span_end - t_span) / 1000, (t_end - t_span_end) / 1000,
                       (t_restored - t_end) / 1000, s.stats.last_span_cycles, eye_checkpoint);
    if (verify) {
        ++s.stats.verifications;
        const uint64_t hash_after = render_pass_state_hash(cpu);
        if (hash_after != hash_before || !gl_renderer_pass_verify_vram()) {
            if (kind >= 0 && result) {
                fail("restore_verify");
                result = 0;
            }
            if (eye_checkpoint && s.baseline_reuse == 1) {
                s.baseline_reuse = 0;
                std::fprintf(stderr, "psxzorv: pair baseline reuse disabled after a restore-verify mismatch\n");
            }
            if (++s.stats.verify_mismatches <= 8)
                std::fprintf(stderr, "psxzorv: RENDER PASS VERIFY mismatch (state %016llx -> %016llx)\n",
                             static_cast<unsigned long long>(hash_before), static_cast<unsigned long long>(hash_after));
        }
    }
    s.eye_checkpoint_valid = kind >= 0 && result != 0;
    const uint64_t t_done = psx_host_performance_counter();
    s.stats.last_ms = ms_between(t_begin, t_done);
    s.stats.avg_ms = ema(s.stats.avg_ms, s.stats.last_ms, n);
    if (kind == -1) gl_renderer_pass_note_cost(t_done - t_begin);
    s.stats.watchdog_fired = s.watchdog;
    if (kind == -2 && result) {
        ++s.stats.local_views;
        s.watchdog = 0;
        if (s.hooks.local_view_clear != nullptr) s.hooks.local_view_clear();
        return 1;
    }
    if (result) {
        ++s.stats.passes;
    } else if (threw) {
        fail("callback exception");
        note_fault("callback exception");
    } else if (s.watchdog) {
        fail("watchdog");
        note_fault("guest-cycle watchdog");
    } else if (s.device_read) {
        fail("device_read");
        note_fault("read from an uncheckpointed device");
    } else if (leaks_after != leaks_before) {
        fail("vram_leak");
        note_fault("VRAM write outside the pass rect");
    }
    s.watchdog = 0;
    if (kind == -1) gl_renderer_pass_service_presents();
    return result;
}

}  // namespace

int render_pass_status(int c) {
    if (s.disabled) return 3;
    const int netplay = gpu_netplay_active();
    const bool netplay_ok = c == 2 ? netplay != 0 : c == 3 ? netplay == 0 : (netplay == 0 || s.netplay_permitted);
    if (!netplay_ok) return 4;
    if (hook(s.hooks.netplay_resimulating) || hook(s.hooks.selfcheck_resimulating) ||
        hook(s.hooks.rewind_browser_open) || g_ls_mode != 0)
        return 4;
    if (hook(s.hooks.fast_forward)) return 5;
    const int code = c == 0   ? gl_renderer_pass_unavailable()
                     : c == 1 ? gl_renderer_stereo_unavailable()
                     : c == 2 ? gl_renderer_local_view_unavailable()
                              : gl_renderer_local_pair_unavailable();
    if (code != 0) return code;
    if (s.active || g_psx_guest_time_frozen || psx_get_in_exception() || dma_gpu_linked_list_active()) return 6;
    return 0;
}

uint64_t render_pass_state_hash(const CPUState* cpu) {
    Fnv f;
    if (cpu != nullptr) {
        f.block(cpu->r, sizeof cpu->r);
        f.bytes(&cpu->hi, 4);
        f.bytes(&cpu->lo, 4);
        f.block(cpu->cop0, sizeof cpu->cop0 + sizeof cpu->gte_data + sizeof cpu->gte_ctrl);
    }
    if (g_psx_ram != nullptr) f.block(g_psx_ram, g_psx_ram_size);
    f.block(memory_get_scratchpad_ptr(), 1024);
    f.word(render_pass_mod_arenas_hash());
    f.block(g_psx_icache_tv, sizeof g_psx_icache_tv);
    f.bytes(&i_stat, 4);
    f.bytes(&i_mask, 4);
    const uint32_t since_vblank = interrupts_get_cycles_since_vblank();
    f.bytes(&since_vblank, 4);
    f.word(psx_get_cycle_count());
    uint32_t scale[3];
    psx_guest_cycle_scale_snapshot(scale);
    f.bytes(scale, sizeof scale);
    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], remainders[3];
    timers_get_snapshot(counts, modes, targets, toggles, remainders);
    f.bytes(counts, sizeof counts);
    f.bytes(modes, sizeof modes);
    f.bytes(targets, sizeof targets);
    f.bytes(toggles, sizeof toggles);
    f.bytes(remainders, sizeof remainders);
    const uint32_t dma_size = dma_snapshot_bytes();
    uint8_t dma[1024];
    if (dma_size <= sizeof dma) {
        dma_snapshot_write(dma);
        f.block(dma, dma_size);
    }
    f.word(gpu_pass_state_hash());
    if (s.hooks.device_state_hash != nullptr) f.h = s.hooks.device_state_hash(f.h);
    return f.h;
}

void render_pass_arm_plan(uint32_t rate, uint32_t wanted, uint32_t planned) {
    s.stats.phases_wanted += wanted;
    ++s.stats.plans;
    s.stats.phases_planned += planned;
    ++s.plan_serial;
    s.plan_armed = 1;
    s.pass_rate = rate;
}

void render_pass_disarm_plan(void) { s.plan_armed = 0; }

int render_pass_eye(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback, void* user,
                    int kind) {
    return render_transaction(cpu, request, callback, user, kind);
}

void render_pass_eye_record(int eye, uint64_t* start, uint64_t* hash, int32_t view[3]) {
    if (eye < 0 || eye > 3) return;
    *start = s.eye_start[eye];
    *hash = s.eye_hash[eye];
    std::memcpy(view, s.eye_view[eye], sizeof s.eye_view[eye]);
}

void render_pass_begin_pair(void) {
    ++s.plan_serial;
    s.eye_checkpoint_valid = 0;
    std::memset(s.eye_start, 0, sizeof s.eye_start);
    std::memset(s.eye_hash, 0, sizeof s.eye_hash);
    std::memset(s.eye_view, 0, sizeof s.eye_view);
}

RenderPassPairCounts render_pass_pair_counts(void) {
    return RenderPassPairCounts{s.stats.faults, s.stats.verify_mismatches, s.checkpoints, s.checkpoint_bytes,
                                s.checkpoints_reused};
}

void render_pass_set_capture_mode(int on) { s.capture_mode = on ? 1 : 0; }

void render_pass_invalidate_eye_checkpoint(void) { s.eye_checkpoint_valid = 0; }

void render_pass_note_plan_refused(uint32_t wanted) {
    s.stats.phases_wanted += wanted;
    if (wanted > 0) ++s.stats.plans_refused;
}

const RenderPassHostHooks& render_pass_host_hooks(void) { return s.hooks; }

extern "C" void render_pass_set_host_hooks(const RenderPassHostHooks* hooks) {
    s.hooks = hooks != nullptr ? *hooks : RenderPassHostHooks{};
}

extern "C" int psx_mod_render_pass(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback,
                                   void* user) {
    return render_transaction(cpu, request, callback, user, -1);
}

extern "C" int psx_mod_render_local_view(CPUState* cpu, const RenderPassRequest* request,
                                         RenderPassCallback callback, void* user) {
    ++s.stats.local_view_calls;
    if (request == nullptr) return render_transaction(cpu, nullptr, callback, user, -2);
    RenderPassRequest local = *request;
    local.phase = 0;
    return render_transaction(cpu, &local, callback, user, -2);
}

extern "C" int psx_mod_run_guest_span(CPUState* cpu, uint32_t start, uint32_t end) {
    if (!s.active || !s.in_span || cpu == nullptr) return 0;
    ++s.stats.spans;
    const int ok = dirty_ram_run_span(cpu, start, end, kSpanBudget);
    if (!ok) ++s.stats.span_failures;
    return ok;
}

extern "C" int psx_mod_render_pass_status(void) { return render_pass_status(0); }
extern "C" int psx_mod_render_local_view_status(void) { return render_pass_status(2); }
extern "C" int psx_mod_local_view_scope(void) { return s.local_scope; }

extern "C" int psx_mod_set_render_pass_netplay(int permitted) {
    s.netplay_permitted = permitted != 0 ? 1 : 0;
    return 1;
}

extern "C" int render_pass_netplay_permitted(void) { return s.netplay_permitted; }

extern "C" int render_pass_mmio_read_allowed(uint32_t address, uint32_t width) {
    if (!g_psx_render_pass_active) return 1;
    const uint32_t p = address & 0x1FFFFFFFu;
    const bool refused = (p >= 0x1F801040u && p <= 0x1F80105Fu) || (p >= 0x1F801800u && p <= 0x1F801803u) ||
                         (p >= 0x1F801820u && p <= 0x1F801827u) || (p >= 0x1F801C00u && p <= 0x1F801FFFu);
    if (!refused) return 1;
    s.device_read = 1;
    ++s.stats.device_reads;
    s.stats.last_read_address = address;
    s.stats.last_read_width = width;
    if (s.stats.device_reads <= 4)
        std::fprintf(stderr, "psxzorv: render pass device read=0x%08X pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                     address, span_pc(), g_debug_current_func_addr, span_ra(), g_debug_last_store_pc);
    if (s.in_span) std::longjmp(s.exit_point, 1);
    return 0;
}

extern "C" RenderPassStats* render_pass_get_stats(RenderPassStats* out) {
    if (out == nullptr) return nullptr;
    *out = s.stats;
    std::memcpy(out->dropped, g_render_pass_dropped_writes, sizeof out->dropped);
    out->disabled = s.disabled;
    return out;
}

extern "C" int render_pass_verification_enabled(void) {
    if (s.verify < 0) {
        const char* v = std::getenv("PSX_RENDER_PASS_VERIFY");
        s.verify = v != nullptr && v[0] != '\0' && v[0] != '0' ? 1 : 0;
    }
    return s.verify;
}

extern "C" void render_pass_reset_session(void) {
    psx_mod_set_render_projective(0);
    s.netplay_permitted = 0;
    s.stats = RenderPassStats{};
    std::memset(g_render_pass_dropped_writes, 0, sizeof g_render_pass_dropped_writes);
    s.disabled = 0;
    s.plan_armed = 0;
    s.plan_serial = 0;
    s.have_last = 0;
    s.checkpoints = s.checkpoint_bytes = s.checkpoints_reused = 0;
    s.eye_checkpoint_valid = 0;
    s.baseline_reuse = -1;
    s.last_local_ok = 0;
    render_stereo_reset_session();
    pair_trace_restart();
    gl_renderer_stereo_reset();
    gl_renderer_pass_set_flip_shown(0);
}
