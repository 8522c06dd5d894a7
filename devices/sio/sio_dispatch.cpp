// Serial port: hands each exchanged byte to the pad or to the card protocol of the selected port.
#include "devices/sio/sio_diag.h"
#include "devices/sio/sio_internal.h"

namespace {

// Pad-ACK model: the first byte of a selection decides for the whole selection.
bool not_a_pad(uint8_t tx) {
    if (g_sio_models.pad_ack_model == 0) return tx != 0x01;
    const int port = (g_sio.ctrl & SIO_CTRL_PORT2) ? 1 : 0;
    if (g_sio.fresh_select[port]) {
        g_sio.fresh_select[port] = 0;
        g_sio.not_pad[port] = tx != 0x01;
    }
    return g_sio.not_pad[port] != 0;
}

void nothing_answers(void) {
    g_sio.card.state = MC_IDLE;
    g_sio.rx = 0xFF;
    g_sio.stat |= SIO_STAT_TX_READY | SIO_STAT_TX_DONE;
}

// A probe starts a new card transaction on the exchange port; one still open is dropped.
void start_card(uint8_t tx, bool* aborted) {
    if (g_sio.card.state != MC_IDLE || sio_diag_txn_is_open()) {
        sio_diag_card_abort();
        sio_diag_txn_close(SIO_TXN_NEW_PROBE);
        *aborted = true;
    }
    g_sio.device = SIO_DEVICE_CARD;
    g_sio.card_slot = g_sio.port;
    g_sio.card.state = MC_IDLE;
    mc_process_byte(tx);
}

void address_pad(void) {
    if (g_sio.card.state != MC_IDLE) g_sio.slot_card[g_sio.card_slot] = g_sio.card;
    g_sio.device = SIO_DEVICE_PAD;
    pad_process_byte(0x01);
}

void first_byte(uint8_t tx, bool* aborted) {
    g_sio.port = (g_sio.ctrl & SIO_CTRL_PORT2) ? 1 : 0;
    if (!not_a_pad(tx)) {
        address_pad();
        return;
    }
    const int32_t previous_slot = g_sio.card_slot;
    g_sio.card = g_sio.slot_card[g_sio.port];
    if (tx == 0x81) {
        start_card(tx, aborted);
        return;
    }
    if (g_sio.card.state != MC_IDLE && g_sio.port == previous_slot) {
        g_sio.device = SIO_DEVICE_CARD;
        mc_process_byte(tx);
        return;
    }
    if (sio_diag_txn_is_open() && g_sio.port != previous_slot) sio_diag_txn_close(SIO_TXN_OTHER_SLOT);
    nothing_answers();
}

}  // namespace

void sio_process_byte(uint8_t tx) {
    const uint8_t card_before = uint8_t(g_sio.card.state);
    const uint8_t device_before = uint8_t(g_sio.device);
    bool aborted = false;
    if (g_sio.device == SIO_DEVICE_NONE) {
        first_byte(tx, &aborted);
    } else if (g_sio.device == SIO_DEVICE_PAD) {
        pad_process_byte(tx);
    } else if (g_sio.card.state == MC_IDLE && tx != 0x81) {
        g_sio.device = SIO_DEVICE_NONE;
        g_sio.port = (g_sio.ctrl & SIO_CTRL_PORT2) ? 1 : 0;
        if (tx == 0x01) {
            address_pad();
        } else {
            nothing_answers();
        }
    } else if (g_sio.card.state == MC_IDLE) {
        start_card(tx, &aborted);
    } else {
        const bool reading = g_sio.card.state >= MC_READ_DATA && g_sio.card.state <= MC_READ_END;
        if (reading && tx == 0x01) ++g_sio_counters.pad_address_in_card_read;
        mc_process_byte(tx);
    }
    // The trace numbers a byte by its place in the ring (the running total before it); the
    // sequence number then counts it.
    sio_diag_byte(tx, g_sio.rx, card_before, device_before, aborted ? 1 : 0);
    ++g_sio.seq;
}
