// Serial port: registers, transfer timing, the pad on controller port 1 and the card protocol.
#pragma once

#include <cstdint>

extern "C" {

// Press statistics of the pad (72 bytes): active-high pressed mask, an identity that changes at
// every reset of the statistics (never 0) and one press counter per button bit.
struct PSXResolvedDigitalPad {
    uint32_t pressed;
    uint32_t identity;
    uint32_t presses[16];
};
static_assert(sizeof(PSXResolvedDigitalPad) == 72, "PSXResolvedDigitalPad is 72 bytes");

// Set while the port has timed work; the scheduler walks the port's clock only then.
extern int32_t g_sio_timing_active;
// Legacy pad configuration from the title configuration.
extern int32_t g_pad_legacy_cfg;

// Power-on state: reads the reference-model switches, resets port, pad and both card records.
void sio_init(void);
// Registers the machine-core entry points below with the device service.
void sio_register_runtime_hooks(void);

// Bus and scheduler entry points (0x1F801040..0x1F80105F).
uint32_t sio_read(uint32_t address);
void sio_write(uint32_t address, uint32_t value);
uint32_t sio_cycles_to_irq(uint32_t mask);
void sio_advance(uint32_t cycles);
void sio_tick(uint32_t cycles);
void sio_tick_quantum(void);
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);
uint32_t sio_get_seq(void);
// 1 while the tick of an I_STAT read changes nothing (no legacy acknowledge counting down).
int sio_istat_read_inert(void);
// The poll skip's questions about the port's registers (device_service.h).
uint32_t sio_poll_steady(uint32_t address, uint32_t width, uint32_t answer, uint64_t* loads);
void sio_polls_skipped(uint64_t loads);

// Side-effect-free views.
uint16_t sio_peek_stat(void);
uint16_t sio_peek_ctrl(void);
uint8_t sio_peek_rx_data(void);
int32_t sio_peek_ack_visible_reads(void);

// Card protocol state as other devices ask it.
int sio_card_protocol_active(void);
int sio_hold_present_for_card(void);

// Pad, host side. Every operation takes a port index and ignores all but 0; getters then answer
// the neutral value.
void sio_set_pad_state_slot(int port, uint16_t buttons);
void sio_set_pad_state(uint16_t buttons);
void sio_set_pad_sticks(int port, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3);
void sio_set_pad_negcon(int port, uint8_t i, uint8_t ii, uint8_t l);
void sio_set_pad_analog(int port, int analog, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3);
void sio_set_pad_type(int port, int type, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3);
void sio_request_pad_type(int port, int type);
int sio_toggle_pad_mode(int port);
void sio_set_pad_mode_button(int port, int pressed);
void sio_set_pad_config_capable(int port, int flag);
void sio_set_pad_connected(int port, int flag);
void sio_connect_pad(int port);
void sio_reset_dualshock(int port);
void sio_set_port_device(int port, int device);
void sio_mouse_add_motion(int port, int dx, int dy);
void sio_set_mouse_buttons(int port, int left, int right);
void sio_mouse_clear_motion(int port);
void sio_set_negcon_state(int port, uint16_t buttons, uint8_t twist, uint8_t i, uint8_t ii, uint8_t l);
void sio_set_guncon_state(int port, uint16_t buttons, uint16_t x, uint16_t y);
void sio_set_pads_swapped(int flag);
int sio_get_pads_swapped(void);
void sio_set_legacy_cfg(int flag);
int sio_get_legacy_cfg(void);
void sio_set_multitap_analog(int flag);
int sio_get_multitap_analog(void);
void sio_set_multitap(int flag);
void sio_set_multitap_port(int port);
int sio_get_multitap(void);
int sio_get_multitap_port(void);
int sio_pad_on_multitap(int port);
uint16_t sio_get_pad_buttons(void);
uint16_t sio_get_pad_buttons_slot(int port);
void sio_get_pad_sticks(int port, uint8_t out[4]);
void sio_get_pad_negcon(int port, uint8_t out[3]);
int sio_get_pad_analog(int port);
int sio_get_pad_connected(int port);
int sio_get_pad_config_capable(int port);
int sio_get_pad_config_mode(int port);
int sio_get_pad_mode_locked(int port);
int sio_get_pad_mode_button(int port);
int sio_get_port_device(int port);
void sio_get_pad_rumble(int port, uint8_t* small_motor, uint8_t* large_motor);
void sio_get_pad_jogcon_motor(int port, uint8_t* command, uint8_t* force);
int sio_get_resolved_digital_pad(int port, PSXResolvedDigitalPad* out);
void sio_netplay_canonicalize_session_pads(void);

}  // extern "C"
