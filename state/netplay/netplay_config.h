// Netplay session configuration: its defaults, the PSX_NET* overrides, the lobby address and the
// pad record's normalisation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/input/pads/pad_capture.h"

extern "C" {

// 0 none chosen, 1 ICE, 2 LAN.
enum { PSX_NET_TRANSPORT_NONE = 0, PSX_NET_TRANSPORT_ICE = 1, PSX_NET_TRANSPORT_LAN = 2 };
// 0 delay-based, 1 rollback.
enum { PSX_NET_MODE_DELAY = 0, PSX_NET_MODE_ROLLBACK = 1 };

struct PsxNetplayConfig {
    int32_t enabled;
    int32_t local_slot;
    int32_t launcher_value_a;  // carried for the session; filled only by the launcher's launch
    int32_t launcher_value_b;
    int32_t host_spectates;
    int32_t reserved;
    uint8_t seat_table[32];  // all 0xFF when the launcher names no seats
    int32_t launcher_seat;   // -1 when the launcher names no seats
    int32_t slot_count;
    int32_t launcher_seat_count;
    int32_t slot_mask;
    int32_t input_player;
    int32_t input_delay;
    int32_t prediction_frames;
    int32_t launcher_flag_a;
    int32_t launcher_flag_b;
    int32_t ice_hub_session;
    int32_t force_turn;
    int32_t transport;
    int32_t mode;
    int32_t guest_memcard;
    char content_fp[65];  // 64 hexadecimal digits of the session's content plan, or empty
    uint32_t session_id;
    char bind[64];
    char peer[64];
};
static_assert(sizeof(PsxNetplayConfig) == 312, "PsxNetplayConfig is 312 bytes");
static_assert(offsetof(PsxNetplayConfig, seat_table) == 24);
static_assert(offsetof(PsxNetplayConfig, launcher_seat) == 56);
static_assert(offsetof(PsxNetplayConfig, slot_count) == 60);
static_assert(offsetof(PsxNetplayConfig, input_player) == 72);
static_assert(offsetof(PsxNetplayConfig, guest_memcard) == 108);
static_assert(offsetof(PsxNetplayConfig, content_fp) == 112);
static_assert(offsetof(PsxNetplayConfig, session_id) == 180);
static_assert(offsetof(PsxNetplayConfig, bind) == 184);
static_assert(offsetof(PsxNetplayConfig, peer) == 248);

// Fills the whole record with the defaults (every other byte zero) and returns it; null gives null.
PsxNetplayConfig* psx_netplay_config_defaults(PsxNetplayConfig* config);
// Whether the title's netplay profile allows rollback (non-zero) or holds the session to delay mode.
typedef int (*PsxNetplayRollbackQuery)(void);
// The host installs the mod runtime's answer; null removes it. Without one rollback counts as allowed.
void psx_netplay_set_rollback_query(PsxNetplayRollbackQuery query);
// Applies the PSX_NET* overrides; an unset or empty variable changes nothing. Null does nothing.
// Last, the mode becomes delay when the installed query forbids rollback.
void psx_netplay_apply_env(PsxNetplayConfig* config);
// PSX_NET_LOBBY_URL when set and not empty, else the built-in WebSocket address on port 8765.
const char* psx_lobby_default_url(void);
// Present 1, a type above 3 becomes 0, type 0 centres every stick, types 1 and 2 snap sticks in
// 105..151 to 128, a neGcon snaps only its twist. Returns `pad`; null gives null.
PsxNetPad* psx_netplay_normalize_pad(PsxNetPad* pad);
// The pad model's ports as a session starts them.
void psx_netplay_release_pads(void);

}  // extern "C"
