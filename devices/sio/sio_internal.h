// Serial port: the state shared by the port, its dispatcher, the pad and the card protocol.
#pragma once

#include <cstdint>

#include "devices/sio/sio.h"

enum : uint16_t {
    SIO_STAT_TX_READY = 0x0001,
    SIO_STAT_RX_READY = 0x0002,
    SIO_STAT_TX_DONE = 0x0004,
    SIO_STAT_ACK = 0x0080,
    SIO_STAT_IRQ = 0x0200,
    SIO_CTRL_TX_ENABLE = 0x0001,
    SIO_CTRL_SELECT = 0x0002,
    SIO_CTRL_ACKNOWLEDGE = 0x0010,
    SIO_CTRL_RESET = 0x0040,
    SIO_CTRL_ACK_IRQ = 0x1000,
    SIO_CTRL_PORT2 = 0x2000,
};

enum { SIO_DEVICE_NONE = 0, SIO_DEVICE_PAD = 1, SIO_DEVICE_CARD = 2 };
enum { SIO_PAD_ACK_MODEL_NONE = 0, SIO_PAD_ACK_MODEL_DIGITAL = 1, SIO_PAD_ACK_MODEL_DUALSHOCK = 2 };
enum { SIO_MODE_MODEL_NONE = 0, SIO_MODE_MODEL_NYMASHOCK_129 = 1, SIO_MODE_MODEL_OCTOSHOCK = 2 };

// Card protocol states: the byte the card expects next within one transaction.
enum SioCardState {
    MC_IDLE = 0,              // waits for the 0x81 selection
    MC_COMMAND = 1,           // 'R', 'W' or 'S'
    MC_ID_1 = 2,              // answers 0x5A
    MC_ID_2 = 3,              // answers 0x5D
    MC_ADDRESS_MSB = 4,       // takes the sector MSB
    MC_ADDRESS_LSB = 5,       // takes the sector LSB
    MC_READ_ACK_1 = 6,        // read: answers 0x5C
    MC_READ_ACK_2 = 7,        // read: answers 0x5D
    MC_READ_CONFIRM_MSB = 8,  // read: echoes the MSB
    MC_READ_CONFIRM_LSB = 9,  // read: echoes the LSB
    MC_READ_DATA = 10,        // read: the 128 data bytes
    MC_READ_CHECKSUM = 11,    // read: the checksum
    MC_READ_END = 12,         // read: the end status 'G'
    MC_WRITE_FIRST = 13,      // write: the first data byte
    MC_WRITE_DATA = 14,       // write: the other data bytes
    MC_WRITE_CHECKSUM = 15,   // write: the host's checksum
    MC_WRITE_ACK_1 = 16,      // write: answers 0x5C
    MC_WRITE_ACK_2 = 17,      // write: answers 0x5D
    MC_WRITE_END = 18,        // write: the end status
    MC_INFO_1 = 19,           // 'S': answers 0x04
    MC_INFO_2 = 20,           // 'S': answers 0x00
    MC_INFO_3 = 21,           // 'S': answers 0x00
    MC_INFO_END = 22,         // 'S': answers 0x80
    MC_DEAD = 23,             // the card model after a transaction: 0xFF until deselected
};

// One card protocol record: the current one, and a saved copy per slot.
struct SioCardProtocol {
    int32_t state;
    uint8_t command;
    uint16_t sector;
    uint8_t address_msb;
    uint8_t address_lsb;
    uint8_t buffer[128];
    int32_t index;
    uint8_t checksum;  // checksum while reading, end status after a write
    uint8_t flag;
};

struct SioPort {
    uint16_t stat, mode, ctrl, baud;
    uint16_t sio1_mode, sio1_ctrl, sio1_baud;
    uint8_t rx, last_tx;
    int32_t shift_active;
    uint8_t shift_byte;
    int32_t shift_left, shift_irq;
    int32_t queue_pending;
    uint8_t queue_byte;
    int32_t queue_irq;
    int32_t ack_pending, ack_left, ack_irq, pulse_left, pulse_running, pulse_flag, visible_reads;
    int32_t legacy_armed, legacy_count;
    int32_t select_kind, select_bytes;
    int32_t device, port;
    uint32_t seq, irq_count;
    uint8_t ack_kind, ack_port, ack_delay, ack_card_state;
    uint32_t ack_seq;
    uint32_t access_count;
    // Pad-ACK model: per port, a fresh selection and the not-a-pad decision of its first byte.
    int32_t fresh_select[2], not_pad[2];
    SioCardProtocol card;
    SioCardProtocol slot_card[2];
    int32_t card_slot;
};

struct SioModels {
    int32_t pad_command_pinf;
    int32_t mode_model;
    int32_t card_model;
    int32_t pad_ack_model;
    int32_t pad_ack_gamepad;
    int32_t sync_rx;  // PSX_SIO_PAD_SYNC_RX: pad bytes exchanged at the TX write
};

struct SioPad {
    uint8_t connected, type, analog_kind, pending_request, configurable, config_mode, mode_lock;
    uint16_t buttons;
    uint8_t sticks[4];
    uint8_t negcon_i, negcon_ii, negcon_l;
    uint8_t rumble_map[6];
    uint8_t small_motor, large_motor;
    int8_t jog_previous;
    uint8_t jog_command, jog_force;
    int32_t phase, pad_index;
    uint8_t reply[8], reply_length, reply_index, command;
    uint8_t port_device, mouse_buttons;
    int16_t mouse_x, mouse_y;
    uint8_t negcon_device[6], guncon_device[6];
    PSXResolvedDigitalPad stats;
    int32_t swapped, multitap_analog, first_poll_zero;
    uint8_t mode_button, mode_button_previous;
};

extern SioPort g_sio;
extern SioModels g_sio_models;
// The pad on controller port 1 (port 2 while swapped) and the digital pad on the other port, which
// overrides, replays, input routes and held pads drive. Port-wide switches live in the first.
extern SioPad g_sio_pad;
extern SioPad g_sio_pad2;

enum { SIO_PAD_REQUEST_NONE = 0xFF, SIO_PAD_REQUEST_TOGGLE = 0xFE };

// The byte exchange with whichever device the selection addresses.
void sio_process_byte(uint8_t tx);
// The devices behind the dispatcher: each sets g_sio.rx and ORs 7 (0x87 with an ACK) into STAT.
void pad_process_byte(uint8_t tx);
void mc_process_byte(uint8_t tx);

// Both pads' power-on state; the ANALOG button sample taken when a selection of port 1 ends.
void sio_pad_reset(void);
void sio_pad_sample_mode_button(void);
// The pad record that answers on exchange port `port` (0 or 1) with the current swap.
SioPad& sio_pad_for_port(int port);
// Returns both pads' transfers to phase 0 (deselect, reset).
void sio_pad_end_transfer(void);
// Counters 0, identity advanced, pressed mask = the buttons held now.
void sio_pad_reset_press_stats(SioPad& pad);
// Sets the type; a change resets the press statistics and the JogCon bytes, and crossing type 3
// also clears configuration mode, lock, rumble mapping and motors.
void sio_pad_change_type(SioPad& pad, uint8_t type);
// Configuration mode and lock off, rumble unmapped, motors 0.
void sio_pad_clear_config(SioPad& pad);

// Card protocol power-on state (both slots' records, flag byte 0x08).
void sio_card_reset(void);
// Clears state, command, sector, address, index and checksum of a record (the flag stays).
void sio_card_clear_progress(SioCardProtocol* record);
