// GPU linked-list DMA: the node walker, channel 2's walk with its statistics, the CPU hold and
// the mods' host draw ranges.
#include "runtime/dma/dma_gpu_ll.h"

#include <chrono>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_context.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/dma/dma_mod_window.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/ring_memory.h"
#include "runtime/trace/event_ring.h"
#include "runtime/trace/lockstep.h"

enum : uint32_t {
    LL_END = 0xFFFFFFu,
    LL_LIMIT = 0x40000u,
    LL_HOLD_HEADER_LIMIT = 0x80000u,
};

// ---- The walker: a state machine driven through a callback table. ----

extern "C" void dma_gpu_ll_start(GpuLinkedListWalk* walk, uint32_t address, uint32_t limit) {
    *walk = GpuLinkedListWalk{};
    walk->active = 1;
    walk->phase = 1;
    walk->start = address;
    walk->node = address;
    walk->wait = 1;
    walk->limit = limit;
    walk->rank = 0xFFFFFFFFu;
}

extern "C" void dma_gpu_ll_cancel(GpuLinkedListWalk* walk) { *walk = GpuLinkedListWalk{}; }

extern "C" uint32_t dma_gpu_ll_cycles_to_event(const GpuLinkedListWalk* walk) {
    if (!walk->active) return 0xFFFFFFFFu;
    return walk->wait > 1 ? walk->wait : 1;
}

static uint32_t ll_resolve(const GpuLinkedListOps* ops, void* context, uint32_t address) {
    return ops->resolve_address != nullptr ? ops->resolve_address(context, address) : address;
}

static int ll_begin(const GpuLinkedListOps* ops, void* context, uint32_t node, uint32_t count) {
    return ops->begin_node != nullptr ? ops->begin_node(context, node, count) : 1;
}

static void ll_finish(GpuLinkedListWalk* walk, const GpuLinkedListOps* ops, void* context) {
    walk->active = 0;
    walk->phase = 0;
    walk->wait = 0;
    if (ops->complete != nullptr) ops->complete(context, walk->error != 0);
}

// One step of the walk; returns the next step's wait (0 or 1), or -1 when the walk ended.
static int ll_step(GpuLinkedListWalk* w, const GpuLinkedListOps* ops, void* context) {
    switch (w->phase) {
    case 1: {
        w->node = ll_resolve(ops, context, w->node);
        const uint32_t header = ops->read_word(context, w->node);
        if (ops->observe_header != nullptr) ops->observe_header(context, w->node, header);
        w->count = header >> 24;
        w->index = 0;
        w->next = header & 0xFFFFFFu;
        ++w->headers;
        ++w->words;
        if (w->count > 0) {
            w->phase = 2;
            w->deliver = 1;
            return 0;
        }
        ++w->rank;
        w->deliver = static_cast<uint8_t>(ll_begin(ops, context, w->node, 0) != 0);
        if (w->next == LL_END) return -1;
        w->node = ll_resolve(ops, context, w->next);
        return 1;
    }
    case 2:
        w->deliver = static_cast<uint8_t>(ll_begin(ops, context, w->node, w->count) != 0);
        w->phase = 3;
        return 1;
    case 3: {
        const uint32_t a = ll_resolve(ops, context, w->node + 4 * w->index + 4);
        if (w->deliver) {
            const uint32_t word = ops->read_word(context, a);
            if (ops->emit_word != nullptr) ops->emit_word(context, a, word);
        }
        ++w->index;
        ++w->words;
        if (w->index < w->count) return 1;
        if (w->next == LL_END) return -1;
        w->phase = 1;
        w->node = ll_resolve(ops, context, w->next);
        return 1;
    }
    default:
        w->error = 1;
        return -1;
    }
}

extern "C" void dma_gpu_ll_advance(GpuLinkedListWalk* walk, uint32_t budget, const GpuLinkedListOps* ops,
                                   void* context) {
    if (budget == 0 || ops == nullptr || ops->read_word == nullptr || !walk->active) return;
    if (walk->wait > budget) {
        walk->wait -= budget;
        return;
    }
    const bool unbounded = budget == 0xFFFFFFFFu;
    uint32_t left = budget - walk->wait;
    for (;;) {
        const int next_wait = ll_step(walk, ops, context);
        if (next_wait < 0) {
            ll_finish(walk, ops, context);
            return;
        }
        if (next_wait == 0) continue;
        if (!unbounded) {
            if (left == 0) {
                walk->wait = 1;
                return;
            }
            --left;
        }
    }
}

// ---- Channel 2's walk. ----

namespace {
struct HostDrawRange {
    uint32_t start;
    uint32_t length;
    const uint8_t* view;
};
}  // namespace

static HostDrawRange s_draw_ranges[2];
static uint64_t s_host_draw_nodes = 0;
static uint64_t s_host_draw_words = 0;
static DmaGpuOtStats s_ot;  // statistics survive resets
static DmaGpuHoldRecord s_hold_ring[DMA_GPU_HOLD_CAPACITY];
static uint64_t s_hold_total = 0;
static uint64_t s_hold_totals[8];

static inline uint32_t le_word(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

static const HostDrawRange* draw_range_of(uint32_t a) {
    for (const HostDrawRange& r : s_draw_ranges) {
        if (r.length >= 4 && a >= r.start && a - r.start <= r.length - 4) return &r;
    }
    return nullptr;
}

static uint32_t channel_read_word(uint32_t a) {
    const HostDrawRange* r = draw_range_of(a);
    if (r != nullptr && r->view != nullptr) return le_word(r->view + (a - r->start));
    return psx_read_word(a);
}

static uint32_t gpu_ll_resolve_address(void*, uint32_t address) { return psx_mod_gpu_dma_resolve_address(address); }

static uint32_t gpu_ll_read_word(void*, uint32_t address) { return channel_read_word(address); }

static void gpu_ll_observe_header(void*, uint32_t node, uint32_t header) {
    void (*validate)(uint32_t, uint32_t) = dma_gpu_port()->gpu_ws_validate_linked_list_header;
    if (validate != nullptr) validate(node, header);
}

static int gpu_ll_begin_node(void*, uint32_t node, uint32_t count) {
    const PsxDmaGpuPort* s = dma_gpu_port();
    if (s->gpu_ws_validate_linked_list_node != nullptr) s->gpu_ws_validate_linked_list_node(node, count);
    if (s->gpu_set_gp0_linked_list_node != nullptr) s->gpu_set_gp0_linked_list_node(node, count);
    return 1;
}

static void gpu_ll_emit_word(void*, uint32_t address, uint32_t word) {
    const PsxGpuHooks* gpu = psx_devices_gpu();
    g_dma_cur_madr = address;
    if (gpu->set_gp0_source != nullptr) gpu->set_gp0_source(address);
    if (gpu->write_gp0 != nullptr) gpu->write_gp0(word);
}

static void ws_end_linked_list(void) {
    void (*end)(void) = dma_gpu_port()->gpu_ws_end_linked_list;
    if (end != nullptr) end();
}

static void timeline_note(uint32_t kind, uint32_t a, uint32_t b) {
    void (*note)(uint32_t, uint32_t, uint32_t) = dma_services()->gpu_timeline_note;
    if (note != nullptr) note(kind, a, b);
}

// Stores the finished or cancelled walk's sizes as the last values and raises the maxima.
static void note_walk_sizes(uint64_t cycles) {
    const GpuLinkedListWalk& w = g_dma.walk;
    s_ot.last_headers = w.headers;
    s_ot.last_words = w.words;
    s_ot.last_cycles = cycles;
    if (w.headers > s_ot.max_headers) s_ot.max_headers = w.headers;
    if (w.words > s_ot.max_words) s_ot.max_words = w.words;
    if (cycles > s_ot.max_cycles) s_ot.max_cycles = cycles;
}

static void gpu_ll_complete(void*, int error) {
    const GpuLinkedListWalk& w = g_dma.walk;
    ++s_ot.completed;
    note_walk_sizes(psx_get_cycle_count() - s_ot.walk_start_cycle);
    timeline_note(5, w.headers, w.words);
    g_dma.ch[2].madr = error != 0 ? w.node : LL_END;
    ws_end_linked_list();
    complete_transfer(2);
}

static const GpuLinkedListOps gpu_ll_ops = {
    gpu_ll_resolve_address, gpu_ll_read_word, gpu_ll_observe_header,
    gpu_ll_begin_node,      gpu_ll_emit_word, gpu_ll_complete,
};

void dma_gpu_ll_advance_channel(uint32_t budget) { dma_gpu_ll_advance(&g_dma.walk, budget, &gpu_ll_ops, nullptr); }

void start_async_gpu_linked_list(void) {
    if (g_dma.walk.active) {
        ++s_ot.ignored_starts;
        return;
    }
    DmaChannel& c = g_dma.ch[2];
    if ((c.madr & 0x800000u) != 0 && psx_mod_gpu_dma_memory_contains((c.madr & 0xFFFFFCu) | 0x80000000u, 4) == 0) {
        // A list in mod memory that is not there: the controller reports it through the force bit.
        c.chcr &= ~(DMA_CHCR_BUSY | DMA_CHCR_TRIGGER);
        const bool was_on = dma_irq_output(g_dma.dicr);
        g_dma.dicr |= DMA_DICR_FORCE;
        if (!was_on) psx_irq_raise(PSX_IRQ_DMA, (g_dma.dicr >> 24) & 0x7Fu);
        return;
    }
    const uint32_t a = psx_mod_gpu_dma_resolve_address(c.madr);
    const PsxDmaGpuPort* s = dma_gpu_port();
    if (s->gpu_ws_begin_linked_list != nullptr) s->gpu_ws_begin_linked_list();
    if (s->gpu_ws_prepass_linked_list != nullptr) s->gpu_ws_prepass_linked_list(a);
    dma_gpu_ll_start(&g_dma.walk, a, LL_LIMIT);
    timeline_note(4, a, 0);
    event_ring_record_aux(8, 2, c.chcr);
    ++s_ot.starts;
    s_ot.walk_start_cycle = psx_get_cycle_count();
    s_ot.walk_chcr_reads = 0;
}

void dma_gpu_ll_cancel_channel(void) {
    GpuLinkedListWalk& w = g_dma.walk;
    if (!w.active) return;
    const uint64_t cycles = psx_get_cycle_count() - s_ot.walk_start_cycle;
    note_walk_sizes(cycles);
    DmaGpuOtCancelRecord& r = s_ot.cancels[s_ot.cancel_count % 8];
    r.store_pc = g_debug_last_store_pc;
    r.chcr = g_dma.ch[2].chcr;
    r.headers = w.headers;
    r.words = w.words;
    r.cycles = cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cycles);
    r.chcr_reads = s_ot.walk_chcr_reads;
    ++s_ot.cancel_count;
    ++s_ot.cancelled;
    ws_end_linked_list();
    dma_gpu_ll_cancel(&w);
}

void dma_gpu_ll_note_chcr_read(void) {
    ++s_ot.chcr_reads;
    if (g_dma.walk.active) {
        ++s_ot.chcr_reads_during_walk;
        ++s_ot.walk_chcr_reads;
    }
}

void dma_gpu_ll_reset(void) {
    g_dma.walk = GpuLinkedListWalk{};
    for (HostDrawRange& r : s_draw_ranges) r = HostDrawRange{};
}

extern "C" int dma_gpu_linked_list_active(void) { return g_dma.walk.active ? 1 : 0; }

// ---- The CPU hold. ----

// Words of a polygon command word, or 0 for anything the fast path does not take.
static uint32_t fast_command_words(uint32_t word) {
    const uint32_t top = word >> 24;
    if (top >= 0xE1 && top <= 0xE6) return 1;
    if ((top >> 5) != 1) return 0;
    const uint32_t v = (word & (1u << 27)) != 0 ? 4 : 3;
    return 1 + v + ((word & (1u << 26)) != 0 ? v : 0) + ((word & (1u << 28)) != 0 ? v - 1 : 0);
}

// Cycles that consume the current node at once when it lies in a host draw range and holds
// only drawing-mode and polygon commands; 0 when the node must take the time step.
static uint32_t fast_path_cycles(void) {
    const GpuLinkedListWalk& w = g_dma.walk;
    if ((s_draw_ranges[0].length == 0 && s_draw_ranges[1].length == 0) || w.phase < 1 || w.phase > 3) return 0;
    const uint32_t a = psx_mod_gpu_dma_resolve_address(w.node);
    const HostDrawRange* r = draw_range_of(a);
    if (r == nullptr) return 0;
    const uint32_t n = channel_read_word(a) >> 24;
    if (r->start + r->length - a < 4 * (n + 1)) return 0;
    if (w.phase != 1 && w.index >= n) return 0;
    for (uint32_t i = 0; i < n;) {
        const uint32_t size = fast_command_words(channel_read_word(a + 4 + 4 * i));
        if (size == 0 || size > n - i) return 0;
        i += size;
    }
    return w.phase == 1 ? n + 1 : n - w.index;
}

static void hold_record(uint64_t start_cycle, uint32_t words, uint32_t iterations, uint64_t host_us) {
    const uint64_t cycles = psx_get_cycle_count() - start_cycle;
    const uint8_t in_exception = psx_get_in_exception() != 0 ? 1 : 0;
    DmaGpuHoldRecord& r = s_hold_ring[s_hold_total % DMA_GPU_HOLD_CAPACITY];
    r.seq = s_hold_total;
    r.start_cycle = start_cycle;
    r.cycles = cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cycles);
    r.words = words;
    r.iterations = iterations;
    r.host_us = host_us > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(host_us);
    r.frame = dma_frame_now();
    r.store_pc = g_debug_last_store_pc;
    r.madr = g_dma.ch[2].madr;
    r.in_exception = in_exception;
    r.walk_active = g_dma.walk.active;
    ++s_hold_total;
    s_hold_totals[0] += 1;
    s_hold_totals[1] += cycles;
    s_hold_totals[2] += host_us;
    s_hold_totals[3] += words;
    s_hold_totals[4] += iterations;
    if (in_exception) {
        s_hold_totals[5] += 1;
        s_hold_totals[6] += cycles;
        s_hold_totals[7] += host_us;
    }
}

// The CPU waits while the walk runs, as it does for the console's DMA; the walk itself
// continues in the background whenever the hold ends early.
void hold_cpu_for_gpu_linked_list(void) {
    if (psx_in_device_service != 0 || g_ls_replay_active != 0 || g_psx_guest_time_frozen != 0) return;
    GpuLinkedListWalk& w = g_dma.walk;
    const uint64_t start_cycle = psx_get_cycle_count();
    const auto host_start = std::chrono::steady_clock::now();
    const uint32_t start_words = w.words;
    uint32_t iterations = 0;
    while (w.active) {
        if (!dma_busy(2) || !dma_channel_enabled(2) || w.headers >= LL_HOLD_HEADER_LIMIT) break;
        const uint32_t noted = w.words;
        if (w.phase == 3 && dma_gpu_queue_has_space() == 0) break;
        const uint32_t fast = fast_path_cycles();
        if (fast != 0) {
            dma_gpu_ll_advance_channel(fast);
            ++s_host_draw_nodes;
            s_host_draw_words += w.words - noted;
            continue;
        }
        psx_advance_cycles(dma_gpu_ll_cycles_to_event(&w));
        psx_devices_service_to_now();
        ++iterations;
        if (w.words == noted) break;
    }
    const auto elapsed = std::chrono::steady_clock::now() - host_start;
    const uint64_t host_us =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    hold_record(start_cycle, w.words - start_words, iterations, host_us);
}

// ---- Host draw ranges and diagnostics. ----

extern "C" int psx_mod_set_host_gpu_draw_range(uint32_t slot, uint32_t address, uint32_t length) {
    if (slot > 1 || (address >> 30) > 2) return 0;
    int (*scope)(void) = dma_services()->psx_mod_host_output_scope;
    if (scope != nullptr && scope() != 0) return 0;
    if (length == 0) {
        s_draw_ranges[slot] = HostDrawRange{address & 0xFFFFFFu, 0, nullptr};
        return 1;
    }
    if ((address & 3u) != 0 || (length & 3u) != 0 || psx_mod_gpu_dma_memory_contains(address, length) == 0) return 0;
    const uint8_t* view = psx_mod_gpu_dma_read_view(address, length);
    if (view == nullptr) return 0;
    s_draw_ranges[slot] = HostDrawRange{address & 0xFFFFFFu, length, view};
    return 1;
}

extern "C" void dma_debug_host_draw(uint64_t* nodes, uint64_t* words) {
    if (nodes != nullptr) *nodes = s_host_draw_nodes;
    if (words != nullptr) *words = s_host_draw_words;
}

extern "C" void dma_debug_get_gpu_hold(uint64_t totals[8], const DmaGpuHoldRecord** ring) {
    if (totals != nullptr) std::memcpy(totals, s_hold_totals, sizeof s_hold_totals);
    if (ring != nullptr) *ring = s_hold_ring;
}

extern "C" void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out) {
    if (out == nullptr) return;
    *out = s_ot;
    out->walk_active = g_dma.walk.active;
    out->initiator_pc = g_dma.initiator_pc[2];
}

extern "C" void dma_debug_reset_gpu_list_stats_for_test(void) {
    s_ot = DmaGpuOtStats{};
    if (s_hold_total != 0) ring_memory_wipe(s_hold_ring, sizeof s_hold_ring);
    std::memset(s_hold_totals, 0, sizeof s_hold_totals);
    s_hold_total = 0;
    s_host_draw_nodes = s_host_draw_words = 0;
}
