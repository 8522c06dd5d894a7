// Serial-port diagnostics: byte trace, interrupt ring, card transactions, hand-off ring, counters.
#pragma once

#include <cstdint>

extern "C" {

// Byte numbers in every record are places in the byte trace: the first byte the port exchanges
// is 0, and the trace keeps byte n in slot n modulo its capacity.
struct SioTraceRecord {
    uint32_t seq;
    uint8_t tx, rx;
    uint8_t card_state_before, card_state_after;
    uint8_t device_before, device_after;
    uint16_t ctrl;
    uint32_t function;
    uint8_t aborted_card;
    uint8_t legacy_count;
    uint8_t in_exception;
    uint8_t title_byte;
    uint32_t sr;
    uint8_t slot1_state, slot2_state;
};

struct SioIrqRecord {
    uint32_t irq_count_before;
    uint32_t seq;
    uint32_t istat_before, istat_after;
    uint32_t card_state;
    uint32_t device;
    uint32_t ctrl;
    uint32_t function;
    uint32_t title_byte;
    uint8_t ack_kind, ack_port, ack_delay;
};

struct SioCardHandoffRecord {
    uint8_t kind;
    uint8_t byte;
    uint16_t imask;
    uint32_t store_pc;
    uint32_t function;
    uint32_t ctrl;
    uint32_t stat;
    uint32_t card_state;
    uint64_t cycle;
};

struct SioCardTxnRecord {
    uint32_t number;
    uint32_t seq_open;
    uint32_t seq_last;
    uint32_t function_open;
    uint32_t function_close;
    uint8_t port;
    uint8_t command;
    uint16_t sector;
    uint16_t probe_acks;
    uint8_t close_state;
    uint8_t close_reason;
    uint16_t bytes;
    uint8_t sent[256];
    uint8_t returned[256];
    uint16_t zero;
};

enum {
    SIO_TRACE_CAPACITY = 1048576,
    SIO_IRQ_CAPACITY = 1048576,
    SIO_TXN_CAPACITY = 65536,
    SIO_HANDOFF_CAPACITY = 256,
};

enum {
    SIO_TXN_COMPLETED = 1,
    SIO_TXN_NEW_PROBE = 2,
    SIO_TXN_RESET = 3,
    SIO_TXN_OTHER_SLOT = 4,
    SIO_TXN_REFUSED = 5,
    SIO_TXN_OTHER_END = 6,
};

// Readers answer the running total and point at the ring; copy only among the last capacity records.
uint32_t sio_get_trace(const SioTraceRecord** ring, uint32_t* write_index);
uint32_t sio_get_irq_ring(const SioIrqRecord** ring, uint32_t* write_index);
const SioCardHandoffRecord* sio_get_card_handoff(uint32_t* write_index, uint32_t* total);
uint32_t sio_card_handoff_cap(void);
int sio_card_handoff_armed(void);
uint32_t sio_get_card_txns(const SioCardTxnRecord** log, uint32_t* write_index, int* open);
const SioCardTxnRecord* sio_get_card_txn_live(void);
void sio_get_card_arm_audit(int32_t out[21]);
uint32_t sio_get_mc_probe_count(void);
uint32_t sio_get_mc_ack_count(void);
uint32_t sio_get_mc_cmd_count(void);
uint32_t sio_get_mc_read_count(void);
uint32_t sio_get_mc_read_done(void);
uint32_t sio_get_mc_last_caller(void);
uint32_t sio_get_mc_abort_count(void);
uint32_t sio_get_mc_abort_state(void);
uint32_t sio_get_mc_abort_ctrl(void);
uint32_t sio_get_mc_max_state(void);
uint32_t sio_get_tx_writes(void);
uint32_t sio_get_tx_gated(void);
uint32_t sio_get_last_ctrl_on_tx(void);
uint64_t sio_get_advance_called(void);
uint64_t sio_get_advance_with_work(void);
uint32_t sio_get_card_arm_countdown_after(void);
void sio_get_freeze_diag(int32_t* legacy_armed, int32_t* legacy_count, uint32_t* stat, uint32_t* ctrl, int32_t* card_busy);
void sio_get_burst_stats(void* out, uint32_t size);
void sio_get_pace_state(int64_t out[16]);
int sio_source_fsm_live(int* transfer, int* card);

}  // extern "C"

// Counters kept by the port, the dispatcher and the card protocol.
struct SioCounters {
    uint32_t mc_probes, mc_probe_acks, mc_commands, mc_reads, mc_reads_done, mc_last_caller;
    uint32_t mc_aborts, mc_abort_state, mc_abort_ctrl, mc_max_state;
    uint32_t tx_writes, tx_gated, last_ctrl_on_tx;
    uint32_t queued, dropped, promoted, promoted_card, pad_address_in_card_read, completed;
    uint32_t paced_irqs;
    uint64_t advance_called, advance_with_work;
    // Immediate-mode audit per device at the TX write (card, pad, other).
    int32_t audit_count[3], audit_scheduled[3], audit_no_ack[3], audit_irq_off[3];
    int32_t audit_ctrl[3], audit_stat_before[3], audit_stat_after[3];
};
extern SioCounters g_sio_counters;

// The front end's memory-card diagnostics: a completed sector read, and a sector-data byte the
// guest read from the data register. Either may be null.
struct SioCardDiagHooks {
    void (*read_done)(uint8_t slot, uint8_t command, uint16_t sector, uint8_t checksum, uint8_t data_index,
                      const uint8_t* data);
    void (*data_byte)(uint8_t value, uint16_t state, uint8_t index, uint8_t slot);
};
void sio_set_card_diag_hooks(const SioCardDiagHooks* hooks);
extern SioCardDiagHooks g_sio_card_diag;

// Recording entry points of the port (emulation thread).
void sio_diag_reset(void);
void sio_diag_byte(uint8_t tx, uint8_t rx, uint8_t card_before, uint8_t device_before, int aborted);
void sio_diag_irq(uint32_t istat_before, uint32_t istat_after);
void sio_diag_tx_write(uint8_t tx);
void sio_diag_txn_open(int port);
void sio_diag_txn_note_command(uint8_t command);
void sio_diag_txn_note_sector(uint16_t sector);
void sio_diag_txn_note_probe_ack(void);
int sio_diag_txn_is_open(void);
void sio_diag_txn_close(int reason);
// Closes the transaction once the byte being exchanged has been recorded in it.
void sio_diag_txn_close_after_byte(int reason);
void sio_diag_card_abort(void);
void sio_diag_card_ack_irq(void);
