// DMA timing: transfers that take guest time (GPU block upload, MDEC, CD-ROM), delayed
// completions, the device scheduler's queries and the host CD-ROM write.
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_capture.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_context.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/ring_memory.h"
#include "runtime/trace/event_ring.h"

namespace {
struct CdDmaLogEntry {
    uint32_t lba;
    uint32_t offset;
    uint32_t length;
};
}  // namespace

// The log survives resets: it records every load since the process started.
static CdDmaLogEntry s_cd_log[CD_DMA_LOG_CAPACITY];
static uint32_t s_cd_log_total = 0;
static uint16_t s_cd_log_index = 0;

static DmaCdromHistoryRecord s_history[DMA_CDROM_HISTORY_CAPACITY];
static uint64_t s_history_seq = 0;
static DmaCdromHistoryRecord s_history_open;
static bool s_history_is_open = false;

enum : uint32_t {
    CD_EXCLUDED_LO = 0x1C0000u,
    CD_EXCLUDED_HI = 0x200000u,
    MDEC_CHUNK_WORDS = 32,
    MDEC_OUT_CYCLES_PER_WORD = 14,
};

static inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }
static inline uint32_t sat_add(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }
static inline bool cd_excluded(uint32_t offset) { return offset >= CD_EXCLUDED_LO && offset < CD_EXCLUDED_HI; }

int dma_gpu_queue_has_space(void) {
    int (*has_space)(void) = dma_gpu_port()->gpu_queue_has_space;
    return has_space != nullptr ? has_space() : 1;
}

uint32_t dma_gpu_queue_cycles_to_event(void) {
    uint32_t (*cycles)(void) = psx_devices_gpu()->queue_cycles_to_event;
    return cycles != nullptr ? cycles() : DMA_NO_EVENT;
}

static bool cdrom_ready(void) {
    int (*ready)(void) = dma_cdrom_port()->cdrom_dma_ready;
    return ready != nullptr && ready() != 0;
}

static bool mdec_ready(uint32_t n) {
    const PsxDmaMdecPort* mdec = dma_mdec_port();
    int (*ready)(void) = n == 0 ? mdec->mdec_dma_write_ready : mdec->mdec_dma_read_ready;
    return ready != nullptr && ready() != 0;
}

void schedule_delayed_complete(uint32_t n, uint32_t words, uint32_t cycles_per_word) {
    if (words == 0 || g_psx_render_pass_active != 0) {
        complete_transfer(n);
        return;
    }
    const uint64_t cycles = static_cast<uint64_t>(words) * cycles_per_word;
    DmaDelayedCompletion& slot = g_dma.delayed[n];
    slot.pending = 1;
    slot.words = words;
    slot.cycles_left = cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cycles);
    event_ring_record_aux(8, n, g_dma.ch[n].chcr);
}

static void cd_log_append(uint32_t lba, uint32_t offset, uint32_t length) {
    s_cd_log[s_cd_log_index] = {lba, offset, length};
    ++s_cd_log_index;
    ++s_cd_log_total;
}

extern "C" uint32_t cd_dma_log_get_total(void) { return s_cd_log_total; }

extern "C" void cd_dma_log_get_entry(uint32_t index, uint32_t* lba, uint32_t* offset, uint32_t* length) {
    if (index >= s_cd_log_total || s_cd_log_total - index > CD_DMA_LOG_CAPACITY) {
        if (lba != nullptr) *lba = 0xFFFFFFFFu;
        return;
    }
    const CdDmaLogEntry& e = s_cd_log[index % CD_DMA_LOG_CAPACITY];
    if (lba != nullptr) *lba = e.lba;
    if (offset != nullptr) *offset = e.offset;
    if (length != nullptr) *length = e.length;
}

static void drive_snapshot(PsxCdromDmaSnapshot* out) {
    *out = PsxCdromDmaSnapshot{};
    void (*snapshot)(PsxCdromDmaSnapshot*) = dma_cdrom_port()->cdrom_debug_snapshot;
    if (snapshot != nullptr) snapshot(out);
}

static void history_open(uint32_t words) {
    DmaCdromHistoryRecord& r = s_history_open;
    std::memset(&r, 0, sizeof r);
    r.seq = s_history_seq++;
    r.frame_start = dma_frame_now();
    r.address_start = g_dma.cdrom.address;
    r.words = words;
    r.bcr = g_dma.ch[3].bcr;
    r.chcr = g_dma.ch[3].chcr;
    r.dpcr = g_dma.dpcr;
    r.dicr_start = dma_dicr_read_value();
    r.istat_start = i_stat;
    r.function = dma_current_function();
    r.store_pc = g_debug_last_store_pc;
    PsxCdromDmaSnapshot s;
    drive_snapshot(&s);
    const uint32_t values[5] = {s.fifo_position, s.fifo_size, s.data_pending, s.last_lba, s.mode};
    std::memcpy(r.drive_start, values, sizeof values);
    s_history_is_open = true;
}

static void history_add_word(uint32_t word) {
    if (!s_history_is_open) return;
    DmaCdromHistoryRecord& r = s_history_open;
    ++r.data_words;
    if (r.first_count < 16) r.first_words[r.first_count++] = word;
    if (r.last_count < 16) {
        r.last_words[r.last_count++] = word;
    } else {
        std::memmove(r.last_words, r.last_words + 1, 15 * sizeof(uint32_t));
        r.last_words[15] = word;
    }
}

static void history_close(uint8_t outcome, uint32_t final_address) {
    if (!s_history_is_open) return;
    DmaCdromHistoryRecord& r = s_history_open;
    r.frame_end = dma_frame_now();
    r.address_end = final_address;
    r.dicr_end = dma_dicr_read_value();
    r.istat_end = i_stat;
    PsxCdromDmaSnapshot s;
    drive_snapshot(&s);
    r.drive_end[0] = s.fifo_position;
    r.drive_end[1] = s.data_pending;
    r.outcome = outcome;
    s_history[r.seq % DMA_CDROM_HISTORY_CAPACITY] = r;
    s_history_is_open = false;
}

extern "C" uint64_t dma_debug_get_cdrom_history(const DmaCdromHistoryRecord** ring) {
    if (ring != nullptr) *ring = s_history;
    return s_history_seq;
}

extern "C" void dma_debug_clear_cdrom_history(void) {
    if (s_history_seq != 0) ring_memory_wipe(s_history, sizeof s_history);
    s_history_seq = 0;
    s_history_is_open = false;
}

void start_async_cdrom_transfer(uint32_t words) {
    DmaAsyncTransfer& cd = g_dma.cdrom;
    if (cd.active) return;
    cd = DmaAsyncTransfer{};
    cd.active = 1;
    cd.total = words;
    cd.remaining = words;
    cd.address = dma_ram_addr(g_dma.ch[3].madr);
    history_open(words);
    if (words == 0) {
        history_close(1, cd.address);
        cd = DmaAsyncTransfer{};
        g_dma.delayed[3] = DmaDelayedCompletion{};
        complete_transfer(3);
    }
}

static void finish_async_cdrom_transfer(uint32_t final_address) {
    DmaAsyncTransfer& cd = g_dma.cdrom;
    if ((g_dma.ch[3].chcr & DMA_CHCR_STEP_BACK) == 0 && cd.total != 0 && !cd_excluded(cd.address)) {
        const uint64_t bytes = static_cast<uint64_t>(cd.total) * 4;
        const uint32_t room = g_psx_ram_size - cd.address;
        const uint32_t length = bytes < room ? static_cast<uint32_t>(bytes) : room;
        int (*setloc)(void) = dma_cdrom_port()->cdrom_get_setloc_lba;
        const int lba = setloc != nullptr ? setloc() : -1;
        if (lba >= 0) cd_log_append(static_cast<uint32_t>(lba), cd.address, length);
        overlay_capture_on_dma(cd.address, length, memory_get_ram_ptr() + cd.address);
    }
    g_dma.ch[3].madr = final_address;
    history_close(1, final_address);
    cd = DmaAsyncTransfer{};
    g_dma.delayed[3] = DmaDelayedCompletion{};
    complete_transfer(3);
}

void dma_cdrom_history_add_word(uint32_t word) { history_add_word(word); }
void dma_cdrom_finish(uint32_t final_address) { finish_async_cdrom_transfer(final_address); }

// The reference cd machine moves the words of a transfer it started; the record only keeps books.
static bool cd_machine_owns_record(void) { return (dma_source_model_flags() & 4u) != 0; }

static void advance_cdrom(uint32_t cycles) {
    DmaAsyncTransfer& cd = g_dma.cdrom;
    DmaChannel& c = g_dma.ch[3];
    if (!cd.active || cd_machine_owns_record() || !dma_busy(3) || (c.chcr & DMA_CHCR_FROM_RAM) != 0 || !dma_channel_enabled(3) || !cdrom_ready()) {
        return;
    }
    cd.credit = sat_add(cd.credit, cycles);
    dma_set_context(3, c.madr);
    if (cd.remaining == cd.total && !cd_excluded(cd.address)) {
        const uint64_t bytes = static_cast<uint64_t>(cd.remaining) * 4;
        const uint32_t room = g_psx_ram_size - cd.address;
        overlay_capture_before_dma(cd.address, bytes < room ? static_cast<uint32_t>(bytes) : room);
    }
    uint32_t (*read)(void) = dma_cdrom_port()->cdrom_dma_read_padded;
    uint32_t a = dma_ram_addr(c.madr);
    uint32_t moved = 0;
    while (cd.remaining > 0 && moved < cd.credit && cdrom_ready()) {
        const uint32_t word = read != nullptr ? read() : 0;
        g_dma_cur_madr = a;
        psx_write_word(a, word);
        history_add_word(word);
        dirty_ram_mark_executable_range(a, 4);
        --cd.remaining;
        ++moved;
        a = dma_step(a, c.chcr);
    }
    cd.credit -= moved;
    c.madr = a;
    if (cd.remaining == 0) finish_async_cdrom_transfer(a);
}

extern "C" int dma_cdrom_transfer_active(void) {
    return g_dma.cdrom.active && dma_busy(3) && dma_channel_enabled(3) && (g_dma.ch[3].chcr & DMA_CHCR_FROM_RAM) == 0;
}

extern "C" int dma_host_cdrom_write(uint32_t address, const void* data, uint32_t length, int lba) {
    if ((address & 3u) != 0 || (length & 3u) != 0 || (length > 0 && data == nullptr)) return 0;
    const uint32_t p = address & g_psx_ram_mask & 0x7FFFFCu;
    if (p >= g_psx_ram_size) return 0;
    if (length == 0) return 1;
    if (g_psx_ram_size - p < length) return 0;
    const int32_t saved_ch = g_dma_cur_ch;
    const uint32_t saved_madr = g_dma_cur_madr;
    const uint32_t saved_bcr = g_dma_cur_bcr;
    ++g_dma_exec_depth;
    g_dma_cur_ch = 3;
    g_dma_cur_bcr = length / 4;
    if (!cd_excluded(p)) overlay_capture_before_dma(p, length);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; i += 4) {
        const uint32_t word = static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                              static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
        g_dma_cur_madr = p + i;
        psx_write_word(p + i, word);
    }
    dirty_ram_mark_executable_range(p, length);
    if (!cd_excluded(p)) {
        if (lba >= 0) cd_log_append(static_cast<uint32_t>(lba), p, length);
        overlay_capture_on_dma(p, length, memory_get_ram_ptr() + p);
    }
    g_dma_cur_ch = saved_ch;
    g_dma_cur_madr = saved_madr;
    g_dma_cur_bcr = saved_bcr;
    --g_dma_exec_depth;
    return 1;
}

void start_async_mdec_transfer(uint32_t n, uint32_t words) {
    DmaAsyncTransfer& r = n == 0 ? g_dma.mdec_in : g_dma.mdec_out;
    if (r.active) return;
    r = DmaAsyncTransfer{};
    r.active = 1;
    r.total = words;
    r.remaining = words;
    const PsxDmaMdecPort* mdec = dma_mdec_port();
    void (*start)(uint32_t, uint32_t) = n == 0 ? mdec->mdec_debug_dma_in_start : mdec->mdec_debug_dma_out_start;
    if (start != nullptr) start(dma_ram_addr(g_dma.ch[n].madr), words);
    r.started = 1;
}

static void finish_async_mdec_transfer(uint32_t n, uint32_t final_address) {
    DmaAsyncTransfer& r = n == 0 ? g_dma.mdec_in : g_dma.mdec_out;
    const PsxDmaMdecPort* mdec = dma_mdec_port();
    void (*end)(uint32_t, uint32_t) = n == 0 ? mdec->mdec_debug_dma_in_end : mdec->mdec_debug_dma_out_end;
    if (end != nullptr) end(final_address, r.total);
    r = DmaAsyncTransfer{};
    g_dma.delayed[n] = DmaDelayedCompletion{};
    complete_transfer(n);
}

// MDEC in hands contiguous runs of RAM to the decoder at once; returns the words taken.
static uint32_t mdec_in_runs(uint32_t a, uint32_t affordable, uint32_t* address) {
    const PsxDmaMdecPort* mdec = dma_mdec_port();
    DmaAsyncTransfer& r = g_dma.mdec_in;
    uint32_t moved = 0;
    while (r.remaining > 0 && moved < affordable && mdec_ready(0)) {
        const uint32_t room = (g_psx_ram_size - a) / 4;
        if (room == 0) break;
        const uint32_t run = min_u32(min_u32(r.remaining, affordable - moved), room);
        const uint32_t* words = reinterpret_cast<const uint32_t*>(memory_get_ram_ptr() + a);
        const uint32_t taken = min_u32(mdec->mdec_dma_write_words(words, run), run);
        if (taken == 0) break;
        moved += taken;
        r.remaining -= taken;
        a = dma_ram_addr(a + 4 * taken);
    }
    *address = a;
    return moved;
}

// The transfer of an active, busy and enabled MDEC channel.
static __attribute__((noinline)) void advance_mdec_transfer(uint32_t n, uint32_t cycles) {
    DmaAsyncTransfer& r = n == 0 ? g_dma.mdec_in : g_dma.mdec_out;
    DmaChannel& c = g_dma.ch[n];
    const bool from_ram = (c.chcr & DMA_CHCR_FROM_RAM) != 0;
    if (n == 0 ? !from_ram : from_ram) {
        finish_async_mdec_transfer(n, c.madr);
        return;
    }
    if (!mdec_ready(n)) return;
    r.credit = sat_add(r.credit, cycles);
    const uint32_t cost = n == 0 ? 1u : static_cast<uint32_t>(MDEC_OUT_CYCLES_PER_WORD);
    const uint32_t affordable = r.credit / cost;
    if (affordable < min_u32(r.remaining, MDEC_CHUNK_WORDS)) return;
    const PsxDmaMdecPort* mdec = dma_mdec_port();
    if (n == 1) dma_set_context(1, c.madr);
    uint32_t a = dma_ram_addr(c.madr);
    uint32_t moved = 0;
    if (n == 0 && (c.chcr & DMA_CHCR_STEP_BACK) == 0 && mdec->mdec_dma_write_words != nullptr) {
        moved = mdec_in_runs(a, affordable, &a);
    } else if (n == 0) {
        while (r.remaining > 0 && moved < affordable && mdec_ready(0)) {
            const uint32_t word = psx_read_word(a);
            if (mdec->mdec_dma_write_word != nullptr) mdec->mdec_dma_write_word(word);
            --r.remaining;
            ++moved;
            a = dma_step(a, c.chcr);
        }
    } else {
        while (r.remaining > 0 && moved < affordable && mdec_ready(1)) {
            const uint32_t word = mdec->mdec_dma_read_word != nullptr ? mdec->mdec_dma_read_word() : 0;
            g_dma_cur_madr = a;
            psx_write_word(a, word);
            --r.remaining;
            ++moved;
            a = dma_step(a, c.chcr);
        }
    }
    if (moved == 0) return;
    r.credit -= moved * cost;
    c.madr = a;
    if (r.remaining == 0) finish_async_mdec_transfer(n, a);
}

// Most passes find both MDEC channels idle: that test is made inline.
static inline void advance_mdec_channel(uint32_t n, uint32_t cycles) {
    const DmaAsyncTransfer& r = n == 0 ? g_dma.mdec_in : g_dma.mdec_out;
    if (!r.active || !dma_busy(n) || !dma_channel_enabled(n)) return;
    advance_mdec_transfer(n, cycles);
}

// Channel 2's walk in steps of its own event distance, so that the queue is asked before every word.
static void advance_gpu_linked_list(uint32_t cycles) {
    GpuLinkedListWalk& w = g_dma.walk;
    if (!w.active || !dma_busy(2) || !dma_channel_enabled(2)) return;
    dma_set_context(2, w.node);
    uint32_t left = cycles;
    while (left > 0) {
        if (w.phase == 3 && dma_gpu_queue_has_space() == 0) break;
        const uint32_t step = min_u32(dma_gpu_ll_cycles_to_event(&w), left);
        dma_gpu_ll_advance_channel(step);
        left -= step;
        if (!w.active) break;
    }
}

// True when a completion waits on some channel (one pass over the flags, without branches).
static bool any_delayed_pending(void) {
    uint8_t any = 0;
    for (const DmaDelayedCompletion& slot : g_dma.delayed) any |= slot.pending;
    return any != 0;
}

static void advance_delayed_completions(uint32_t cycles) {
    if (!any_delayed_pending()) return;
    for (uint32_t n = 0; n < 7; ++n) {
        DmaDelayedCompletion& slot = g_dma.delayed[n];
        if (!slot.pending) continue;
        if (slot.cycles_left > cycles) {
            slot.cycles_left -= cycles;
        } else {
            slot = DmaDelayedCompletion{};
            complete_transfer(n);
        }
    }
}

extern "C" int dma_advance(uint32_t cycles) {
    if (cycles == 0) return 0;
    ++g_dma_exec_depth;
    if (dma_src_active() && (dma_source_model_flags() & 32u) == 0) dsm_service_edges(psx_get_cycle_count());
    advance_mdec_channel(0, cycles);
    advance_mdec_channel(1, cycles);
    advance_gpu_linked_list(cycles);
    dma_gpu_block_advance(cycles);
    advance_cdrom(cycles);
    advance_delayed_completions(cycles);
    g_dma_cur_ch = -1;
    --g_dma_exec_depth;
    return 0;
}

static uint32_t upload_cycles_to_event(void) {
    return dma_gpu_queue_has_space() != 0 ? dma_gpu_block_cycles_to_event() : dma_gpu_queue_cycles_to_event();
}

static uint32_t mdec_cycles_to_event(uint32_t n) {
    const DmaAsyncTransfer& r = n == 0 ? g_dma.mdec_in : g_dma.mdec_out;
    if (!r.active || r.remaining == 0 || !dma_busy(n) || !dma_channel_enabled(n)) return DMA_NO_EVENT;
    const bool from_ram = (g_dma.ch[n].chcr & DMA_CHCR_FROM_RAM) != 0;
    if (n == 0 ? !from_ram : from_ram) return 0;  // wrong direction: due at once (reported as 1)
    if (!mdec_ready(n)) return DMA_NO_EVENT;
    const uint32_t k = (n == 0 ? 1u : static_cast<uint32_t>(MDEC_OUT_CYCLES_PER_WORD)) * min_u32(r.remaining, MDEC_CHUNK_WORDS);
    return k > r.credit ? k - r.credit : 1u;
}

extern "C" uint32_t dma_cycles_to_internal_event(void) {
    uint32_t m = DMA_NO_EVENT;
    if (g_dma.gpu_upload.active && dma_channel_enabled(2)) m = upload_cycles_to_event();
    for (uint32_t n = 0; n < 2; ++n) {
        const uint32_t e = mdec_cycles_to_event(n);
        if (e == 0) return 1;
        m = min_u32(m, e);
    }
    const DmaAsyncTransfer& cd = g_dma.cdrom;
    if (cd.active && cd.remaining > 0 && !cd_machine_owns_record() && dma_busy(3) && dma_channel_enabled(3)) {
        if ((g_dma.ch[3].chcr & DMA_CHCR_FROM_RAM) != 0) return 1;
        if (cdrom_ready()) m = min_u32(m, 1);
    }
    const GpuLinkedListWalk& w = g_dma.walk;
    if (w.active && dma_busy(2) && dma_channel_enabled(2)) {
        const bool stalled = w.phase == 3 && dma_gpu_queue_has_space() == 0;
        m = min_u32(m, stalled ? dma_gpu_queue_cycles_to_event() : dma_gpu_ll_cycles_to_event(&w));
    }
    if (any_delayed_pending()) {
        for (uint32_t n = 0; n < 7; ++n) {
            if (g_dma.delayed[n].pending) m = min_u32(m, g_dma.delayed[n].cycles_left);
        }
    }
    return min_u32(m, dma_source_cycles_to_edge());
}

static uint32_t words_left_after_credit(const DmaAsyncTransfer& r) {
    return r.credit > r.remaining ? 0 : r.remaining - r.credit;
}

// Minimum over the completion candidates; with `deliverable` set, only channels whose DICR
// enable and master enable are both set count.
static uint32_t cycles_to_completion(uint32_t mask, bool deliverable) {
    if ((mask & (1u << PSX_IRQ_DMA)) == 0) return DMA_NO_EVENT;
    auto counts = [deliverable](uint32_t n) {
        return !deliverable || ((g_dma.dicr & DMA_DICR_MASTER) != 0 && ((g_dma.dicr >> (16 + n)) & 1u) != 0);
    };
    uint32_t m = DMA_NO_EVENT;
    if (g_dma.gpu_upload.active && dma_channel_enabled(2) && counts(2)) m = upload_cycles_to_event();
    const DmaAsyncTransfer* timed[3] = {&g_dma.mdec_in, &g_dma.mdec_out, &g_dma.cdrom};
    const uint32_t timed_channel[3] = {0, 1, 3};
    for (uint32_t i = 0; i < 3; ++i) {
        if (i == 2 && cd_machine_owns_record()) continue;
        if (timed[i]->active && timed[i]->remaining > 0 && counts(timed_channel[i])) {
            m = min_u32(m, words_left_after_credit(*timed[i]));
        }
    }
    if (g_dma.walk.active && counts(2)) m = min_u32(m, dma_gpu_ll_cycles_to_event(&g_dma.walk));
    for (uint32_t n = 0; n < 7; ++n) {
        if (g_dma.delayed[n].pending && counts(n)) m = min_u32(m, g_dma.delayed[n].cycles_left);
    }
    if ((dma_source_transfer_active_mask() & 0x7Fu) != 0) m = min_u32(m, dma_source_cycles_to_edge());
    return m;
}

extern "C" uint32_t dma_cycles_to_irq(uint32_t mask) { return cycles_to_completion(mask, false); }

extern "C" uint32_t dma_cycles_to_deliverable_irq(uint32_t mask) { return cycles_to_completion(mask, true); }

void dma_timing_cancel(uint32_t n) {
    if (n == 0) g_dma.mdec_in = DmaAsyncTransfer{};
    if (n == 1) g_dma.mdec_out = DmaAsyncTransfer{};
    if (n == 2) g_dma.gpu_upload = DmaAsyncTransfer{};
    if (n == 3) {
        history_close(0, g_dma.ch[3].madr);
        g_dma.cdrom = DmaAsyncTransfer{};
    }
    g_dma.delayed[n] = DmaDelayedCompletion{};
}

void dma_timing_reset(void) {
    g_dma.mdec_in = DmaAsyncTransfer{};
    g_dma.mdec_out = DmaAsyncTransfer{};
    g_dma.cdrom = DmaAsyncTransfer{};
    g_dma.gpu_upload = DmaAsyncTransfer{};
    for (DmaDelayedCompletion& slot : g_dma.delayed) slot = DmaDelayedCompletion{};
    dma_debug_clear_cdrom_history();
}

extern "C" void cd_dma_log_reset_for_test(void) {
    if (s_cd_log_total != 0) ring_memory_wipe(s_cd_log, sizeof s_cd_log);
    s_cd_log_total = 0;
    s_cd_log_index = 0;
}
