// Serial-port diagnostics: the rings and counters the port fills, and their readers.
#include "devices/sio/sio_diag.h"

#include <cstring>

#include "devices/sio/sio_internal.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"

SioCounters g_sio_counters;
SioCardDiagHooks g_sio_card_diag;

namespace {

// Preallocated; records are overwritten in place, so a reset only rewinds the indices.
SioTraceRecord s_trace[SIO_TRACE_CAPACITY];
SioIrqRecord s_irq[SIO_IRQ_CAPACITY];
SioCardTxnRecord s_txns[SIO_TXN_CAPACITY];
SioCardHandoffRecord s_handoff[SIO_HANDOFF_CAPACITY];

uint32_t s_trace_index = 0;
uint32_t s_irq_index = 0;
uint32_t s_txn_index = 0;
uint32_t s_txn_total = 0;
uint32_t s_txn_opened = 0;
uint32_t s_handoff_index = 0;
uint32_t s_handoff_total = 0;
int s_handoff_armed = 0;
int s_txn_open = 0;
int s_txn_close_reason = 0;  // a close waiting for the current byte
SioCardTxnRecord s_live;

void handoff(uint8_t kind, uint8_t byte) {
    SioCardHandoffRecord& r = s_handoff[s_handoff_index];
    r.kind = kind;
    r.byte = byte;
    r.imask = uint16_t(i_mask & 0x7FF);
    r.store_pc = g_debug_last_store_pc;
    r.function = g_debug_current_func_addr;
    r.ctrl = g_sio.ctrl;
    r.stat = g_sio.stat;
    r.card_state = uint32_t(g_sio.card.state);
    r.cycle = psx_get_cycle_count();
    s_handoff_index = (s_handoff_index + 1) % SIO_HANDOFF_CAPACITY;
    ++s_handoff_total;
}

}  // namespace

void sio_set_card_diag_hooks(const SioCardDiagHooks* hooks) {
    g_sio_card_diag = hooks ? *hooks : SioCardDiagHooks{};
}

void sio_diag_reset(void) {
    std::memset(&g_sio_counters, 0, sizeof g_sio_counters);
    s_trace_index = s_irq_index = s_txn_index = s_txn_total = s_txn_opened = 0;
    s_handoff_index = s_handoff_total = 0;
    s_handoff_armed = 0;
    s_txn_open = 0;
    s_txn_close_reason = 0;
    std::memset(&s_live, 0, sizeof s_live);
}

void sio_diag_byte(uint8_t tx, uint8_t rx, uint8_t card_before, uint8_t device_before, int aborted) {
    SioTraceRecord& r = s_trace[s_trace_index];
    r.seq = g_sio.seq;
    r.tx = tx;
    r.rx = rx;
    r.card_state_before = card_before;
    r.card_state_after = uint8_t(g_sio.card.state);
    r.device_before = device_before;
    r.device_after = uint8_t(g_sio.device);
    r.ctrl = g_sio.ctrl;
    r.function = g_debug_current_func_addr;
    r.aborted_card = uint8_t(aborted);
    r.legacy_count = uint8_t(g_sio.legacy_count > 255 ? 255 : (g_sio.legacy_count < 0 ? 0 : g_sio.legacy_count));
    r.in_exception = psx_get_in_exception() ? 1 : 0;
    r.title_byte = 0;  // no title-specific address is known for this title
    r.sr = memory_get_sr();
    r.slot1_state = uint8_t(g_sio.slot_card[0].state);
    r.slot2_state = uint8_t(g_sio.slot_card[1].state);
    s_trace_index = (s_trace_index + 1) % SIO_TRACE_CAPACITY;
    if (s_txn_open && (g_sio.device == SIO_DEVICE_CARD || s_txn_close_reason != 0)) {
        if (s_live.bytes < 256) {
            s_live.sent[s_live.bytes] = tx;
            s_live.returned[s_live.bytes] = rx;
        }
        ++s_live.bytes;
        s_live.seq_last = g_sio.seq;
    }
    if (s_txn_close_reason != 0) {
        const int reason = s_txn_close_reason;
        s_txn_close_reason = 0;
        sio_diag_txn_close(reason);
    }
}

void sio_diag_irq(uint32_t istat_before, uint32_t istat_after) {
    SioIrqRecord& r = s_irq[s_irq_index];
    r.irq_count_before = g_sio.irq_count - 1;
    r.seq = g_sio.ack_seq - 1;  // the acknowledged byte's place in the trace
    r.istat_before = istat_before;
    r.istat_after = istat_after;
    r.card_state = g_sio.ack_card_state;
    r.device = uint32_t(g_sio.device);
    r.ctrl = g_sio.ctrl;
    r.function = g_debug_current_func_addr;
    r.title_byte = 0;
    r.ack_kind = g_sio.ack_kind;
    r.ack_port = g_sio.ack_port;
    r.ack_delay = g_sio.ack_delay;
    s_irq_index = (s_irq_index + 1) % SIO_IRQ_CAPACITY;
}

void sio_diag_tx_write(uint8_t tx) {
    if (tx == 0x81 && (g_sio.ctrl & SIO_CTRL_SELECT)) s_handoff_armed = 1;
    if (s_handoff_armed && (tx == 0x81 || tx == 0x52 || tx == 0x53 || tx == 0x57)) handoff(4, tx);
}

void sio_diag_txn_open(int port) {
    if (s_txn_open) return;
    std::memset(&s_live, 0, sizeof s_live);
    s_live.number = s_txn_opened++;
    s_live.seq_open = g_sio.seq;  // the opening byte's place in the trace
    s_live.function_open = g_debug_current_func_addr;
    s_live.port = uint8_t(port);
    s_live.sector = 0xFFFF;
    s_txn_open = 1;
}

void sio_diag_txn_note_command(uint8_t command) {
    if (s_txn_open && s_live.command == 0) s_live.command = command;
}

void sio_diag_txn_note_sector(uint16_t sector) {
    if (s_txn_open) s_live.sector = sector;
}

void sio_diag_txn_note_probe_ack(void) {
    if (s_txn_open) ++s_live.probe_acks;
}

int sio_diag_txn_is_open(void) { return s_txn_open && s_txn_close_reason == 0; }

void sio_diag_txn_close_after_byte(int reason) {
    if (s_txn_open) s_txn_close_reason = reason;
}

void sio_diag_txn_close(int reason) {
    if (!s_txn_open) return;
    s_txn_close_reason = 0;
    s_live.function_close = g_debug_current_func_addr;
    s_live.close_state = uint8_t(g_sio.card.state);
    s_live.close_reason = uint8_t(reason);
    // A read that stopped at its third byte: the driver gave up, so watch the hand-off from now on.
    if (reason == SIO_TXN_OTHER_END && s_live.bytes <= 3 && s_live.sent[0] == 0x81 && s_live.sent[1] == 0x52) {
        s_handoff_armed = 1;
        handoff(1, 0x52);
    }
    s_txns[s_txn_index] = s_live;
    s_txn_index = (s_txn_index + 1) % SIO_TXN_CAPACITY;
    ++s_txn_total;
    s_txn_open = 0;
}

void sio_diag_card_abort(void) {
    ++g_sio_counters.mc_aborts;
    g_sio_counters.mc_abort_state = uint32_t(g_sio.card.state);
    g_sio_counters.mc_abort_ctrl = g_sio.ctrl;
}

void sio_diag_card_ack_irq(void) {
    if (s_handoff_armed) handoff(5, 0);
}

extern "C" void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask) {
    if (!s_handoff_armed) return;
    const bool was = old_mask & (1u << PSX_IRQ_SIO0);
    const bool now = new_mask & (1u << PSX_IRQ_SIO0);
    if (now && !was) handoff(2, 0);
    if (was && !now) handoff(3, 0);
}

extern "C" uint32_t sio_get_trace(const SioTraceRecord** ring, uint32_t* write_index) {
    if (ring != nullptr) *ring = s_trace;
    if (write_index != nullptr) *write_index = s_trace_index;
    return g_sio.seq;
}

extern "C" uint32_t sio_get_irq_ring(const SioIrqRecord** ring, uint32_t* write_index) {
    if (ring != nullptr) *ring = s_irq;
    if (write_index != nullptr) *write_index = s_irq_index;
    return g_sio.irq_count;
}

extern "C" const SioCardHandoffRecord* sio_get_card_handoff(uint32_t* write_index, uint32_t* total) {
    if (write_index != nullptr) *write_index = s_handoff_index;
    if (total != nullptr) *total = s_handoff_total;
    return s_handoff;
}
extern "C" uint32_t sio_card_handoff_cap(void) { return SIO_HANDOFF_CAPACITY; }
extern "C" int sio_card_handoff_armed(void) { return s_handoff_armed; }

extern "C" uint32_t sio_get_card_txns(const SioCardTxnRecord** log, uint32_t* write_index, int* open) {
    if (log != nullptr) *log = s_txns;
    if (write_index != nullptr) *write_index = s_txn_index;
    if (open != nullptr) *open = s_txn_open;
    return s_txn_total;
}
extern "C" const SioCardTxnRecord* sio_get_card_txn_live(void) { return s_txn_open ? &s_live : nullptr; }

extern "C" void sio_get_card_arm_audit(int32_t out[21]) {
    const SioCounters& c = g_sio_counters;
    for (int d = 0; d < 3; ++d) {
        int32_t* o = out + d * 7;
        o[0] = c.audit_count[d];
        o[1] = c.audit_scheduled[d];
        o[2] = c.audit_no_ack[d];
        o[3] = c.audit_irq_off[d];
        o[4] = c.audit_ctrl[d];
        o[5] = c.audit_stat_before[d];
        o[6] = c.audit_stat_after[d];
    }
}

extern "C" uint32_t sio_get_mc_probe_count(void) { return g_sio_counters.mc_probes; }
extern "C" uint32_t sio_get_mc_ack_count(void) { return g_sio_counters.mc_probe_acks; }
extern "C" uint32_t sio_get_mc_cmd_count(void) { return g_sio_counters.mc_commands; }
extern "C" uint32_t sio_get_mc_read_count(void) { return g_sio_counters.mc_reads; }
extern "C" uint32_t sio_get_mc_read_done(void) { return g_sio_counters.mc_reads_done; }
extern "C" uint32_t sio_get_mc_last_caller(void) { return g_sio_counters.mc_last_caller; }
extern "C" uint32_t sio_get_mc_abort_count(void) { return g_sio_counters.mc_aborts; }
extern "C" uint32_t sio_get_mc_abort_state(void) { return g_sio_counters.mc_abort_state; }
extern "C" uint32_t sio_get_mc_abort_ctrl(void) { return g_sio_counters.mc_abort_ctrl; }
extern "C" uint32_t sio_get_mc_max_state(void) { return g_sio_counters.mc_max_state; }
extern "C" uint32_t sio_get_tx_writes(void) { return g_sio_counters.tx_writes; }
extern "C" uint32_t sio_get_tx_gated(void) { return g_sio_counters.tx_gated; }
extern "C" uint32_t sio_get_last_ctrl_on_tx(void) { return g_sio_counters.last_ctrl_on_tx; }
extern "C" uint64_t sio_get_advance_called(void) { return g_sio_counters.advance_called; }
extern "C" uint64_t sio_get_advance_with_work(void) { return g_sio_counters.advance_with_work; }
extern "C" uint32_t sio_get_card_arm_countdown_after(void) { return 0; }

extern "C" void sio_get_freeze_diag(int32_t* legacy_armed, int32_t* legacy_count, uint32_t* stat, uint32_t* ctrl,
                                    int32_t* card_busy) {
    if (legacy_armed != nullptr) *legacy_armed = g_sio.legacy_armed;
    if (legacy_count != nullptr) *legacy_count = g_sio.legacy_count;
    if (stat != nullptr) *stat = g_sio.stat;
    if (ctrl != nullptr) *ctrl = g_sio.ctrl;
    if (card_busy != nullptr) *card_busy = sio_card_protocol_active();
}

extern "C" void sio_get_burst_stats(void* out, uint32_t size) {
    if (out != nullptr) std::memset(out, 0, size);
}

extern "C" void sio_get_pace_state(int64_t out[16]) {
    const SioCounters& c = g_sio_counters;
    const int64_t values[16] = {1, 64, g_sio.shift_active, g_sio.shift_left, g_sio.queue_pending, g_sio.ack_pending,
                                g_sio.ack_left, g_sio.select_kind, g_sio.select_bytes, c.queued, c.dropped, 0,
                                c.promoted, c.promoted_card, c.pad_address_in_card_read, 0};
    std::memcpy(out, values, sizeof values);
}

extern "C" int sio_source_fsm_live(int* transfer, int* card) {
    const bool in_flight = g_sio.select_kind == 2 || g_sio.shift_active || g_sio.queue_pending || g_sio.ack_pending ||
                           g_sio.pulse_running || g_sio.pulse_flag || g_sio.queue_irq;
    const int t = g_sio_models.pad_ack_model != 0 && in_flight ? 1 : 0;
    const int c = g_sio_models.card_model && (g_sio.select_kind == 1 || sio_card_protocol_active()) ? 1 : 0;
    if (transfer != nullptr) *transfer = t;
    if (card != nullptr) *card = c;
    return (t || c) ? 1 : 0;
}
