// Serial port 0: registers, the paced byte exchange, ACK timing and interrupt 7.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/sio/memcard.h"
#include "devices/sio/sio_diag.h"
#include "devices/sio/sio_internal.h"
#include "runtime/device_service.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/trace/event_ring.h"

SioPort g_sio;
SioModels g_sio_models;
extern "C" {
int32_t g_sio_timing_active = 0;
}

namespace {

constexpr int32_t kByteCycles = 1088;
constexpr int32_t kAckCycles = 170;
constexpr int32_t kPulseCycles = 32;
constexpr int32_t kImmediateAckCycles = 1258;
constexpr uint16_t kStatIdle = 0x0005;
// Execution event ring kinds of the port.
constexpr uint16_t kEventImmediateAck = 9;
constexpr uint16_t kEventAckIrq = 10;

[[noreturn]] void refuse_switch(const char* format, const char* value) {
    std::fprintf(stderr, format, value);
    std::abort();
}

void read_models(void) {
    std::memset(&g_sio_models, 0, sizeof g_sio_models);
    if (const char* v = env_switch_value("PSX_INPUT_ROUTE_PAD_COMMAND_MODEL")) {
        if (std::strcmp(v, "pin-f") != 0) refuse_switch("Unsupported pad command model: %s\n", v);
        g_sio_models.pad_command_pinf = 1;
    }
    if (const char* v = env_switch_value("PSX_INPUT_ROUTE_MODE_MODEL")) {
        if (std::strcmp(v, "nymashock-1.29.0") == 0) g_sio_models.mode_model = SIO_MODE_MODEL_NYMASHOCK_129;
        if (std::strcmp(v, "octoshock-2.4.2") == 0) g_sio_models.mode_model = SIO_MODE_MODEL_OCTOSHOCK;
    }
    if (const char* v = env_switch_value("PSX_INPUT_ROUTE_CARD_MODEL")) {
        if (std::strcmp(v, "nymashock-1.29.0") != 0 && std::strcmp(v, "nymashock-1.32.1") != 0 &&
            std::strcmp(v, "nymashock-2.8") != 0) {
            refuse_switch("Unsupported input route card model: %s\n", v);
        }
        g_sio_models.card_model = 1;
    }
    if (const char* v = env_switch_value("PSX_INPUT_ROUTE_PAD_ACK_MODEL")) {
        if (std::strcmp(v, "octoshock-2.2.2-digital") == 0) {
            g_sio_models.pad_ack_model = SIO_PAD_ACK_MODEL_DIGITAL;
        } else if (std::strcmp(v, "nymashock-1.29.0-dualshock") == 0 || std::strcmp(v, "nymashock-1.32.1-dualshock") == 0) {
            g_sio_models.pad_ack_model = SIO_PAD_ACK_MODEL_DUALSHOCK;
        } else if (std::strcmp(v, "nymashock-2.8-gamepad") == 0) {
            g_sio_models.pad_ack_model = SIO_PAD_ACK_MODEL_DUALSHOCK;
            g_sio_models.pad_ack_gamepad = 1;
        } else {
            refuse_switch("Unsupported input route pad ACK model: %s\n", v);
        }
    }
    g_sio_models.sync_rx = env_switch_starts("PSX_SIO_PAD_SYNC_RX", '1') ? 1 : 0;
    if (g_sio_models.pad_ack_model != 0 && g_sio_models.sync_rx != 0) {
        std::fputs("Source pad ACK timing requires cycle-paced RX\n", stderr);
        std::abort();
    }
}

bool timed_work(void) {
    return g_sio.shift_active || g_sio.queue_pending || g_sio.ack_pending || g_sio.pulse_running;
}

void raise_ack_irq(void) {
    g_sio.stat |= SIO_STAT_IRQ;
    const uint32_t before = i_stat;
    psx_irq_raise(PSX_IRQ_SIO0, 0);
    ++g_sio.irq_count;
    ++g_sio_counters.paced_irqs;
    sio_diag_irq(before, i_stat);
    event_ring_record_aux(kEventAckIrq, g_sio.ack_kind, g_sio.ack_seq);
    if (g_sio.ack_kind == 1) sio_diag_card_ack_irq();
}

void clear_pace(void) {
    g_sio.shift_active = 0;
    g_sio.shift_left = 0;
    g_sio.queue_pending = 0;
    g_sio.ack_pending = 0;
    g_sio.ack_left = 0;
}

void record_ack_meta(uint8_t kind, uint8_t delay) {
    g_sio.ack_kind = kind;
    g_sio.ack_port = uint8_t(g_sio.port);
    g_sio.ack_delay = delay;
    g_sio.ack_card_state = uint8_t(g_sio.card.state);
    g_sio.ack_seq = g_sio.seq;
}

void shifter_finishes(void) {
    sio_process_byte(g_sio.shift_byte);
    g_sio.shift_active = 0;
    ++g_sio_counters.completed;
    const bool card = g_sio.device == SIO_DEVICE_CARD;
    int32_t delay = kAckCycles;
    int32_t pulse = 0;
    if (g_sio_models.pad_ack_model != 0 && g_sio.device == SIO_DEVICE_PAD) {
        const int model = g_sio_models.pad_ack_model;
        const SioPad& pad = sio_pad_for_port(g_sio.port);
        if ((model == SIO_PAD_ACK_MODEL_DIGITAL && pad.type == 0) ||
            (model == SIO_PAD_ACK_MODEL_DUALSHOCK && (g_sio_models.pad_ack_gamepad || pad.configurable))) {
            delay = 64;
            pulse = 1;
        }
    } else if (g_sio_models.card_model && card) {
        delay = 256;
        pulse = 1;
    }
    record_ack_meta(card ? 1 : 2, uint8_t(delay));
    if (g_sio.stat & SIO_STAT_ACK) {
        g_sio.ack_pending = 1;
        g_sio.ack_left = delay;
        g_sio.pulse_flag = pulse;
        g_sio.ack_irq = g_sio.shift_irq;
    }
    if (g_sio.queue_pending) {
        g_sio.shift_active = 1;
        g_sio.shift_byte = g_sio.queue_byte;
        g_sio.shift_left = kByteCycles;
        g_sio.shift_irq = g_sio.queue_irq;
        g_sio.queue_pending = 0;
        g_sio.stat = uint16_t((g_sio.stat & ~SIO_STAT_ACK) | SIO_STAT_RX_READY | SIO_STAT_TX_DONE);
        ++g_sio.select_bytes;
        ++g_sio_counters.promoted;
        if (g_sio.select_kind == 1) ++g_sio_counters.promoted_card;
    } else {
        g_sio.stat = uint16_t((g_sio.stat & ~SIO_STAT_ACK) | SIO_STAT_TX_READY | SIO_STAT_RX_READY | SIO_STAT_TX_DONE);
    }
}

void ack_asserts(void) {
    g_sio.ack_pending = 0;
    g_sio.stat |= SIO_STAT_ACK;
    g_sio.visible_reads = g_sio.pulse_flag ? 0 : 2;
    if (g_sio.pulse_flag) {
        g_sio.pulse_left = kPulseCycles;
        g_sio.pulse_running = 1;
        g_sio_timing_active = 1;
    }
    if ((g_sio.ack_irq || (g_sio.ctrl & SIO_CTRL_ACK_IRQ)) && !(g_sio.stat & SIO_STAT_IRQ)) raise_ack_irq();
}

void pulse_ends(void) {
    g_sio.pulse_running = 0;
    g_sio.pulse_left = 0;
    g_sio.stat &= uint16_t(~SIO_STAT_ACK);
}

void elapse(int64_t cycles) {
    if (g_sio.shift_active) g_sio.shift_left -= int32_t(cycles);
    if (g_sio.ack_pending) g_sio.ack_left -= int32_t(cycles);
    if (g_sio.pulse_running) g_sio.pulse_left -= int32_t(cycles);
}

// Handles every event due within the budget, earliest first, one step per event.
void pace_walk(int64_t budget) {
    for (;;) {
        if (g_sio.shift_active && g_sio.shift_left <= 0) {
            shifter_finishes();
            continue;
        }
        if (g_sio.ack_pending && g_sio.ack_left <= 0) {
            ack_asserts();
            continue;
        }
        enum { NONE, SHIFT, ACK, PULSE } which = NONE;
        int64_t due = 0;
        if (g_sio.shift_active) {
            which = SHIFT;
            due = g_sio.shift_left;
        }
        // An ACK due with the shifter comes after it; a pulse end after either.
        if (g_sio.ack_pending && (which == NONE || g_sio.ack_left < due)) {
            which = ACK;
            due = g_sio.ack_left;
        }
        if (g_sio.pulse_running && (which == NONE || g_sio.pulse_left < due)) {
            which = PULSE;
            due = g_sio.pulse_left < 0 ? 0 : g_sio.pulse_left;
        }
        if (which == NONE || due > budget) {
            elapse(budget);
            break;
        }
        elapse(due);
        budget -= due;
        if (which == SHIFT) shifter_finishes();
        if (which == ACK) ack_asserts();
        if (which == PULSE) pulse_ends();
    }
    if (!timed_work()) g_sio_timing_active = 0;
}

void step_legacy_countdown(void) {
    if (!g_sio.legacy_armed || g_sio.legacy_count <= 0) return;
    if (--g_sio.legacy_count != 0) return;
    g_sio.legacy_armed = 0;
    g_sio.visible_reads = 2;
    g_sio.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_DONE | SIO_STAT_ACK;
    if (!(g_sio.stat & SIO_STAT_IRQ)) {
        g_sio.stat |= SIO_STAT_IRQ;
        const uint32_t before = i_stat;
        psx_irq_raise(PSX_IRQ_SIO0, 1);
        ++g_sio.irq_count;
        sio_diag_irq(before, i_stat);
    }
}

void count_access(void) {
    if ((g_sio.access_count & 0x3FFu) == 0x3FFu) {
        const PsxExceptionHooks* hooks = psx_exception_hooks();
        if (hooks->debug_server_poll != nullptr) hooks->debug_server_poll();
    }
    ++g_sio.access_count;
}

// Exchanges a pad byte at the moment of the TX write.
void immediate_exchange(uint8_t tx) {
    clear_pace();
    g_sio.select_kind = 2;
    ++g_sio.select_bytes;
    g_sio_timing_active = 0;
    const int audit = g_sio.device == SIO_DEVICE_CARD ? 0 : (g_sio.device == SIO_DEVICE_PAD ? 1 : 2);
    const uint16_t before = g_sio.stat;
    sio_process_byte(tx);
    ++g_sio_counters.audit_count[audit];
    if ((g_sio.stat & SIO_STAT_ACK) && (g_sio.ctrl & SIO_CTRL_ACK_IRQ)) {
        g_sio.stat &= uint16_t(~(SIO_STAT_TX_READY | SIO_STAT_TX_DONE | SIO_STAT_ACK));
        g_sio.ack_pending = 1;
        g_sio.ack_left = kImmediateAckCycles;
        g_sio.ack_irq = 1;
        g_sio.pulse_flag = 0;
        record_ack_meta(2, uint8_t(kAckCycles));
        event_ring_record_aux(kEventImmediateAck, 2, g_sio.seq);
        g_sio_timing_active = 1;
        ++g_sio_counters.audit_scheduled[audit];
    } else {
        g_sio.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_DONE;
        if (g_sio.stat & SIO_STAT_ACK) {
            ++g_sio_counters.audit_irq_off[audit];
        } else {
            ++g_sio_counters.audit_no_ack[audit];
        }
    }
    g_sio_counters.audit_ctrl[audit] = g_sio.ctrl;
    g_sio_counters.audit_stat_before[audit] = before;
    g_sio_counters.audit_stat_after[audit] = g_sio.stat;
}

void tx_write(uint8_t tx) {
    g_sio.last_tx = tx;
    ++g_sio_counters.tx_writes;
    g_sio_counters.last_ctrl_on_tx = g_sio.ctrl;
    if (!(g_sio.ctrl & SIO_CTRL_TX_ENABLE)) {
        ++g_sio_counters.tx_gated;
        return;
    }
    sio_diag_tx_write(tx);
    if (g_sio_models.sync_rx && g_sio.device != SIO_DEVICE_CARD &&
        (tx == 0x01 || g_sio.device == SIO_DEVICE_PAD || g_sio.select_kind == 2)) {
        immediate_exchange(tx);
        return;
    }
    if (g_sio.select_bytes == 0) g_sio.select_kind = tx == 0x81 ? 1 : (tx == 0x01 ? 2 : 3);
    ++g_sio.select_bytes;
    if (!g_sio.shift_active) {
        g_sio.shift_active = 1;
        g_sio.shift_byte = tx;
        g_sio.shift_left = kByteCycles;
        g_sio.shift_irq = (g_sio.ctrl & SIO_CTRL_ACK_IRQ) ? 1 : 0;
        g_sio.stat &= uint16_t(~(SIO_STAT_TX_READY | SIO_STAT_TX_DONE));
        g_sio_timing_active = 1;
    } else if (!g_sio.queue_pending) {
        g_sio.queue_pending = 1;
        g_sio.queue_byte = tx;
        g_sio.queue_irq = (g_sio.ctrl & SIO_CTRL_ACK_IRQ) ? 1 : 0;
        g_sio.stat &= uint16_t(~SIO_STAT_TX_DONE);
        ++g_sio_counters.queued;
    } else {
        ++g_sio_counters.dropped;
    }
}

void clear_selection_devices(void) {
    sio_card_clear_progress(&g_sio.card);
    sio_card_clear_progress(&g_sio.slot_card[0]);
    sio_card_clear_progress(&g_sio.slot_card[1]);
    sio_pad_end_transfer();
    g_sio.device = SIO_DEVICE_NONE;
}

void reset_port(void) {
    if (sio_diag_txn_is_open()) {
        sio_diag_card_abort();
        sio_diag_txn_close(SIO_TXN_RESET);
    }
    g_sio.stat = kStatIdle;
    sio_pad_end_transfer();
    g_sio.card.state = MC_IDLE;
    g_sio.slot_card[0].state = MC_IDLE;
    g_sio.slot_card[1].state = MC_IDLE;
    g_sio.device = SIO_DEVICE_NONE;
    g_sio.legacy_count = 0;
    g_sio.legacy_armed = 0;
    g_sio.visible_reads = 0;
    g_sio.pulse_left = 0;
    g_sio.pulse_running = 0;
    g_sio.pulse_flag = 0;
    clear_pace();
    g_sio.select_kind = 0;
    g_sio.select_bytes = 0;
    g_sio_timing_active = 0;
}

void track_pad_ack_selection(uint16_t old_ctrl, uint16_t ctrl) {
    const bool was = (old_ctrl & SIO_CTRL_SELECT) && !(old_ctrl & SIO_CTRL_RESET);
    const bool now = (ctrl & SIO_CTRL_SELECT) && !(ctrl & SIO_CTRL_RESET);
    const int old_port = (old_ctrl & SIO_CTRL_PORT2) ? 1 : 0;
    const int new_port = (ctrl & SIO_CTRL_PORT2) ? 1 : 0;
    if (now && (!was || old_port != new_port)) {
        if (was) g_sio.fresh_select[old_port] = g_sio.not_pad[old_port] = 0;
        g_sio.fresh_select[new_port] = 1;
        g_sio.not_pad[new_port] = 0;
    } else if (!now && was) {
        g_sio.fresh_select[old_port] = g_sio.not_pad[old_port] = 0;
    }
}

void ctrl_write(uint16_t value) {
    const uint16_t old = g_sio.ctrl;
    g_sio.ctrl = value;
    if (g_sio_models.mode_model != 0 && (old & SIO_CTRL_SELECT) && !(old & SIO_CTRL_PORT2) &&
        (value & 0x2042) != SIO_CTRL_SELECT) {
        sio_pad_sample_mode_button();
    }
    if (g_sio_models.pad_ack_model != 0) track_pad_ack_selection(old, value);
    if (value & SIO_CTRL_ACKNOWLEDGE) {
        g_sio.stat &= uint16_t(~SIO_STAT_IRQ);
        if (!g_sio.pulse_running) g_sio.stat &= uint16_t(~SIO_STAT_ACK);
        g_sio.visible_reads = 0;
    }
    if (value & SIO_CTRL_RESET) reset_port();
    if ((value & SIO_CTRL_SELECT) && !(old & SIO_CTRL_SELECT)) {
        g_sio.select_kind = 0;
        g_sio.select_bytes = 0;
    }
    if (!(value & SIO_CTRL_TX_ENABLE) && (old & SIO_CTRL_TX_ENABLE) &&
        (g_sio.shift_active || g_sio.queue_pending || g_sio.ack_pending)) {
        clear_pace();
        if (!(value & SIO_CTRL_SELECT)) g_sio.select_kind = g_sio.select_bytes = 0;
        g_sio_timing_active = g_sio.pulse_running ? 1 : 0;
        g_sio.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_DONE;
    }
    if (!(value & SIO_CTRL_SELECT) && (old & SIO_CTRL_SELECT)) {
        if (sio_diag_txn_is_open()) sio_diag_txn_close(SIO_TXN_OTHER_END);
        if (g_sio.device == SIO_DEVICE_CARD) g_sio.slot_card[g_sio.card_slot].flag = g_sio.card.flag;
        clear_selection_devices();
        g_sio.pulse_left = 0;
        g_sio.pulse_running = 0;
        g_sio.pulse_flag = 0;
        if (g_sio_models.pad_ack_model != 0 || g_sio_models.card_model) g_sio.stat &= uint16_t(~SIO_STAT_ACK);
        clear_pace();
        g_sio.select_kind = g_sio.select_bytes = 0;
        g_sio_timing_active = 0;
        g_sio.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_DONE;
    }
}

}  // namespace

extern "C" void sio_init(void) {
    read_models();
    std::memset(&g_sio, 0, sizeof g_sio);
    g_sio.stat = kStatIdle;
    g_sio.rx = 0xFF;
    g_sio_timing_active = 0;
    sio_pad_reset();
    sio_card_reset();
    sio_diag_reset();
    sio_register_runtime_hooks();
}

extern "C" uint32_t sio_read(uint32_t address) {
    count_access();
    sio_tick(0);
    switch (address & 0x1Fu) {
        case 0x0: {
            const uint8_t rx = g_sio.rx;
            g_sio.stat &= uint16_t(~SIO_STAT_RX_READY);
            const int32_t state = g_sio.card.state;
            const bool reading = state >= MC_READ_DATA && state <= MC_READ_END;
            if (g_sio_card_diag.data_byte && g_sio.device == SIO_DEVICE_CARD && reading) {
                g_sio_card_diag.data_byte(rx, uint16_t(state), uint8_t(g_sio.card.index), uint8_t(g_sio.card_slot));
            }
            return rx;
        }
        case 0x4: {
            const uint16_t stat = g_sio.stat;
            if (g_sio.visible_reads > 0 && --g_sio.visible_reads == 0) g_sio.stat &= uint16_t(~SIO_STAT_ACK);
            return stat;
        }
        case 0x8: return g_sio.mode;
        case 0xA: return g_sio.ctrl;
        case 0xE: return g_sio.baud;
        case 0x18: return g_sio.sio1_mode;
        case 0x1A: return g_sio.sio1_ctrl;
        case 0x1E: return g_sio.sio1_baud;
        default: return 0;
    }
}

extern "C" void sio_write(uint32_t address, uint32_t value) {
    count_access();
    switch (address & 0x1Fu) {
        case 0x0: tx_write(uint8_t(value)); break;
        case 0x8: g_sio.mode = uint16_t(value); break;
        case 0xA: ctrl_write(uint16_t(value)); break;
        case 0xE: g_sio.baud = uint16_t(value); break;
        case 0x18: g_sio.sio1_mode = uint16_t(value); break;
        case 0x1A: g_sio.sio1_ctrl = uint16_t(value & 0xFFAFu); break;
        case 0x1E: g_sio.sio1_baud = uint16_t(value); break;
        default: break;
    }
    sio_tick(0);
}

extern "C" void sio_tick(uint32_t cycles) {
    if (cycles > 0) pace_walk(cycles);
    step_legacy_countdown();
}

extern "C" void sio_tick_quantum(void) { sio_tick(64); }

extern "C" void sio_advance(uint32_t cycles) {
    if (cycles == 0) return;
    ++g_sio_counters.advance_called;
    if (!g_sio_timing_active) return;
    ++g_sio_counters.advance_with_work;
    pace_walk(cycles);
}

extern "C" uint32_t sio_cycles_to_irq(uint32_t mask) {
    if (!(mask & (1u << PSX_IRQ_SIO0))) return 0xFFFFFFFFu;
    uint32_t best = 0xFFFFFFFFu;
    auto consider = [&best](int32_t v) {
        if (v > 0 && uint32_t(v) < best) best = uint32_t(v);
    };
    if (g_sio.legacy_armed) consider(g_sio.legacy_count);
    if (g_sio_timing_active) {
        if (g_sio.ack_pending) consider(g_sio.ack_left);
        if (g_sio.shift_active) consider(g_sio.shift_left);
    }
    return best;
}

extern "C" uint16_t sio_peek_stat(void) { return g_sio.stat; }
extern "C" uint16_t sio_peek_ctrl(void) { return g_sio.ctrl; }
extern "C" uint8_t sio_peek_rx_data(void) { return g_sio.rx; }
extern "C" int32_t sio_peek_ack_visible_reads(void) { return g_sio.visible_reads; }
extern "C" uint32_t sio_get_seq(void) { return g_sio.seq; }
extern "C" int sio_istat_read_inert(void) { return g_sio.legacy_armed && g_sio.legacy_count > 0 ? 0 : 1; }

// A load changes the port where it takes the received byte (the RX-ready bit), counts down the
// acknowledge's visible reads or the legacy exchange, or shows a card's data byte to its trace; the
// answers change at the pace's events, but for the end of an acknowledge pulse, which is none. Every
// load counts, and every 1,024th makes the host's poll: the loads skipped stop short of that one.
extern "C" uint32_t sio_poll_steady(uint32_t address, uint32_t width, uint32_t answer, uint64_t* loads) {
    *loads = 0x3FFu - (g_sio.access_count & 0x3FFu);
    if ((g_sio.legacy_armed && g_sio.legacy_count > 0) || g_sio.pulse_running) return 0;
    const uint32_t lane = address & (width == 1 ? ~3u : ~0u);
    uint32_t now;
    switch (lane & 0x1Fu) {
        case 0x0: {
            const int32_t state = g_sio.card.state;
            const bool card_data = g_sio_card_diag.data_byte && g_sio.device == SIO_DEVICE_CARD &&
                                   state >= MC_READ_DATA && state <= MC_READ_END;
            if ((g_sio.stat & SIO_STAT_RX_READY) != 0 || card_data) return 0;
            now = g_sio.rx;
            break;
        }
        case 0x4:
            if (g_sio.visible_reads > 0) return 0;
            now = g_sio.stat;
            break;
        case 0x8: now = g_sio.mode; break;
        case 0xA: now = g_sio.ctrl; break;
        case 0xE: now = g_sio.baud; break;
        case 0x18: now = g_sio.sio1_mode; break;
        case 0x1A: now = g_sio.sio1_ctrl; break;
        case 0x1E: now = g_sio.sio1_baud; break;
        default: now = 0; break;
    }
    const uint32_t mask = width == 1 ? 0xFFu : (width == 2 ? 0xFFFFu : 0xFFFFFFFFu);
    return (now & mask) == answer ? 0xFFFFFFFFu : 0;
}

extern "C" void sio_polls_skipped(uint64_t loads) { g_sio.access_count += static_cast<uint32_t>(loads); }

extern "C" void sio_register_runtime_hooks(void) {
    static const PsxSioHooks hooks = {
        sio_read, sio_write, sio_cycles_to_irq, sio_advance,
        sio_tick, sio_card_handoff_on_imask, sio_card_protocol_active, sio_get_seq, sio_istat_read_inert,
        sio_poll_steady, sio_polls_skipped,
    };
    psx_devices_register_sio(&hooks);
}
