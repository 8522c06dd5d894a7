// CD-ROM drive diagnostics: trace, command and sector histories, per-sector timing, read bursts,
// counters and the debug snapshot.
#include "devices/cdrom/cdrom_debug.h"
#include "devices/cdrom/cdrom_drive.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "devices/cdrom/disc_access.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/ring_memory.h"

CdromCounters g_cdrom_counters;

static CdromTraceRecord s_trace[CDROM_TRACE_CAPACITY];
static uint64_t s_trace_total = 0;
static CdromCommandRecord s_commands[CDROM_COMMAND_HISTORY_CAPACITY];
static uint64_t s_command_total = 0;
static CdromSectorRecord s_sectors[CDROM_SECTOR_HISTORY_CAPACITY];
static uint64_t s_sector_total = 0;

struct TimingWindow {
    uint64_t start_sequence;
    uint64_t stream_starts;
    uint64_t start_cycle;
    uint64_t cycles[5];  // read starts, pauses, seeks, motor starts, stops
    uint64_t counts[5];
};
static CdromTimingRecord s_timing[CDROM_TIMING_CAPACITY];
static uint64_t s_timing_total = 0;
static uint64_t s_timing_current = ~0ull;  // armed record awaiting its presentation
static TimingWindow s_window;

static CdromBurstRecord s_bursts[CDROM_BURST_CAPACITY];
static uint64_t s_burst_total = 0;

static uint64_t s_silent_mark = 0;
static bool s_silent_open = false;

static inline int32_t cycles_from(uint64_t now, uint64_t due) {
    if (due == 0 || due <= now) return 0;
    const uint64_t d = due - now;
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(d);
}

static int32_t cycles_until(uint64_t due) { return cycles_from(cd_now(), due); }

// Status polling writes one of these per register read, with no call: the cycle count, the host
// frame and the guest return address are read inline, the count once, and the drive's bytes from
// `index` to `read_cmd`, kept in the record's order, and the FIFO's position and length are copied
// whole.
#define CD_DRIVE_BYTE(field, n) (offsetof(CdromDriveState, field) == offsetof(CdromDriveState, index) + (n))
#define CD_TRACE_BYTE(field, n) (offsetof(CdromTraceRecord, field) == offsetof(CdromTraceRecord, index) + (n))
static_assert(CD_DRIVE_BYTE(status, 1) && CD_DRIVE_BYTE(irq_enable, 2) && CD_DRIVE_BYTE(irq_flags, 3) &&
              CD_DRIVE_BYTE(param_count, 4) && CD_DRIVE_BYTE(resp_pos, 5) && CD_DRIVE_BYTE(resp_len, 6) &&
              CD_DRIVE_BYTE(request, 7) && CD_DRIVE_BYTE(mode, 8) && CD_DRIVE_BYTE(pending_cmd, 9) &&
              CD_DRIVE_BYTE(pending_active, 10) && CD_DRIVE_BYTE(reading, 11) && CD_DRIVE_BYTE(read_cmd, 12) &&
              offsetof(CdromDriveState, read_cmd) + 3 <= sizeof(CdromDriveState));
static_assert(CD_TRACE_BYTE(status, 1) && CD_TRACE_BYTE(irq_enable, 2) && CD_TRACE_BYTE(irq_flags, 3) &&
              CD_TRACE_BYTE(param_count, 4) && CD_TRACE_BYTE(resp_pos, 5) && CD_TRACE_BYTE(resp_len, 6) &&
              CD_TRACE_BYTE(fifo_not_empty, 7) && CD_TRACE_BYTE(request, 8) && CD_TRACE_BYTE(mode, 9) &&
              CD_TRACE_BYTE(pending_cmd, 10) && CD_TRACE_BYTE(pending_active, 11) && CD_TRACE_BYTE(reading, 12) &&
              CD_TRACE_BYTE(read_cmd, 13) && CD_TRACE_BYTE(fifo_position, 14));
#undef CD_DRIVE_BYTE
#undef CD_TRACE_BYTE
static_assert(offsetof(CdromDataFifo, length) == offsetof(CdromDataFifo, position) + 4 &&
              offsetof(CdromTraceRecord, fifo_length) == offsetof(CdromTraceRecord, fifo_position) + 4);
static inline __attribute__((always_inline)) void write_trace(char kind, int32_t a, int32_t value, uint8_t extra) {
    const uint64_t now = clock_inline::cycle_count();
    const uint64_t sequence = s_trace_total++;
    CdromTraceRecord* rp = &s_trace[sequence & (CDROM_TRACE_CAPACITY - 1)];
    asm("" : "+r"(rp));  // one register keeps the address: else it is recomputed for every store
    CdromTraceRecord& r = *rp;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&r);
    r.sequence = sequence;
    r.cycle = now;
    r.a = a;
    r.value = value;
    r.function = g_debug_current_func_addr;
    r.store_pc = g_debug_last_store_pc;
    r.frame = cd_host_frame();
    r.istat = i_stat;
    r.kind = static_cast<uint8_t>(kind);
    r.extra = extra;
    // Eight bytes each: `index` to `resp_len` with `request` over the FIFO flag's place, then
    // `request` to `read_cmd` with two bytes over the FIFO position's; both are stored after.
    std::memcpy(bytes + offsetof(CdromTraceRecord, index), &g_cdrom.index, 8);
    std::memcpy(bytes + offsetof(CdromTraceRecord, request), &g_cdrom.request, 8);
    r.fifo_not_empty = cd_fifo_not_empty() ? 1 : 0;
    std::memcpy(&r.fifo_position, &g_cdrom.fifo.position, 8);
    r.pending_in = g_cdrom.pending_active != 0 ? cycles_from(now, g_cdrom.pending_due) : 0;
    r.read_delay = g_cdrom.read_delay;
    r.guest_ra = cd_guest_ra();
}

void trace_cdrom(char kind, int32_t a, int32_t value, uint8_t extra) { write_trace(kind, a, value, extra); }

uint32_t trace_cdrom_read(uint32_t address, uint8_t value) {
    write_trace('R', static_cast<int32_t>(address), value, 0);
    return value;
}

// The last record is a read of `address` that answered `value`, a pass `cycles_apart` after the one
// before it, which read the same, and what a record takes from outside the drive is still the same.
bool trace_cdrom_read_repeats(uint32_t address, uint8_t value, uint32_t cycles_apart) {
    if (s_trace_total < 2) return false;
    const CdromTraceRecord& last = s_trace[(s_trace_total - 1) & (CDROM_TRACE_CAPACITY - 1)];
    const CdromTraceRecord& before = s_trace[(s_trace_total - 2) & (CDROM_TRACE_CAPACITY - 1)];
    for (const CdromTraceRecord* r : {&last, &before}) {
        if (r->kind != 'R' || r->a != static_cast<int32_t>(address) || r->value != value) return false;
    }
    return last.cycle - before.cycle == cycles_apart && last.function == g_debug_current_func_addr &&
           last.store_pc == g_debug_last_store_pc && last.frame == cd_host_frame() && last.istat == i_stat &&
           last.guest_ra == cd_guest_ra();
}

void trace_cdrom_repeat_read(uint64_t count, uint32_t cycles_apart) {
    if (count == 0 || s_trace_total == 0) return;
    const CdromTraceRecord last = s_trace[(s_trace_total - 1) & (CDROM_TRACE_CAPACITY - 1)];
    // Only the newest records stay in the ring: the older ones are counted, not written.
    const uint64_t capacity = CDROM_TRACE_CAPACITY;
    const uint64_t written = count < capacity ? count : capacity;
    s_trace_total += count - written;
    for (uint64_t k = count - written + 1; k <= count; ++k) {
        CdromTraceRecord& r = s_trace[s_trace_total & (CDROM_TRACE_CAPACITY - 1)];
        r = last;
        r.sequence = s_trace_total++;
        r.cycle = last.cycle + k * cycles_apart;
        r.pending_in = g_cdrom.pending_active != 0 ? cycles_from(r.cycle, g_cdrom.pending_due) : 0;
    }
}

static CdromPlayDiagnostics s_play_note;

void note_play_diagnostics(const CdromPlayDiagnostics& play) { s_play_note = play; }

void record_command_history(char kind, uint8_t cmd, const uint8_t* params, int count) {
    CdromCommandRecord& r = s_commands[s_command_total & (CDROM_COMMAND_HISTORY_CAPACITY - 1)];
    std::memset(&r, 0, sizeof r);
    r.sequence = s_command_total++;
    r.cycle = cd_now();
    r.frame = cd_host_frame();
    r.function = g_debug_current_func_addr;
    r.store_pc = g_debug_last_store_pc;
    r.istat = i_stat;
    r.kind = static_cast<uint8_t>(kind);
    r.cmd = cmd;
    r.param_count = static_cast<uint8_t>(count < 0 ? 0 : (count > 16 ? 16 : count));
    if (params != nullptr) std::memcpy(r.params, params, r.param_count);
    r.status = g_cdrom.status;
    r.request = g_cdrom.request;
    r.irq_enable = g_cdrom.irq_enable;
    r.irq_flags = g_cdrom.irq_flags;
    r.mode = g_cdrom.mode;
    r.setloc[0] = g_cdrom.setloc_minute;
    r.setloc[1] = g_cdrom.setloc_second;
    r.setloc[2] = g_cdrom.setloc_frame;
    r.head[0] = static_cast<uint8_t>(g_cdrom.pos_minute);
    r.head[1] = static_cast<uint8_t>(g_cdrom.pos_second);
    r.head[2] = static_cast<uint8_t>(g_cdrom.pos_frame);
    r.read_cmd = g_cdrom.read_cmd;
    r.reading = static_cast<uint8_t>(g_cdrom.reading);
    r.pending_cmd = g_cdrom.pending_cmd;
    r.pending_scheduled = static_cast<uint8_t>(g_cdrom.pending_active);
    r.queued_cmd = g_cdrom.queued_cmd;
    r.busy = static_cast<uint8_t>(g_cdrom.busy);
    r.resp_len = static_cast<uint8_t>(g_cdrom.resp_len > 16 ? 16 : g_cdrom.resp_len);
    std::memcpy(r.resp, g_cdrom.resp_buf, r.resp_len);
    if (kind == 'C' && cmd == CD_CMD_PLAY && s_play_note.valid != 0 && s_play_note.issue_cycle == r.cycle) {
        r.play = s_play_note;
    }
    s_play_note = CdromPlayDiagnostics{};
}

void record_sector_history(int32_t lba, int32_t length, uint8_t mode, int resident, const uint8_t* data,
                           const uint8_t* header, int stored, int decoded, int consumed) {
    CdromSectorRecord& r = s_sectors[s_sector_total & (CDROM_SECTOR_HISTORY_CAPACITY - 1)];
    std::memset(&r, 0, sizeof r);
    r.sequence = s_sector_total++;
    r.lba = lba;
    r.length = length;
    r.frame = static_cast<int32_t>(cd_host_frame());
    r.mode = mode;
    r.last_kind = g_cdrom.last_kind;
    r.header_mode = g_cdrom.last_header_mode;
    if (header != nullptr) {
        r.file = header[0];
        r.channel = header[1];
        r.submode = header[2];
        r.coding = header[3];
    }
    r.stored = static_cast<uint8_t>(stored);
    r.decoded = static_cast<uint8_t>(decoded);
    r.consumed = static_cast<uint8_t>(consumed);
    r.captured = static_cast<uint16_t>(resident != 0 ? (length < 128 ? (length < 0 ? 0 : length) : 128) : 128);
    if (data != nullptr) std::memcpy(r.bytes, data, r.captured);
}

extern "C" uint64_t cdrom_debug_get_trace(const CdromTraceRecord** out) {
    if (out != nullptr) *out = s_trace;
    return s_trace_total;
}
extern "C" uint64_t cdrom_debug_get_command_history(const CdromCommandRecord** out) {
    if (out != nullptr) *out = s_commands;
    return s_command_total;
}
extern "C" uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord** out) {
    if (out != nullptr) *out = s_sectors;
    return s_sector_total;
}
extern "C" void cdrom_debug_clear_trace(void) {
    if (s_trace_total != 0) ring_memory_wipe(s_trace, sizeof s_trace);
    s_trace_total = 0;
}
extern "C" void cdrom_debug_clear_command_history(void) {
    if (s_command_total != 0) ring_memory_wipe(s_commands, sizeof s_commands);
    s_command_total = 0;
}
extern "C" void cdrom_debug_clear_sector_history(void) {
    if (s_sector_total != 0) ring_memory_wipe(s_sectors, sizeof s_sectors);
    s_sector_total = 0;
}

void cd_diag_reset_rings(void) {
    cdrom_debug_clear_trace();
    cdrom_debug_clear_command_history();
    s_silent_open = false;
}

extern "C" void cdrom_debug_snapshot(CdromDebugSnapshot* out) {
    if (out == nullptr) return;
    std::memset(out, 0, sizeof *out);
    out->trace_total = s_trace_total;
    out->index = g_cdrom.index;
    out->status = g_cdrom.status;
    out->request = g_cdrom.request;
    out->irq_enable = g_cdrom.irq_enable;
    out->irq_flags = g_cdrom.irq_flags;
    out->mode = g_cdrom.mode;
    out->setloc_minute = g_cdrom.setloc_minute;
    out->setloc_second = g_cdrom.setloc_second;
    out->setloc_frame = g_cdrom.setloc_frame;
    out->pending_cmd = g_cdrom.pending_cmd;
    out->queued_cmd = g_cdrom.queued_cmd;
    out->busy = static_cast<uint8_t>(g_cdrom.busy);
    out->queued_count = static_cast<uint8_t>(g_cdrom.queued_count);
    out->disc_present = g_cdrom.disc != nullptr && g_cdrom.lid_open == 0 ? 1 : 0;
    out->param_count = g_cdrom.param_count;
    out->resp_pos = g_cdrom.resp_pos;
    out->resp_len = g_cdrom.resp_len;
    out->fifo_position = g_cdrom.fifo.position;
    out->fifo_not_empty = cd_fifo_not_empty() ? 1 : 0;
    out->fifo_length = g_cdrom.fifo.length;
    out->reading = static_cast<int32_t>(g_cdrom.reading);
    out->head_minute = g_cdrom.pos_minute;
    out->head_second = g_cdrom.pos_second;
    out->head_frame = g_cdrom.pos_frame;
    out->read_cmd = g_cdrom.read_cmd;
    out->filter_file = g_cdrom.filter_file;
    out->filter_channel = g_cdrom.filter_channel;
    out->muted = g_cdrom.muted;
    out->read_delay = g_cdrom.read_delay;
    out->irq_due_in = cycles_until(g_cdrom.irq_due);
    out->pending_active = static_cast<int32_t>(g_cdrom.pending_active);
    out->pending_due_in = g_cdrom.pending_active != 0 ? cycles_until(g_cdrom.pending_due) : 0;
    out->pending_aux = static_cast<int32_t>(g_cdrom.pending_aux);
    out->speed = g_cdrom.speed;
    out->istat = static_cast<int32_t>(i_stat);
    out->delivered_lba = g_cdrom.delivered_lba;
    out->last_len = g_cdrom.last_len;
    out->last_frame = g_cdrom.last_frame;
    out->last_mode = g_cdrom.last_mode;
    out->last_kind = g_cdrom.last_kind;
    out->held = g_cdrom_counters.held;
    out->lost = g_cdrom_counters.lost;
    out->empty_fifo_reads = g_cdrom_counters.empty_fifo_reads;
    out->ring_overruns = g_cdrom_counters.ring_overruns;
    out->consumer_stalls = g_cdrom_counters.consumer_stalls;
    out->stall_cycles = g_cdrom_counters.stall_cycles;
    out->held_ready = g_cdrom.held_ready;
}

extern "C" int cdrom_debug_copy_last_sector(int offset, int max, uint8_t* dst, CdromLastSectorInfo* info) {
    if (info != nullptr) {
        info->fifo_not_empty = cd_fifo_not_empty() ? 1 : 0;
        info->fifo_position = g_cdrom.fifo.position;
        info->fifo_length = g_cdrom.fifo.length;
        info->delivered_lba = g_cdrom.delivered_lba;
        info->last_len = g_cdrom.last_len;
        info->last_frame = g_cdrom.last_frame;
        info->last_mode = g_cdrom.last_mode;
        info->last_kind = g_cdrom.last_kind;
    }
    if (dst == nullptr || g_cdrom.last_len <= 0 || offset < 0 || offset >= g_cdrom.last_len || max <= 0) return 0;
    const int n = max < g_cdrom.last_len - offset ? max : g_cdrom.last_len - offset;
    std::memcpy(dst, g_cdrom.last_sector_buffer + offset, static_cast<size_t>(n));
    return n;
}

static CdromTimingRecord* timing_slot(uint64_t id) {
    if (id == ~0ull || id >= s_timing_total || s_timing_total - id > CDROM_TIMING_CAPACITY) return nullptr;
    CdromTimingRecord* r = &s_timing[id & (CDROM_TIMING_CAPACITY - 1)];
    return r->sequence == id ? r : nullptr;
}

uint64_t cd_timing_open(int32_t lba, uint64_t due) {
    const uint64_t id = s_timing_total++;
    CdromTimingRecord& r = s_timing[id & (CDROM_TIMING_CAPACITY - 1)];
    std::memset(&r, 0, sizeof r);
    r.sequence = id;
    r.due = due;
    r.actual = cd_now();
    r.frame = static_cast<int32_t>(cd_host_frame());
    r.lba = lba;
    return id;
}

void cd_timing_flag(uint64_t id, uint8_t flags) {
    if (CdromTimingRecord* r = timing_slot(id)) r->flags |= flags;
}

void cd_timing_mark_armed(uint64_t id) {
    if (CdromTimingRecord* r = timing_slot(id)) {
        r->flags |= 0x10;
        r->armed = cd_now();
        s_timing_current = id;
    }
}

void cd_timing_mark_presented(void) {
    CdromTimingRecord* r = timing_slot(s_timing_current);
    if (r == nullptr || (r->flags & 0x20) != 0) return;
    r->flags |= 0x20;
    r->presented = cd_now();
    s_timing_current = ~0ull;
}

void cd_timing_note_delay(int which, int32_t cycles) {
    if (which < 0 || which > 4 || cycles < 0) return;
    s_window.cycles[which] += static_cast<uint64_t>(cycles);
    ++s_window.counts[which];
}

extern "C" uint64_t cdrom_timing_total(void) { return s_timing_total; }

extern "C" int cdrom_timing_record(uint64_t sequence, CdromTimingRecord* out) {
    const CdromTimingRecord* r = timing_slot(sequence);
    if (r == nullptr || out == nullptr) return 0;
    *out = *r;
    return 1;
}

extern "C" void cdrom_timing_reset(void) {
    s_window = TimingWindow{};
    s_window.start_sequence = s_timing_total;
    s_window.start_cycle = cd_now();
}

extern "C" int cdrom_timing_stats_json(char* buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    typedef unsigned long long ull;
    const uint64_t records = s_timing_total - s_window.start_sequence;
    const uint64_t dropped = records > CDROM_TIMING_CAPACITY ? records - CDROM_TIMING_CAPACITY : 0;
    uint64_t data = 0, exact = 0, early = 0, late = 0, late_sum = 0, late_max = 0, bins[5] = {0, 0, 0, 0, 0};
    uint64_t armed = 0, arm_sum = 0, arm_max = 0, exposed = 0, exp_sum = 0, exp_max = 0, over = 0;
    uint64_t pended = 0, lost = 0, refills = 0, earliest = ~0ull, latest = 0;
    for (uint64_t s = s_window.start_sequence + dropped; s < s_timing_total; ++s) {
        const CdromTimingRecord* r = timing_slot(s);
        if (r == nullptr || (r->flags & 1) == 0) continue;
        ++data;
        if (r->actual == r->due) {
            ++exact;
            ++bins[0];
        } else if (r->actual < r->due) {
            ++early;
        } else {
            const uint64_t l = r->actual - r->due;
            ++late;
            late_sum += l;
            if (l > late_max) late_max = l;
            ++bins[l <= 64 ? 1 : (l <= 1024 ? 2 : (l <= 5000 ? 3 : 4))];
        }
        if ((r->flags & 0x10) != 0) {
            const uint64_t d = r->armed - r->actual;
            ++armed;
            arm_sum += d;
            if (d > arm_max) arm_max = d;
        }
        if ((r->flags & 0x20) != 0) {
            const uint64_t d = r->presented - r->actual;
            ++exposed;
            exp_sum += d;
            if (d > exp_max) exp_max = d;
            if (d > CD_SECTOR_1X) ++over;
        }
        if ((r->flags & 4) != 0) ++pended;
        if ((r->flags & 8) != 0) ++lost;
        if ((r->flags & 2) != 0) ++refills;
        if (r->due < earliest) earliest = r->due;
        if (r->actual > latest) latest = r->actual;
    }
    const uint64_t span = data > 0 && latest > earliest ? latest - earliest : 0;
    uint64_t upper = 0;
    for (uint64_t c : s_window.cycles) upper += c;
    return std::snprintf(
        buf, static_cast<size_t>(size),
        "\"stream_starts\":%llu,\"records\":%llu,\"dropped\":%llu,\"data_sectors\":%llu,\"schedule_exact\":%llu,"
        "\"schedule_early\":%llu,\"schedule_late\":%llu,\"late_cycles_avg\":%llu,\"late_cycles_max\":%llu,"
        "\"late_bins\":[%llu,%llu,%llu,%llu,%llu],\"irq_armed\":%llu,\"arm_delay_avg\":%llu,\"arm_delay_max\":%llu,"
        "\"intc_exposed\":%llu,\"exposure_delay_avg\":%llu,\"exposure_delay_max\":%llu,"
        "\"exposure_over_1x_sector\":%llu,\"pended\":%llu,\"lost\":%llu,\"dma_refills\":%llu,"
        "\"data_span_cycles\":%llu,\"window_cycles\":%llu,\"read_start_count\":%llu,\"read_start_cycles\":%llu,"
        "\"pause_count\":%llu,\"pause_cycles\":%llu,\"seek_count\":%llu,\"seek_cycles\":%llu,\"motor_count\":%llu,"
        "\"motor_cycles\":%llu,\"stop_count\":%llu,\"stop_cycles\":%llu,\"latency_upper_cycles\":%llu",
        ull(s_window.stream_starts), ull(records), ull(dropped), ull(data), ull(exact), ull(early), ull(late),
        ull(late > 0 ? late_sum / late : 0), ull(late_max), ull(bins[0]), ull(bins[1]), ull(bins[2]), ull(bins[3]),
        ull(bins[4]), ull(armed), ull(armed > 0 ? arm_sum / armed : 0), ull(arm_max), ull(exposed),
        ull(exposed > 0 ? exp_sum / exposed : 0), ull(exp_max), ull(over), ull(pended), ull(lost), ull(refills),
        ull(span), ull(cd_now() - s_window.start_cycle), ull(s_window.counts[0]), ull(s_window.cycles[0]),
        ull(s_window.counts[1]), ull(s_window.cycles[1]), ull(s_window.counts[2]), ull(s_window.cycles[2]),
        ull(s_window.counts[3]), ull(s_window.cycles[3]), ull(s_window.counts[4]), ull(s_window.cycles[4]),
        ull(upper));
}

void cd_silent_read_open(void) {
    s_silent_mark = s_timing_total;
    s_silent_open = true;
    ++g_cdrom_counters.stream_starts;
    ++s_window.stream_starts;
}

void cd_silent_read_close(void) {
    if (!s_silent_open) return;
    s_silent_open = false;
    if (s_timing_total != s_silent_mark) {
        g_cdrom_counters.silent_run = 0;
        return;
    }
    ++g_cdrom_counters.silent_reads;
    if (++g_cdrom_counters.silent_run > g_cdrom_counters.silent_longest) {
        g_cdrom_counters.silent_longest = g_cdrom_counters.silent_run;
    }
}

extern "C" void cdrom_silent_read_stats(uint64_t* stream_starts, uint64_t* silent_reads, uint64_t* longest_run) {
    if (stream_starts != nullptr) *stream_starts = g_cdrom_counters.stream_starts;
    if (silent_reads != nullptr) *silent_reads = g_cdrom_counters.silent_reads;
    if (longest_run != nullptr) *longest_run = g_cdrom_counters.silent_longest;
}

extern "C" uint64_t cdrom_get_dataready_fires(void) { return g_cdrom_counters.dataready_fires; }

void cd_note_burst_sector(void) {
    const int32_t frame = static_cast<int32_t>(cd_host_frame());
    const int64_t ms = static_cast<int64_t>(psx_host_mono_ms());
    const bool route = g_cdrom.warm.active != 0;
    if (s_burst_total > 0) {
        CdromBurstRecord& newest = s_bursts[(s_burst_total - 1) % CDROM_BURST_CAPACITY];
        if (frame - newest.last_frame <= 30) {
            newest.last_frame = frame;
            newest.last_ms = ms;
            ++newest.sectors;
            return;
        }
    }
    CdromBurstRecord& b = s_bursts[s_burst_total++ % CDROM_BURST_CAPACITY];
    b.first_frame = frame;
    b.last_frame = frame;
    b.first_ms = ms;
    b.last_ms = ms;
    b.sectors = 1;
    b.rate = route ? cd_warm_route_speed() : g_cdrom.instant_rate;
    b.speed = route ? 0 : g_cdrom.speed;
}

bool cd_recent_burst_within(int frames) {
    if (s_burst_total == 0) return false;
    const CdromBurstRecord& newest = s_bursts[(s_burst_total - 1) % CDROM_BURST_CAPACITY];
    return static_cast<int64_t>(cd_host_frame()) - newest.last_frame <= frames;
}

extern "C" int cdrom_get_bursts(CdromBurstRecord* out, int max) {
    if (out == nullptr || max <= 0) return 0;
    const uint64_t available = s_burst_total < CDROM_BURST_CAPACITY ? s_burst_total : uint64_t{CDROM_BURST_CAPACITY};
    const int n = static_cast<uint64_t>(max) < available ? max : static_cast<int>(available);
    for (int i = 0; i < n; ++i) out[i] = s_bursts[(s_burst_total - 1 - static_cast<uint64_t>(i)) % CDROM_BURST_CAPACITY];
    return n;
}

extern "C" uint64_t cdrom_get_burst_total(void) { return s_burst_total; }

extern "C" int cdrom_get_setloc_lba(void) { return g_cdrom.setloc_lba; }
extern "C" int cdrom_get_stream_start_lba(void) { return g_cdrom.setloc_lba; }
extern "C" int cdrom_get_delivered_lba(void) { return g_cdrom.delivered_lba; }
extern "C" uint64_t cdrom_get_stream_generation(void) { return g_cdrom.stream_generation; }
extern "C" int cdrom_xa_stream_active(void) { return g_cdrom.xa_active != 0 ? 1 : 0; }
extern "C" int cdrom_fmv_stream_pending(void) {
    return g_cdrom.xa_active != 0 || (g_cdrom.reading != 0 && (g_cdrom.mode & 0x68) != 0) ? 1 : 0;
}

static std::string hex_bytes(const uint8_t* bytes, int count) {
    if (bytes == nullptr || count <= 0) return "-";
    std::string s;
    char b[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        if (i > 0) s += ",";
        s += b;
    }
    return s;
}

void cd_bisect_cmd_log(const char* label, uint8_t cmd, const uint8_t* params, int count) {
    if (cd_bisect_active() == 0) return;
    const int n = count < 0 ? 0 : (count > 16 ? 16 : count);
    const std::string p = hex_bytes(params, n);
    const std::string r = hex_bytes(g_cdrom.resp_buf, g_cdrom.resp_len > 16 ? 16 : g_cdrom.resp_len);
    const int tracks = cmd == CD_CMD_GETTN ? g_cdrom.resp_buf[2] : 0;
    int td_lba = -1;
    if (cmd == CD_CMD_GETTD && n > 0) {
        const int track = cd_unbcd(params[0]);
        td_lba = static_cast<int>(params[0] == 0xAA || track == 0 ? iso_cdda_sector_count(g_cdrom.disc)
                                                                  : iso_cdda_track_start_lba(g_cdrom.disc, track));
    }
    std::fprintf(stderr,
                 "psxzorv: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s "
                 "irq_f=%02x mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d "
                 "rMSF=%02d:%02d:%02d tracks=%d td_lba=%d resim=%d\n",
                 label, cd_sim_tick(), static_cast<unsigned long long>(cd_now()), interrupts_get_cycles_since_vblank(),
                 cmd, n, p.c_str(), g_cdrom.status, g_cdrom.resp_len, r.c_str(), g_cdrom.irq_flags, g_cdrom.mode,
                 static_cast<int>(g_cdrom.reading), static_cast<int>(g_cdrom.pending_active),
                 g_cdrom.pending_active != 0 ? cycles_until(g_cdrom.pending_due) : 0,
                 g_cdrom.pending_active != 0 ? g_cdrom.pending_cmd : 0, g_cdrom.setloc_minute, g_cdrom.setloc_second,
                 g_cdrom.setloc_frame, g_cdrom.setloc_lba, g_cdrom.pos_minute, g_cdrom.pos_second, g_cdrom.pos_frame,
                 tracks, td_lba, cd_resimulating());
    std::fflush(stderr);
}
