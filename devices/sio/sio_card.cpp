// Memory-card protocol: the card's byte-by-byte answers to read, write and identification commands.
#include <cstring>

#include "devices/sio/memcard.h"
#include "devices/sio/sio_diag.h"
#include "devices/sio/sio_internal.h"
#include "runtime/clock/clock.h"
#include "runtime/exec_state.h"

namespace {

SioCardProtocol& card = g_sio.card;

// The netplay present hold: the byte sequence number last seen and since when.
uint32_t s_hold_seq = 0;
uint64_t s_hold_since = 0;
int s_hold_live = 0;

void answer(uint8_t byte, int next, bool ack) {
    g_sio.rx = byte;
    g_sio.stat |= uint16_t(ack ? 0x87 : 0x07);
    card.state = next;
}

// End state of a transaction: idle, or dead under the card model.
int end_state(void) { return g_sio_models.card_model ? MC_DEAD : MC_IDLE; }

void close_completed(void) {
    sio_diag_txn_close_after_byte(SIO_TXN_COMPLETED);
}

uint8_t sector_checksum(void) {
    uint8_t sum = uint8_t(card.address_msb ^ card.address_lsb);
    for (uint8_t b : card.buffer) sum ^= b;
    return sum;
}

void load_read_sector(void) {
    if (card.sector < MEMCARD_SECTORS) {
        if (memcard_read_sector(g_sio.card_slot, card.sector, card.buffer) != 0) std::memset(card.buffer, 0xFF, 128);
    } else {
        std::memset(card.buffer, 0xFF, 128);
    }
    card.checksum = sector_checksum();
    card.index = 0;
}

void store_written_sector(void) {
    memcard_write_sector(g_sio.card_slot, card.sector, card.buffer);
    memcard_flush(g_sio.card_slot);
}

void probe(void) {
    ++g_sio_counters.mc_probes;
    g_sio_counters.mc_last_caller = g_debug_current_func_addr;
    g_sio.card_slot = g_sio.port;
    sio_diag_txn_open(g_sio.port);
    if (!memcard_is_present(g_sio.card_slot)) {
        answer(0xFF, MC_IDLE, false);
        sio_diag_txn_close_after_byte(SIO_TXN_OTHER_END);
        return;
    }
    ++g_sio_counters.mc_probe_acks;
    sio_diag_txn_note_probe_ack();
    answer(0xFF, MC_COMMAND, true);
}

void command(uint8_t tx) {
    card.command = tx;
    ++g_sio_counters.mc_commands;
    if (tx == 'R') ++g_sio_counters.mc_reads;
    sio_diag_txn_note_command(tx);
    if (tx == 'R' || tx == 'W' || (tx == 'S' && !g_sio_models.card_model)) {
        answer(card.flag, MC_ID_1, true);
        return;
    }
    answer(g_sio_models.card_model ? card.flag : 0xFF, g_sio_models.card_model ? MC_DEAD : MC_IDLE, false);
    sio_diag_txn_close_after_byte(SIO_TXN_REFUSED);
}

// Decides the end status of a write from the host's checksum; without the card model the sector
// is written and flushed at once, and a failed flush turns 'G' into 'N'.
void write_checksum(uint8_t host_sum) {
    const bool valid = card.sector < MEMCARD_SECTORS;
    const bool match = host_sum == sector_checksum();
    if (g_sio_models.card_model) {
        card.checksum = !match ? 'N' : (!valid ? 0xFF : 'G');
        return;
    }
    if (!match) {
        card.checksum = 'N';
    } else if (!valid) {
        card.checksum = 0xFF;
    } else {
        store_written_sector();
        card.checksum = memcard_last_flush_result(g_sio.card_slot) < 0 ? 'N' : 'G';
    }
}

}  // namespace

void sio_card_clear_progress(SioCardProtocol* record) {
    record->state = MC_IDLE;
    record->command = 0;
    record->sector = 0;
    record->address_msb = record->address_lsb = 0;
    record->index = 0;
    record->checksum = 0;
}

void sio_card_reset(void) {
    std::memset(&g_sio.card, 0, sizeof g_sio.card);
    std::memset(g_sio.slot_card, 0, sizeof g_sio.slot_card);
    g_sio.card.flag = 0x08;
    g_sio.slot_card[0].flag = 0x08;
    g_sio.slot_card[1].flag = 0x08;
    g_sio.card_slot = 0;
    s_hold_live = 0;
}

void mc_process_byte(uint8_t tx) {
    const bool model = g_sio_models.card_model != 0;
    const bool high_sector = card.sector >= MEMCARD_SECTORS;
    switch (card.state) {
        case MC_IDLE:
            if (tx == 0x81) {
                probe();
            } else {
                answer(0xFF, MC_IDLE, false);
            }
            break;
        case MC_COMMAND: command(tx); break;
        case MC_ID_1: answer(0x5A, MC_ID_2, true); break;
        case MC_ID_2: answer(0x5D, card.command == 'S' ? MC_INFO_1 : MC_ADDRESS_MSB, true); break;
        case MC_ADDRESS_MSB:
            card.address_msb = tx;
            answer(0x00, MC_ADDRESS_LSB, true);
            break;
        case MC_ADDRESS_LSB:
            card.address_lsb = tx;
            card.sector = uint16_t(card.address_msb << 8 | tx);
            sio_diag_txn_note_sector(card.sector);
            if (card.command == 'R') {
                load_read_sector();
                answer(model ? card.address_msb : 0x00, MC_READ_ACK_1, true);
            } else {
                card.index = 0;
                answer(card.address_msb, MC_WRITE_FIRST, true);
            }
            break;
        case MC_READ_ACK_1: answer(0x5C, MC_READ_ACK_2, true); break;
        case MC_READ_ACK_2: answer(0x5D, MC_READ_CONFIRM_MSB, true); break;
        case MC_READ_CONFIRM_MSB:
            answer(model && high_sector ? 0xFF : card.address_msb, MC_READ_CONFIRM_LSB, true);
            break;
        case MC_READ_CONFIRM_LSB:
            if (model && high_sector) {
                answer(0xFF, MC_DEAD, false);
            } else {
                answer(card.address_lsb, MC_READ_DATA, true);
            }
            break;
        case MC_READ_DATA: {
            const uint8_t byte = card.buffer[card.index];
            ++card.index;
            answer(byte, card.index >= 128 ? MC_READ_CHECKSUM : MC_READ_DATA, true);
            break;
        }
        case MC_READ_CHECKSUM: answer(card.checksum, MC_READ_END, true); break;
        case MC_READ_END:
            ++g_sio_counters.mc_reads_done;
            if (g_sio_card_diag.read_done) {
                g_sio_card_diag.read_done(uint8_t(g_sio.card_slot), card.command, card.sector, card.checksum,
                                          uint8_t(card.index), card.buffer);
            }
            answer(high_sector ? 0xFF : 'G', end_state(), false);
            close_completed();
            break;
        case MC_WRITE_FIRST:
            card.buffer[0] = tx;
            card.index = 1;
            answer(card.address_lsb, MC_WRITE_DATA, true);
            break;
        case MC_WRITE_DATA: {
            const uint8_t previous = card.buffer[card.index - 1];
            card.buffer[card.index] = tx;
            ++card.index;
            answer(model ? previous : 0x00, card.index >= 128 ? MC_WRITE_CHECKSUM : MC_WRITE_DATA, true);
            break;
        }
        case MC_WRITE_CHECKSUM:
            write_checksum(tx);
            answer(model ? card.buffer[127] : 0x00, MC_WRITE_ACK_1, true);
            break;
        case MC_WRITE_ACK_1: answer(0x5C, MC_WRITE_ACK_2, true); break;
        case MC_WRITE_ACK_2:
            if (model && card.checksum == 'G') {
                store_written_sector();
                card.flag = 0x00;
            }
            answer(0x5D, MC_WRITE_END, true);
            break;
        case MC_WRITE_END:
            if (!model) card.flag = 0x00;
            answer(card.checksum, end_state(), false);
            close_completed();
            break;
        case MC_INFO_1: answer(0x04, MC_INFO_2, true); break;
        case MC_INFO_2: answer(0x00, MC_INFO_3, true); break;
        case MC_INFO_3: answer(0x00, MC_INFO_END, true); break;
        case MC_INFO_END:
            answer(0x80, MC_IDLE, false);
            close_completed();
            break;
        case MC_DEAD: answer(0xFF, MC_DEAD, false); break;
        default: answer(0xFF, MC_IDLE, false); break;
    }
    if (uint32_t(card.state) > g_sio_counters.mc_max_state) g_sio_counters.mc_max_state = uint32_t(card.state);
}

extern "C" int sio_card_protocol_active(void) {
    const bool busy =
        g_sio.card.state != MC_IDLE || g_sio.slot_card[0].state != MC_IDLE || g_sio.slot_card[1].state != MC_IDLE;
    return busy ? 1 : 0;
}

extern "C" int sio_hold_present_for_card(void) {
    if (!sio_card_protocol_active()) {
        s_hold_live = 0;
        return 0;
    }
    const uint64_t now = psx_get_cycle_count();
    if (!s_hold_live || g_sio.seq != s_hold_seq) {
        s_hold_live = 1;
        s_hold_seq = g_sio.seq;
        s_hold_since = now;
    }
    return now - s_hold_since < 5644800u ? 1 : 0;
}
