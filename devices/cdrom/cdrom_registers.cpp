// CD-ROM drive: the four controller ports, the interrupt flag and enable registers, and the
// scheduler's next-event and advance entry points.
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_drive.h"

#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/vsync_query.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/trace/event_ring.h"

CdromDriveState g_cdrom;

uint64_t cd_now(void) { return clock_inline::cycle_count(); }

static void count_empty_fifo_read(void) {
    if ((g_cdrom.request & 0x80) != 0 && !cd_fifo_not_empty() && g_cdrom.ring_read != g_cdrom.ring_write) {
        ++g_cdrom_counters.empty_fifo_reads;
    }
}

void cd_resp_push(uint8_t byte) {
    if (g_cdrom.resp_len <= 15) g_cdrom.resp_buf[g_cdrom.resp_len++] = byte;
}

void cd_resp_set(const uint8_t* bytes, int count) {
    g_cdrom.resp_pos = 0;
    g_cdrom.resp_len = 0;
    for (int i = 0; i < count; ++i) cd_resp_push(bytes[i]);
}

void load_data_fifo(int force) {
    if ((g_cdrom.request & 0x80) == 0 || cd_fifo_not_empty()) return;
    CdromSectorSlot& slot = g_cdrom.ring[g_cdrom.ring_read & 7];
    if (slot.length <= 0 || (!force && slot.consumed >= slot.length)) return;
    std::memcpy(g_cdrom.fifo.data, slot.data, CD_SECTOR_BYTES);
    g_cdrom.fifo.length = slot.length;
    g_cdrom.fifo.position = 0;
    slot.consumed = slot.length;
}

void set_irq(uint8_t kind) {
    g_cdrom.irq_flags = kind;
    ++g_cdrom.irq_serial;
    g_cdrom.irq_presented = 0;
    // The reference clock presents every interrupt at once and reopens its acknowledgement gate.
    const bool clock = (g_cdrom.source.flags & CD_SRC_CLOCK) != 0;
    g_cdrom.irq_due = kind == 1 || clock ? cd_now() : cd_now() + CD_IRQ_DELAY;
    if (clock) g_cdrom.source.clock.ack_gate = 0;
    trace_cdrom('I', kind, 0, 0);
    event_ring_record_aux(10, 19, kind);
}

// True while a due interrupt waits for the guest to leave its exception handler (one frame at most).
static bool held_for_handler(uint64_t now) {
    return g_cdrom.irq_flags != 0 && g_cdrom.irq_presented == 0 && g_cdrom.exception_probe != nullptr &&
           now < g_cdrom.irq_due + CD_FRAME_BUDGET && g_cdrom.exception_probe() != 0;
}

void present_cdrom_irq(void) {
    const uint64_t now = cd_now();
    if (now < g_cdrom.irq_due) return;
    if (held_for_handler(now)) return;
    if ((g_cdrom.irq_enable & 7 & g_cdrom.irq_flags) == 0 || g_cdrom.irq_presented != 0) return;
    psx_irq_raise(PSX_IRQ_CDROM, g_cdrom.irq_flags);
    g_cdrom.irq_presented = 1;
    g_cdrom.presented_serial = g_cdrom.irq_serial;
    event_ring_record(3, 2);
    trace_cdrom('F', g_cdrom.irq_flags, 0, 0);
    if ((g_cdrom.irq_flags & 7) == 1) cd_timing_mark_presented();
}

void fire_cdrom_irq(void) {
    if (g_cdrom.irq_flags != 0 && (g_cdrom.irq_enable & g_cdrom.irq_flags & 7) == 0) trace_cdrom('f', g_cdrom.irq_flags, 0, 0);
    present_cdrom_irq();
}

// Moves the queued command's parameters into the FIFO and runs it.
void cd_run_queued_command(void) {
    const int count = g_cdrom.queued_count < 0 ? 0 : (g_cdrom.queued_count > 16 ? 16 : g_cdrom.queued_count);
    std::memcpy(g_cdrom.param_buf, g_cdrom.queued_params, 16);
    g_cdrom.param_count = count;
    const uint8_t cmd = g_cdrom.queued_cmd;
    g_cdrom.queued_cmd = 0;
    g_cdrom.queued_count = 0;
    std::memset(g_cdrom.queued_params, 0, 16);
    g_cdrom.busy = 0;
    exec_command(cmd);
}

// The status register's answer; *empty_read: whether its load counts a read of an empty data
// FIFO with sectors waiting.
static uint8_t status_answer(bool* empty_read) {
    *empty_read = false;
    uint8_t v = g_cdrom.index & 3;
    const bool reference_fifo = (g_cdrom.source.flags & CD_SRC_DMA) != 0;
    if (g_cdrom.param_count < 16) {
        v |= 0x10;
        if (g_cdrom.param_count == 0) v |= 0x08;
    }
    if (g_cdrom.resp_pos < g_cdrom.resp_len) v |= 0x20;
    if (reference_fifo) {
        if (source_dma_remaining() > 0) v |= 0x40;
    } else if ((g_cdrom.request & 0x80) != 0) {
        if (cd_fifo_not_empty()) {
            v |= 0x40;
        } else if (g_cdrom.ring_read != g_cdrom.ring_write) {
            *empty_read = true;
        }
    }
    if (g_cdrom.busy != 0) v |= 0x80;
    return v;
}

static uint8_t status_register(void) {
    bool empty_read;
    const uint8_t v = status_answer(&empty_read);
    if (empty_read) ++g_cdrom_counters.empty_fifo_reads;
    return v;
}

static uint8_t read_response(void) {
    if (g_cdrom.resp_pos < g_cdrom.resp_len) return g_cdrom.resp_buf[g_cdrom.resp_pos++];
    return 0;
}

static uint8_t read_data(void) {
    if ((g_cdrom.source.flags & CD_SRC_DMA) != 0) return source_dma_read_byte();
    if ((g_cdrom.request & 0x80) != 0 && cd_fifo_not_empty()) return g_cdrom.fifo.data[g_cdrom.fifo.position++];
    count_empty_fifo_read();
    return 0;
}

extern "C" uint32_t cdrom_read(uint32_t address) {
    process_source_lid_notice();
    const int index = g_cdrom.index & 3;
    // Guests poll the status register and the interrupt flags: those two first.
    if (address == 0x1F801800u) return trace_cdrom_read(address, status_register());
    if (address == 0x1F801803u) {
        return trace_cdrom_read(address, (index & 1) == 0 ? g_cdrom.irq_enable : static_cast<uint8_t>(g_cdrom.irq_flags | 0xE0));
    }
    uint8_t v = 0;
    switch (address) {
    case 0x1F801801u: v = index < 2 ? read_response() : g_cdrom.pending_volume[index == 2 ? 0 : 1]; break;
    case 0x1F801802u: v = index < 2 ? read_data() : g_cdrom.pending_volume[index == 2 ? 2 : 3]; break;
    default: return 0;
    }
    return trace_cdrom_read(address, v);
}

// Between the drive's events its registers answer the same, but where a load takes a response or
// data byte or hands over a lid notice, or the reference model's data FIFO answers. Every load
// writes a record of the drive's trace, which the loads skipped write as made, with their cycles.
extern "C" uint32_t cdrom_poll_steady(uint32_t address, uint32_t answer, uint32_t cycles_apart) {
    if (g_cdrom.source.lid_notice_pending != 0 || (g_cdrom.source.flags & CD_SRC_DMA) != 0) return 0;
    const int index = g_cdrom.index & 3;
    uint8_t now;
    bool empty_read;
    switch (address) {
    case 0x1F801800u: now = status_answer(&empty_read); break;
    case 0x1F801801u:
        if (index < 2 && g_cdrom.resp_pos < g_cdrom.resp_len) return 0;
        now = index < 2 ? 0 : g_cdrom.pending_volume[index == 2 ? 0 : 1];
        break;
    case 0x1F801802u:
        if (index < 2) return 0;
        now = g_cdrom.pending_volume[index == 2 ? 2 : 3];
        break;
    case 0x1F801803u:
        now = (index & 1) == 0 ? g_cdrom.irq_enable : static_cast<uint8_t>(g_cdrom.irq_flags | 0xE0);
        break;
    default: return 0;
    }
    if (now != answer || !trace_cdrom_read_repeats(address, now, cycles_apart)) return 0;
    return 0xFFFFFFFFu;
}

extern "C" void cdrom_polls_skipped(uint32_t address, uint64_t loads, uint32_t cycles_apart) {
    bool empty_read = false;
    if (address == 0x1F801800u) status_answer(&empty_read);
    if (empty_read) g_cdrom_counters.empty_fifo_reads += loads;
    trace_cdrom_repeat_read(loads, cycles_apart);
}

static void write_command(uint8_t value) {
    if ((g_cdrom.source.flags & CD_SRC_CLOCK) != 0) {
        source_clock_queue_command(value);
        return;
    }
    if (g_cdrom.irq_flags == 0) {
        exec_command(value);
        return;
    }
    g_cdrom.queued_cmd = value;
    g_cdrom.queued_count = g_cdrom.param_count > 16 ? 16 : g_cdrom.param_count;
    std::memcpy(g_cdrom.queued_params, g_cdrom.param_buf, 16);
    g_cdrom.busy = 1;
    g_cdrom.param_count = 0;
    trace_cdrom('Q', value, g_cdrom.queued_count, 0);
    record_command_history('Q', value, g_cdrom.queued_params, g_cdrom.queued_count);
    cd_bisect_cmd_log("QUEUE", value, g_cdrom.queued_params, g_cdrom.queued_count);
}

static void write_request(uint8_t value) {
    g_cdrom.request = value;
    if ((g_cdrom.source.flags & CD_SRC_DMA) != 0) {
        source_dma_request(value);
        return;
    }
    if ((value & 0x80) != 0) {
        load_data_fifo(1);
    } else {
        g_cdrom.fifo.length = 0;
        g_cdrom.fifo.position = 0;
    }
}

static void acknowledge(uint8_t v) {
    const uint8_t old = g_cdrom.irq_flags;
    g_cdrom.irq_flags = static_cast<uint8_t>(g_cdrom.irq_flags & ~(v & 0x1F));
    const bool clock = (g_cdrom.source.flags & CD_SRC_CLOCK) != 0;
    if ((old & 0x1F) != 0 && (g_cdrom.irq_flags & 0x1F) == 0) {
        g_cdrom.irq_presented = 0;
        if (clock) source_clock_acknowledged();
        present_lid_open_irq_if_ready();
    }
    if ((v & 0x40) != 0) g_cdrom.param_count = 0;
    if (g_cdrom.held_ready != 0 && g_cdrom.held_due == 0) g_cdrom.held_due = cd_now() + CD_HELD_RELEASE;
    process_pending();
    if (clock) source_clock_release();
    else if (g_cdrom.busy != 0 && g_cdrom.irq_flags == 0) cd_run_queued_command();
}

extern "C" void cdrom_write(uint32_t address, uint32_t value) {
    process_source_lid_notice();
    const uint8_t v = static_cast<uint8_t>(value);
    const int index = g_cdrom.index & 3;
    switch (address) {
    case 0x1F801800u: g_cdrom.index = v & 3; break;
    case 0x1F801801u:
        if (index == 0) write_command(v);
        else if (index == 3) g_cdrom.pending_volume[3] = v;
        break;
    case 0x1F801802u:
        if (index == 0) {
            if ((g_cdrom.source.flags & CD_SRC_CLOCK) != 0) source_clock_parameter_write();
            if (g_cdrom.param_count <= 15) g_cdrom.param_buf[g_cdrom.param_count++] = v;
        } else if (index == 1) {
            g_cdrom.irq_enable = v & 0x1F;
        } else {
            g_cdrom.pending_volume[index == 2 ? 0 : 2] = v;
        }
        break;
    case 0x1F801803u:
        if (index == 0) write_request(v);
        else if (index == 1) acknowledge(v);
        else if (index == 2) g_cdrom.pending_volume[1] = v;
        else if ((v & 0x20) != 0) std::memcpy(g_cdrom.applied_volume, g_cdrom.pending_volume, 4);
        break;
    default: return;
    }
    trace_cdrom('W', static_cast<int32_t>(address), v, 0);
}

static inline uint32_t clamp_gap(uint64_t due, uint64_t now) {
    if (due <= now) return 0;
    const uint64_t d = due - now;
    return d > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(d);
}

static inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// True while the read countdown stands still for a warm route's slow consumer.
static bool warm_route_waits(void) {
    if (g_cdrom.warm.active == 0) return false;
    return g_cdrom.held_ready != 0 || (g_cdrom.irq_flags != 0 && dma_cdrom_transfer_active() == 0);
}

extern "C" uint32_t cdrom_cycles_to_irq(uint32_t mask) {
    if ((mask & (1u << PSX_IRQ_CDROM)) == 0) return 0xFFFFFFFFu;
    const uint64_t now = cd_now();
    uint32_t m = 0xFFFFFFFFu;
    // Once presented, a pending interrupt needs no service until the guest acknowledges it. One held
    // for the exception handler is next due when the wait runs out; the machine core services the
    // devices again when the handler returns.
    if ((g_cdrom.irq_enable & g_cdrom.irq_flags & 7) != 0 && g_cdrom.irq_presented == 0) {
        if (now >= g_cdrom.irq_due && held_for_handler(now)) {
            m = min_u32(m, clamp_gap(g_cdrom.irq_due + CD_FRAME_BUDGET, now));
        } else {
            m = g_cdrom.irq_due != 0 ? min_u32(m, clamp_gap(g_cdrom.irq_due, now)) : 0;
        }
    }
    const bool clock = (g_cdrom.source.flags & CD_SRC_CLOCK) != 0;
    if (g_cdrom.pending_active != 0) {
        // Under the reference clock a second response also waits for the acknowledgement gate.
        const uint64_t due = clock && g_cdrom.source.clock.ack_gate > g_cdrom.pending_due ? g_cdrom.source.clock.ack_gate
                                                                                           : g_cdrom.pending_due;
        if (due > now) m = min_u32(m, clamp_gap(due, now));
        else if (g_cdrom.irq_flags == 0) m = 0;
    }
    if (clock) {
        m = min_u32(m, source_clock_cycles_to_event(now));
        if ((g_cdrom.source.flags & CD_SRC_CDDA) != 0) m = min_u32(m, source_cdda_cycles_to_event(now));
    }
    // The compatibility lids' spin-up after a close, and an armed lid interrupt under the clock.
    if (g_cdrom.lid_open == 0 && g_cdrom.lid_timer != 0) m = min_u32(m, clamp_gap(g_cdrom.lid_timer, now));
    if (clock && g_cdrom.lid_irq_pending != 0 && g_cdrom.irq_flags == 0) {
        m = min_u32(m, clamp_gap(g_cdrom.source.clock.ack_gate, now));
    }
    if (g_cdrom.held_due != 0) m = min_u32(m, clamp_gap(g_cdrom.held_due, now));
    if (g_cdrom.reading != 0 && !warm_route_waits() && g_cdrom.read_delay > 0) {
        m = min_u32(m, static_cast<uint32_t>(g_cdrom.read_delay));
    }
    return m;
}

// True when no step of the advance has anything to do: no tray change, interrupt, command, held
// sector, read, CD audio or end of it, nor a queued reference CD-audio report.
static bool drive_idle(void) {
    return (g_cdrom.lid_irq_pending | g_cdrom.lid_open | g_cdrom.irq_flags | g_cdrom.pending_active | g_cdrom.busy |
            g_cdrom.reading | g_cdrom.cdda_playing | g_cdrom.cdda_ended | g_cdrom.data_end_pending) == 0 &&
           g_cdrom.held_due == 0 && g_cdrom.source.clock.reset_due == 0 && g_cdrom.source.lid_notice_pending == 0 &&
           g_cdrom.lid_timer == 0 && g_cdrom.source.cdda.report_length == 0;
}

extern "C" void cdrom_advance(uint32_t elapsed) {
    if (drive_idle()) return;
    const bool clock = (g_cdrom.source.flags & CD_SRC_CLOCK) != 0;
    source_drive_head_update();
    if (clock) source_clock_reset_step();
    process_lid_state();
    present_cdrom_irq();
    if ((g_cdrom.source.flags & CD_SRC_CDDA) != 0) source_cdda_present();
    process_pending();
    if (!clock && g_cdrom.busy != 0 && g_cdrom.irq_flags == 0) cd_run_queued_command();
    cd_release_held_sector();
    cd_read_countdown(elapsed);
    cd_cdda_step(elapsed);
    deliver_cdda_data_end();
    if (g_cdrom.data_end_pending != 0 && g_cdrom.irq_flags == 0) {
        g_cdrom.data_end_pending = 0;
        cd_resp_set(&g_cdrom.status, 1);
        set_irq(4);
        fire_cdrom_irq();
    }
    process_lid_state();
    present_cdrom_irq();
    if (clock) source_clock_release();
}

extern "C" void cdrom_tick(void) { cdrom_advance(33868); }

extern "C" void cdrom_set_exception_probe(int (*probe)(void)) { g_cdrom.exception_probe = probe; }

extern "C" void cdrom_register_runtime_hooks(void) {
    static const PsxCdromHooks hooks = {cdrom_read,          cdrom_write,        cdrom_cycles_to_irq, cdrom_advance,
                                        cdrom_load_in_progress, cdrom_poll_steady, cdrom_polls_skipped};
    psx_devices_register_cdrom(&hooks);
    cdrom_register_dma_port();
    psx_vsync_query_hle_set_load_query(cdrom_load_in_progress);
}
