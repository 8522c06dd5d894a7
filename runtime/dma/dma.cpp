// DMA controller: the register file, channel starts, the synchronous engines, completion and
// the trace ring.
#include "runtime/dma/dma.h"

#include <cstdio>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_context.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "runtime/memory/ring_memory.h"
#include "runtime/trace/event_ring.h"
#include "runtime/trace/lockstep.h"

DmaState g_dma;

static DmaTraceRecord s_trace[DMA_TRACE_CAPACITY];
static uint64_t s_trace_total = 0;

enum : uint32_t {
    DMA_BASE = 0x1F801080u,
    DMA_DPCR = 0x1F8010F0u,
    DMA_DICR = 0x1F8010F4u,
    DMA_DPCR_RESET = 0x07654321u,
    DMA_REQUEST_WORD_LIMIT = 0x80000u,
};

uint32_t dma_frame_now(void) { return static_cast<uint32_t>(psx_host_frame_count()); }

uint32_t dma_current_function(void) {
    uint32_t (*fn)(void) = dma_services()->current_function;
    return fn != nullptr ? fn() : 0;
}

void dma_set_context(uint32_t n, uint32_t madr) {
    g_dma_cur_ch = static_cast<int32_t>(n);
    g_dma_cur_madr = madr;
    g_dma_cur_bcr = g_dma.ch[n].bcr;
    g_dma_initiator_pc = g_dma.initiator_pc[n];
}

// Appends one trace record; channel -1 leaves the channel registers 0.
static void trace_dma(uint32_t kind, int32_t n, uint32_t value, uint32_t written, uint32_t mask, uint32_t dicr_before,
                      uint32_t istat_before) {
    DmaTraceRecord& r = s_trace[s_trace_total % DMA_TRACE_CAPACITY];
    std::memset(&r, 0, sizeof r);
    r.seq = s_trace_total;
    r.cycle = psx_get_cycle_count();
    r.frame = dma_frame_now();
    r.kind = kind;
    r.channel = n;
    r.value = value;
    if (n < 0) {
        r.reg_address = DMA_DICR;
        r.written = written;
        r.write_mask = mask;
    } else {
        r.madr = g_dma.ch[n].madr;
        r.bcr = g_dma.ch[n].bcr;
        r.chcr = g_dma.ch[n].chcr;
    }
    r.dpcr = g_dma.dpcr;
    r.dicr_before = dicr_before;
    r.dicr_after = dma_dicr_read_value();
    r.istat_before = istat_before;
    r.istat_after = i_stat;
    r.function = dma_current_function();
    r.store_pc = g_debug_last_store_pc;
    ++s_trace_total;
}

// Words of channel n's transfer: BS (0 = 0x10000), times BA in request mode; channel 3 with
// BS 0 asks the drive instead (an absent drive has none).
static uint32_t transfer_words(uint32_t n) {
    const uint32_t bcr = g_dma.ch[n].bcr;
    const uint32_t bs = bcr & 0xFFFFu;
    if (n == 3 && bs == 0) {
        uint32_t (*count)(void) = dma_cdrom_port()->cdrom_dma_sector_word_count;
        return count != nullptr ? count() : 0;
    }
    uint32_t words = bs != 0 ? bs : 0x10000u;
    if (dma_sync_mode(g_dma.ch[n].chcr) == 1 && bcr >= 0x10000u) words *= bcr >> 16;
    return words;
}

void complete_transfer(uint32_t n) {
    const uint32_t dicr_before = dma_dicr_read_value();
    const uint32_t istat_before = i_stat;
    g_dma.ch[n].chcr &= ~(DMA_CHCR_BUSY | DMA_CHCR_TRIGGER);
    const bool was_on = dma_irq_output(g_dma.dicr);
    if ((g_dma.dicr >> (16 + n)) & 1u && (g_dma.dicr & DMA_DICR_MASTER) != 0) {
        g_dma.dicr |= 1u << (24 + n);
        if (!was_on && dma_irq_output(g_dma.dicr)) psx_irq_raise(PSX_IRQ_DMA, (g_dma.dicr >> 24) & 0x7Fu);
    }
    trace_dma('C', static_cast<int32_t>(n), 0, 0, 0, dicr_before, istat_before);
    event_ring_record_aux(6, n, g_dma.ch[n].chcr);
    event_ring_record_aux(10, n + 1, g_dma.ch[n].chcr);
}

static void cancel_async_transfer(uint32_t n) {
    if (n == 2) dma_gpu_ll_cancel_channel();
    dma_timing_cancel(n);
}

// GPU to RAM: only request mode moves words (BS x BA, a 0 in either moves nothing).
static uint32_t execute_ch2_gpu(void) {
    DmaChannel& c = g_dma.ch[2];
    if (dma_sync_mode(c.chcr) != 1) return 0;
    const uint32_t words = (c.bcr & 0xFFFFu) * (c.bcr >> 16);
    uint32_t (*gpuread)(void) = psx_devices_gpu()->read_gpuread;
    uint32_t a = dma_ram_addr(c.madr);
    for (uint32_t i = 0; i < words; ++i) {
        g_dma_cur_madr = a;
        psx_write_word(a, gpuread != nullptr ? gpuread() : 0);
        a = dma_step(a, c.chcr);
    }
    c.madr = a;
    return words;
}

static uint32_t execute_ch4_spu(uint32_t words) {
    DmaChannel& c = g_dma.ch[4];
    const PsxDmaSpuPort* spu = dma_spu_port();
    const uint32_t n = words > 0 ? words : 1;
    const uint32_t start = dma_ram_addr(c.madr);
    const bool from_ram = (c.chcr & DMA_CHCR_FROM_RAM) != 0;
    uint32_t a = start;
    for (uint32_t i = 0; i < n; ++i) {
        g_dma_cur_madr = a;
        if (from_ram) {
            const uint32_t word = psx_read_word(a);
            if (spu->spu_dma_write != nullptr) spu->spu_dma_write(word);
        } else {
            psx_write_word(a, spu->spu_dma_read != nullptr ? spu->spu_dma_read() : 0);
        }
        a = dma_step(a, c.chcr);
    }
    if (spu->audio_trace_event != nullptr) spu->audio_trace_event(from_ram ? 8 : 11, words, start);
    c.madr = a;
    return words;
}

static void execute_ch5_pio(uint32_t words) {
    DmaChannel& c = g_dma.ch[5];
    const uint32_t n = words > 0 ? words : 1;
    uint32_t a = dma_ram_addr(c.madr);
    for (uint32_t i = 0; i < n; ++i) {
        g_dma_cur_madr = a;
        if ((c.chcr & DMA_CHCR_FROM_RAM) != 0) {
            psx_read_word(a);
        } else {
            psx_write_word(a, 0);
        }
        a = dma_step(a, c.chcr);
    }
    c.madr = a;
    complete_transfer(5);
}

// Ordering-table clear: always runs downwards from MADR; MADR itself is left unchanged.
static void execute_ch6_otc(void) {
    const DmaChannel& c = g_dma.ch[6];
    const uint32_t bs = c.bcr & 0xFFFFu;
    const uint32_t n = bs != 0 ? bs : 0x10000u;
    uint32_t a = c.madr & g_psx_ram_mask & 0x7FFFFFu;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = a & 0x7FFFFCu;
        g_dma_cur_madr = at;
        psx_write_word(at, i + 1 == n ? 0xFFFFFFu : (a - 4u) & 0xFFFFFCu);
        a = (a - 4u) & g_psx_ram_mask & 0x7FFFFCu;
    }
    complete_transfer(6);
}

static void dispatch_channel(uint32_t n, uint32_t words) {
    DmaChannel& c = g_dma.ch[n];
    switch (n) {
    case 0:
    case 1:
        start_async_mdec_transfer(n, words);
        break;
    case 2:
        if ((c.chcr & 0x601u) == 0x401u) {
            start_async_gpu_linked_list();
            psx_next_service_cycle = 0;
            if (g_psx_render_pass_active != 0) dma_gpu_ll_advance_channel(0xFFFFFFFFu);
            hold_cpu_for_gpu_linked_list();
        } else if ((c.chcr & DMA_CHCR_FROM_RAM) != 0) {
            start_gpu_block_upload(words);
        } else {
            schedule_delayed_complete(2, execute_ch2_gpu(), 1);
        }
        break;
    case 3:
        if ((c.chcr & DMA_CHCR_FROM_RAM) != 0) {
            c.chcr &= ~(DMA_CHCR_BUSY | DMA_CHCR_TRIGGER);
        } else {
            start_async_cdrom_transfer(words);
        }
        break;
    case 4:
        schedule_delayed_complete(4, execute_ch4_spu(words), 48);
        break;
    case 5:
        execute_ch5_pio(words);
        break;
    default:
        execute_ch6_otc();
        break;
    }
}

// The reference machine a CHCR write hands the next start to; -1 for the channel's own engine.
static int s_kick_machine = -1;

static void try_execute(uint32_t n) {
    DmaChannel& c = g_dma.ch[n];
    if ((c.chcr & DMA_CHCR_BUSY) == 0 || !dma_channel_enabled(n)) return;
    // A reference machine reads the trigger bit itself (the otc machine waits for it).
    const bool machine = s_kick_machine >= 0;
    if (!machine && n == 6 && (c.chcr & DMA_CHCR_TRIGGER) == 0) return;
    if (!machine) c.chcr &= ~DMA_CHCR_TRIGGER;
    const uint32_t words = transfer_words(n);
    const uint32_t dicr_now = dma_dicr_read_value();
    trace_dma('S', static_cast<int32_t>(n), words, 0, 0, dicr_now, i_stat);
    event_ring_record_aux(5, n, c.chcr);
    event_ring_record_aux(9, n + 1, words);
    g_dma.initiator_pc[n] = g_debug_last_store_pc;
    if (machine) {
        dma_source_kick(s_kick_machine);
        return;
    }
    const uint32_t sync = dma_sync_mode(c.chcr);
    // The list walk moves its words later, from the device service, which raises the nesting
    // counter itself; only the engines that run inside the start count here.
    const bool moves_now = !(n == 2 && sync == 2);
    if (moves_now && (sync == 1 || (n == 3 && (c.bcr & 0xFFFFu) == 0)) && words > DMA_REQUEST_WORD_LIMIT) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "DMA ch%u insane transfer length 0x%X words (MADR=0x%08X BCR=0x%08X CHCR=0x%08X)", n, words,
                      c.madr, c.bcr, c.chcr);
        psx_fatal_halt(message);
    }
    if (moves_now) ++g_dma_exec_depth;
    dma_set_context(n, c.madr);
    dispatch_channel(n, words);
    if (moves_now) --g_dma_exec_depth;
    g_dma_cur_ch = -1;
}

// Whether the CPU may wait here by advancing the clock (never inside a service pass, a
// lockstep replay or frozen time, where the devices would not move).
static bool dma_clock_can_wait(void) {
    return psx_in_device_service == 0 && g_ls_replay_active == 0 && g_psx_guest_time_frozen == 0;
}

// A CHCR2 write while channel 2 walks a list; false when the write has been fully handled.
static bool chcr2_write_during_walk(uint32_t v, uint32_t m) {
    DmaChannel& c = g_dma.ch[2];
    GpuLinkedListWalk& w = g_dma.walk;
    const uint32_t merged = (c.chcr & ~m) | (v & m);
    if ((m & DMA_CHCR_BUSY) != 0 && (c.chcr & DMA_CHCR_BUSY) == 0 && (v & DMA_CHCR_BUSY) == 0) {
        c.chcr = merged;
        return false;
    }
    if ((m & DMA_CHCR_BUSY) != 0 && (v & DMA_CHCR_BUSY) == 0 && dma_channel_enabled(2) && w.phase == 3) {
        // The CPU waits for the node being delivered to finish.
        const uint32_t node = w.node;
        while (w.active && w.phase == 3 && w.node == node) {
            uint32_t step = 1;
            if (dma_gpu_queue_has_space() == 0) step = dma_gpu_queue_cycles_to_event();
            if (step == DMA_NO_EVENT || !dma_clock_can_wait()) {
                c.chcr = merged;
                c.madr = w.node;
                psx_next_service_cycle = 0;
                return false;
            }
            psx_advance_cycles(step);
            psx_devices_service_to_now();
        }
        if (w.active && w.phase == 1) c.madr = w.node;
    }
    if ((v & m & DMA_CHCR_BUSY) != 0 && (c.chcr & DMA_CHCR_BUSY) == 0 && w.active &&
        (dma_sync_mode(merged) != 2 || c.madr != w.node)) {
        cancel_async_transfer(2);
    }
    return true;
}

static void chcr_write(uint32_t n, uint32_t v, uint32_t m) {
    DmaChannel& c = g_dma.ch[n];
    if (n == 2 && g_dma.walk.active && !chcr2_write_during_walk(v, m)) return;
    c.chcr = (c.chcr & ~m) | (v & m);
    if ((m & DMA_CHCR_BUSY) == 0) return;
    if ((v & DMA_CHCR_BUSY) == 0) {
        cancel_async_transfer(n);
    } else {
        try_execute(n);
    }
}

// A CHCR write while a reference model is active: running machines keep or stop their transfer,
// a rising start bit hands the channel to its machine, channel 5 never starts.
static void chcr_write_model(uint32_t n, uint32_t v, uint32_t m) {
    DmaChannel& c = g_dma.ch[n];
    const uint32_t before = c.chcr;
    const uint32_t next = (before & ~m) | (v & m);
    const uint32_t stored = n == 6 ? (next & 0x51000000u) | 2u : next & 0x71770703u;
    if (dma_source_channel_running(n)) {
        c.chcr = stored;
        if ((next & DMA_CHCR_BUSY) == 0) dma_source_stop_channel(n);
        return;
    }
    if (n == 5) {
        c.chcr = stored;
        return;
    }
    const bool rising = (before & DMA_CHCR_BUSY) == 0 && (next & DMA_CHCR_BUSY) != 0;
    const int machine = rising ? dsm_kick_machine(n, before) : -1;
    if (machine >= 0) {
        c.chcr = stored;
        s_kick_machine = machine;
        try_execute(n);
        s_kick_machine = -1;
        return;
    }
    if (n == 6) {
        c.chcr = stored;
        if ((next & DMA_CHCR_BUSY) == 0) g_dma.delayed[6] = DmaDelayedCompletion{};
        if (rising) try_execute(6);
        return;
    }
    chcr_write(n, v, m);
}

static void dicr_write(uint32_t v, uint32_t m) {
    const uint32_t dicr_before = dma_dicr_read_value();
    const uint32_t istat_before = i_stat;
    const bool was_on = dma_irq_output(g_dma.dicr);
    const uint32_t w = m & 0x00FF807Fu;
    const uint32_t merged = (g_dma.dicr & ~w) | (v & w);
    const uint32_t next = merged & (~(m & v) | 0x80FFFFFFu) & 0x7FFFFFFFu;
    g_dma.dicr = next;
    if (!was_on && (((v & w) & DMA_DICR_FORCE) != 0 || ((merged & DMA_DICR_MASTER) != 0 && (next & 0x7F000000u) != 0))) {
        psx_irq_raise(PSX_IRQ_DMA, (next >> 24) & 0x7Fu);
    }
    trace_dma('W', -1, 0, v, m, dicr_before, istat_before);
}

extern "C" uint32_t dma_read(uint32_t address) {
    if (address == DMA_DICR) return dma_dicr_read_value();
    if (address == DMA_DPCR) return g_dma.dpcr;
    if (address >= DMA_BASE && address < DMA_DPCR && (address & 3u) == 0) {
        const uint32_t n = (address - DMA_BASE) >> 4;
        switch (address & 0xFu) {
        case 0x0: return g_dma.ch[n].madr;
        case 0x4: return g_dma.ch[n].bcr;
        case 0x8:
            if (n == 2) dma_gpu_ll_note_chcr_read();
            return g_dma.ch[n].chcr;
        case 0xC: return dma_src_active() ? g_dma.ch[n].chcr : 0;
        default: return 0;
        }
    }
    ++g_io_openbus_reads;
    return 0;
}

// A register write; with `model` (a reference model is active) DICR bit 6 is not written and the
// CHCR slot and the word after it go to the model's channel control.
static void register_write(uint32_t address, uint32_t value, uint32_t mask, bool model) {
    if (address == DMA_DICR) {
        dicr_write(model ? value & ~0x40u : value, mask);
    } else if (address == DMA_DPCR) {
        g_dma.dpcr = (g_dma.dpcr & ~mask) | (value & mask);
    } else if (address >= DMA_BASE && address < DMA_DPCR && (address & 3u) == 0) {
        const uint32_t n = (address - DMA_BASE) >> 4;
        DmaChannel& c = g_dma.ch[n];
        switch (address & 0xFu) {
        case 0x0: c.madr = ((c.madr & ~mask) | (value & mask)) & 0xFFFFFFu; break;
        case 0x4: c.bcr = (c.bcr & ~mask) | (value & mask); break;
        case 0x8:
            if (model)
                chcr_write_model(n, value, mask);
            else
                chcr_write(n, value, mask);
            break;
        default:
            if (model) chcr_write_model(n, value, mask);
            break;
        }
    } else {
        ++g_io_openbus_writes;
    }
}

extern "C" void dma_write_masked(uint32_t address, uint32_t value, uint32_t mask) {
    if (dma_src_active()) {
        // The machines are served up to the write first.
        const int took_guard = dma_source_before_write();
        register_write(address, value, mask, true);
        dma_source_after_write(took_guard);
        return;
    }
    register_write(address, value, mask, false);
}

extern "C" void dma_write(uint32_t address, uint32_t value) { dma_write_masked(address, value, 0xFFFFFFFFu); }

extern "C" uint32_t dma_get_dpcr(void) { return g_dma.dpcr; }
extern "C" uint32_t dma_get_dicr(void) { return dma_dicr_read_value(); }

extern "C" uint32_t dma_channels_busy_mask(void) {
    uint32_t mask = 0;
    for (uint32_t n = 0; n < 7; ++n) mask |= (dma_busy(n) ? 1u : 0u) << n;
    return mask;
}

extern "C" uint64_t dma_debug_get_trace(const DmaTraceRecord** ring) {
    if (ring != nullptr) *ring = s_trace;
    return s_trace_total;
}

extern "C" void dma_debug_clear_trace(void) {
    if (s_trace_total != 0) ring_memory_wipe(s_trace, sizeof s_trace);
    s_trace_total = 0;
}

extern "C" void dma_debug_get_state(DmaDebugState* out) {
    if (out == nullptr) return;
    std::memset(out, 0, sizeof *out);
    out->dpcr = g_dma.dpcr;
    out->dicr = dma_dicr_read_value();
    const DmaAsyncTransfer* timed[7] = {&g_dma.mdec_in, &g_dma.mdec_out, &g_dma.gpu_upload, &g_dma.cdrom,
                                        nullptr,        nullptr,         nullptr};
    for (uint32_t n = 0; n < 7; ++n) {
        DmaDebugChannel& d = out->channels[n];
        d.madr = g_dma.ch[n].madr;
        d.bcr = g_dma.ch[n].bcr;
        d.chcr = g_dma.ch[n].chcr;
        d.busy = dma_busy(n) ? 1 : 0;
        if (timed[n] != nullptr && timed[n]->active) {
            d.total = timed[n]->total;
            d.remaining = timed[n]->remaining;
        } else if (g_dma.delayed[n].pending) {
            d.total = g_dma.delayed[n].words;
        }
    }
    const GpuLinkedListWalk& w = g_dma.walk;
    if (w.active) {
        out->ll_active = 1;
        out->ll_words_left = w.phase == 3 ? w.count - w.index : 0;
        out->ll_wait = w.wait;
    }
}

extern "C" void dma_init(void) {
    dma_timing_reset();
    dma_gpu_ll_reset();
    dma_source_configure();
    std::memset(g_dma.ch, 0, sizeof g_dma.ch);
    std::memset(g_dma.initiator_pc, 0, sizeof g_dma.initiator_pc);
    g_dma.dpcr = dma_src_active() ? 0u : uint32_t{DMA_DPCR_RESET};
    g_dma.dicr = 0;
    dma_debug_clear_trace();
    static const PsxDmaHooks hooks = {
        dma_read,
        dma_write,
        dma_write_masked,
        dma_cycles_to_internal_event,
        dma_cycles_to_irq,
        dma_cycles_to_deliverable_irq,
        dma_advance,
    };
    psx_devices_register_dma(&hooks);
}
