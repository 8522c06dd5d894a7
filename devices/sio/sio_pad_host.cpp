// Pad, host side: buttons, sticks, type and special devices as the host and replays set them.
#include <cstring>

#include "devices/sio/sio_internal.h"

extern "C" {
int32_t g_pad_legacy_cfg = 0;
}

SioPad g_sio_pad2;

namespace {

// The pad record a host-side operation names; null for a port without a pad.
SioPad* pad_at(int port) { return port == 0 ? &g_sio_pad : port == 1 ? &g_sio_pad2 : nullptr; }

const uint8_t kNegconDefaults[6] = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
const uint8_t kGunconDefaults[6] = {0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00};

void clear_jogcon(SioPad& pad) {
    pad.jog_previous = 0;
    pad.jog_command = 0;
    pad.jog_force = 0;
}

void set_sticks(SioPad& pad, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3) {
    pad.sticks[0] = s0;
    pad.sticks[1] = s1;
    pad.sticks[2] = s2;
    pad.sticks[3] = s3;
}

void special_defaults(SioPad& pad) {
    pad.mouse_buttons = 0;
    pad.mouse_x = pad.mouse_y = 0;
    std::memcpy(pad.negcon_device, kNegconDefaults, 6);
    std::memcpy(pad.guncon_device, kGunconDefaults, 6);
}

int16_t clamp_motion(int v) { return int16_t(v < -1024 ? -1024 : (v > 1024 ? 1024 : v)); }

}  // namespace

void sio_pad_reset_press_stats(SioPad& pad) {
    std::memset(pad.stats.presses, 0, sizeof pad.stats.presses);
    if (++pad.stats.identity == 0) pad.stats.identity = 1;
    pad.stats.pressed = uint16_t(~pad.buttons);
}

void sio_pad_clear_config(SioPad& pad) {
    pad.config_mode = 0;
    pad.mode_lock = 0;
    std::memset(pad.rumble_map, 0xFF, sizeof pad.rumble_map);
    pad.small_motor = pad.large_motor = 0;
}

void sio_pad_change_type(SioPad& pad, uint8_t type) {
    if (type == pad.type) return;
    const bool crosses_negcon = (type == 3) != (pad.type == 3);
    pad.type = type;
    sio_pad_reset_press_stats(pad);
    clear_jogcon(pad);
    if (crosses_negcon) sio_pad_clear_config(pad);
}

namespace {

void reset_record(SioPad& pad) {
    const uint32_t identity = pad.stats.identity;
    std::memset(&pad, 0, sizeof pad);
    pad.analog_kind = 1;
    pad.pending_request = SIO_PAD_REQUEST_NONE;
    pad.configurable = 1;
    pad.buttons = 0xFFFF;
    set_sticks(pad, 0x80, 0x80, 0x80, 0x80);
    std::memset(pad.rumble_map, 0xFF, sizeof pad.rumble_map);
    special_defaults(pad);
    pad.stats.identity = identity;
    sio_pad_reset_press_stats(pad);
    pad.stats.pressed = 0;
}

}  // namespace

void sio_pad_reset(void) {
    reset_record(g_sio_pad);
    reset_record(g_sio_pad2);
    g_sio_pad.first_poll_zero = g_sio_models.pad_ack_model == SIO_PAD_ACK_MODEL_DIGITAL ? 1 : 0;
}

SioPad& sio_pad_for_port(int port) {
    // The first pad answers on controller port 1, or on port 2 while the pads are swapped.
    return (port == 1) != (g_sio_pad.swapped != 0) ? g_sio_pad2 : g_sio_pad;
}

extern "C" void sio_set_pad_state_slot(int port, uint16_t buttons) {
    SioPad* p = pad_at(port);
    if (p == nullptr) return;
    const uint32_t pressed = uint16_t(~buttons);
    const uint32_t fresh = pressed & ~p->stats.pressed;
    for (int bit = 0; bit < 16; ++bit) {
        if (fresh & (1u << bit)) ++p->stats.presses[bit];
    }
    p->stats.pressed = pressed;
    p->buttons = buttons;
}

extern "C" void sio_set_pad_state(uint16_t buttons) { sio_set_pad_state_slot(0, buttons); }

extern "C" void sio_set_pad_sticks(int port, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3) {
    if (SioPad* p = pad_at(port)) set_sticks(*p, s0, s1, s2, s3);
}

extern "C" void sio_set_pad_negcon(int port, uint8_t i, uint8_t ii, uint8_t l) {
    SioPad* p = pad_at(port);
    if (p == nullptr) return;
    p->negcon_i = i;
    p->negcon_ii = ii;
    p->negcon_l = l;
}

extern "C" void sio_set_pad_analog(int port, int analog, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3) {
    SioPad* p = pad_at(port);
    if (p == nullptr) return;
    if (analog) p->analog_kind = 1;
    sio_pad_change_type(*p, analog ? 1 : 0);
    p->pending_request = SIO_PAD_REQUEST_NONE;
    set_sticks(*p, s0, s1, s2, s3);
}

extern "C" void sio_set_pad_type(int port, int type, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3) {
    SioPad* p = pad_at(port);
    if (p == nullptr) return;
    const uint8_t t = (type < 0 || type > 3) ? 0 : uint8_t(type);
    if (t == 2) p->configurable = 1;
    sio_pad_change_type(*p, t);
    if (t == 1 || t == 2) p->analog_kind = t;
    p->pending_request = SIO_PAD_REQUEST_NONE;
    set_sticks(*p, s0, s1, s2, s3);
}

extern "C" void sio_request_pad_type(int port, int type) {
    SioPad* p = pad_at(port);
    if (p == nullptr) return;
    const uint8_t t = (type < 0 || type > 3) ? 0 : uint8_t(type);
    if (t == 2) p->configurable = 1;
    p->pending_request = t == p->type ? uint8_t(SIO_PAD_REQUEST_NONE) : t;
}

extern "C" int sio_toggle_pad_mode(int port) {
    SioPad* p = pad_at(port);
    if (p == nullptr || !(p->connected & 1) || !p->configurable || p->mode_lock || p->analog_kind != 1 || p->type > 1) {
        return 0;
    }
    p->pending_request =
        uint8_t(p->pending_request == SIO_PAD_REQUEST_TOGGLE ? SIO_PAD_REQUEST_NONE : SIO_PAD_REQUEST_TOGGLE);
    return 1;
}

// The ANALOG-button models sample controller port 1's pad only.
extern "C" void sio_set_pad_mode_button(int port, int pressed) {
    if (port != 0 || g_sio_models.mode_model == SIO_MODE_MODEL_NONE) return;
    g_sio_pad.mode_button = pressed ? 1 : 0;
    const bool port1_selected = (g_sio.ctrl & SIO_CTRL_SELECT) && !(g_sio.ctrl & SIO_CTRL_PORT2);
    if (g_sio_models.mode_model == SIO_MODE_MODEL_NYMASHOCK_129 && !port1_selected) sio_pad_sample_mode_button();
}

extern "C" void sio_set_pad_config_capable(int port, int flag) {
    SioPad* p = pad_at(port);
    if (p == nullptr) return;
    p->configurable = flag ? 1 : 0;
    if (!flag) {
        p->config_mode = 0;
        p->small_motor = p->large_motor = 0;
    }
}

extern "C" void sio_set_pad_connected(int port, int flag) {
    SioPad* p = pad_at(port);
    if (p == nullptr) return;
    const uint8_t connected = flag ? 1 : 0;
    if (connected == (p->connected & 1)) return;
    p->connected = connected;
    sio_pad_reset_press_stats(*p);
    if (!connected) {
        p->small_motor = p->large_motor = 0;
        clear_jogcon(*p);
    }
}

extern "C" void sio_connect_pad(int port) {
    if (SioPad* p = pad_at(port)) p->connected |= 1;
}

extern "C" void sio_reset_dualshock(int port) {
    SioPad* p = pad_at(port);
    if (p == nullptr) return;
    SioPad& pad = *p;
    const bool was_analog = pad.type != 0;
    pad.analog_kind = 1;
    pad.configurable = 1;
    pad.type = 0;
    pad.config_mode = 0;
    pad.mode_lock = 0;
    pad.mode_button = 0;
    pad.small_motor = pad.large_motor = 0;
    clear_jogcon(pad);
    pad.negcon_i = pad.negcon_ii = pad.negcon_l = 0;
    std::memset(pad.rumble_map, 0xFF, sizeof pad.rumble_map);
    pad.buttons = 0xFFFF;
    set_sticks(pad, 0x80, 0x80, 0x80, 0x80);
    pad.pending_request = SIO_PAD_REQUEST_NONE;
    if (was_analog) {
        std::memset(pad.stats.presses, 0, sizeof pad.stats.presses);
        pad.stats.pressed = 0;
        if (++pad.stats.identity == 0) pad.stats.identity = 1;
    }
}

extern "C" void sio_set_port_device(int port, int device) {
    SioPad* p = pad_at(port);
    if (p == nullptr) return;
    const uint8_t d = (device >= 1 && device <= 3) ? uint8_t(device) : 0;
    if (d == p->port_device) return;
    p->port_device = d;
    special_defaults(*p);
    p->pending_request = SIO_PAD_REQUEST_NONE;
    sio_pad_clear_config(*p);
}

extern "C" void sio_mouse_add_motion(int port, int dx, int dy) {
    SioPad* p = pad_at(port);
    if (p == nullptr || p->port_device != 1) return;
    p->mouse_x = clamp_motion(p->mouse_x + dx);
    p->mouse_y = clamp_motion(p->mouse_y + dy);
}

extern "C" void sio_set_mouse_buttons(int port, int left, int right) {
    SioPad* p = pad_at(port);
    if (p == nullptr || p->port_device != 1) return;
    p->mouse_buttons = uint8_t((left ? 1 : 0) | (right ? 2 : 0));
}

extern "C" void sio_mouse_clear_motion(int port) {
    if (SioPad* p = pad_at(port)) p->mouse_x = p->mouse_y = 0;
}

extern "C" void sio_set_negcon_state(int port, uint16_t buttons, uint8_t twist, uint8_t i, uint8_t ii, uint8_t l) {
    SioPad* p = pad_at(port);
    if (p == nullptr || p->port_device != 2) return;
    const uint16_t b = uint16_t(buttons | 0xC707);
    const uint8_t state[6] = {uint8_t(b), uint8_t(b >> 8), twist, i, ii, l};
    std::memcpy(p->negcon_device, state, 6);
}

extern "C" void sio_set_guncon_state(int port, uint16_t buttons, uint16_t x, uint16_t y) {
    SioPad* p = pad_at(port);
    if (p == nullptr || p->port_device != 3) return;
    const uint16_t b = uint16_t(buttons | 0x9FF7);
    const uint8_t state[6] = {uint8_t(b), uint8_t(b >> 8), uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
    std::memcpy(p->guncon_device, state, 6);
}

// Swapping, legacy configuration and the multitap option are the port's, kept in the first record.
extern "C" void sio_set_pads_swapped(int flag) { g_sio_pad.swapped = flag ? 1 : 0; }
extern "C" int sio_get_pads_swapped(void) { return g_sio_pad.swapped; }

extern "C" void sio_set_legacy_cfg(int flag) {
    g_pad_legacy_cfg = flag ? 1 : 0;
    if (flag) g_sio_pad.config_mode = g_sio_pad2.config_mode = 0;
}
extern "C" int sio_get_legacy_cfg(void) { return g_pad_legacy_cfg; }

extern "C" void sio_set_multitap_analog(int flag) { g_sio_pad.multitap_analog = flag ? 1 : 0; }
extern "C" int sio_get_multitap_analog(void) { return g_sio_pad.multitap_analog; }
extern "C" void sio_set_multitap(int) {}
extern "C" void sio_set_multitap_port(int) {}
extern "C" int sio_get_multitap(void) { return 0; }
extern "C" int sio_get_multitap_port(void) { return 0; }
extern "C" int sio_pad_on_multitap(int) { return 0; }

extern "C" uint16_t sio_get_pad_buttons(void) { return g_sio_pad.buttons; }
extern "C" uint16_t sio_get_pad_buttons_slot(int port) {
    const SioPad* p = pad_at(port);
    return p ? p->buttons : 0xFFFF;
}

extern "C" void sio_get_pad_sticks(int port, uint8_t out[4]) {
    if (const SioPad* p = pad_at(port)) {
        std::memcpy(out, p->sticks, 4);
    } else {
        std::memset(out, 0x80, 4);
    }
}

extern "C" void sio_get_pad_negcon(int port, uint8_t out[3]) {
    const SioPad* p = pad_at(port);
    out[0] = p ? p->negcon_i : 0;
    out[1] = p ? p->negcon_ii : 0;
    out[2] = p ? p->negcon_l : 0;
}

extern "C" int sio_get_pad_analog(int port) { return pad_at(port) ? pad_at(port)->type : 0; }
extern "C" int sio_get_pad_connected(int port) { return pad_at(port) ? (pad_at(port)->connected & 1) : 0; }
extern "C" int sio_get_pad_config_capable(int port) { return pad_at(port) ? pad_at(port)->configurable : 0; }
extern "C" int sio_get_pad_config_mode(int port) { return pad_at(port) ? pad_at(port)->config_mode : 0; }
extern "C" int sio_get_pad_mode_locked(int port) { return pad_at(port) ? pad_at(port)->mode_lock : 0; }
extern "C" int sio_get_pad_mode_button(int port) { return port == 0 ? g_sio_pad.mode_button : 0; }
extern "C" int sio_get_port_device(int port) { return pad_at(port) ? pad_at(port)->port_device : 0; }

extern "C" void sio_get_pad_rumble(int port, uint8_t* small_motor, uint8_t* large_motor) {
    const SioPad* p = pad_at(port);
    const bool live = p && (p->connected & 1);
    if (small_motor) *small_motor = live ? p->small_motor : 0;
    if (large_motor) *large_motor = live ? p->large_motor : 0;
}

extern "C" void sio_get_pad_jogcon_motor(int port, uint8_t* command, uint8_t* force) {
    const SioPad* p = pad_at(port);
    const bool live = p && (p->connected & 1) && p->type == 2;
    if (command) *command = live ? p->jog_command : 0;
    if (force) *force = live ? p->jog_force : 0;
}

extern "C" int sio_get_resolved_digital_pad(int port, PSXResolvedDigitalPad* out) {
    const SioPad* p = pad_at(port);
    if (p == nullptr || out == nullptr || !(p->connected & 1) || p->type != 0) return 0;
    *out = p->stats;
    return 1;
}

extern "C" void sio_netplay_canonicalize_session_pads(void) {
    SioPad& pad = g_sio_pad;
    pad.swapped = 0;
    g_sio.port = 0;
    sio_pad_end_transfer();
    std::memset(pad.reply, 0, sizeof pad.reply);
    if (g_sio.device == SIO_DEVICE_PAD) g_sio.device = SIO_DEVICE_NONE;
    pad.port_device = 0;
    special_defaults(pad);
    pad.connected = 1;
    if (pad.type != 0) {
        pad.type = 0;
        sio_pad_reset_press_stats(pad);
    }
    set_sticks(pad, 0x80, 0x80, 0x80, 0x80);
    pad.buttons = 0xFFFF;
    pad.stats.pressed = 0;
    pad.configurable = 1;
    pad.mode_lock = 0;
    pad.config_mode = 0;
    pad.analog_kind = 1;
    pad.pending_request = SIO_PAD_REQUEST_NONE;
    std::memset(pad.rumble_map, 0xFF, sizeof pad.rumble_map);
    pad.small_motor = pad.large_motor = 0;
}
