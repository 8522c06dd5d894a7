// Netplay agreement: the rules peers settle their BIOS, boot switches, seats, build, game,
// transport and hub seats by, and the texts that explain a refused or ended match.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct NetplayBiosOffer {
    int32_t present;
    int32_t can_openbios;
    int32_t has_dump;
    int32_t flag_p;
    uint32_t crc;  // of the dump
    int32_t flag_q;
};
static_assert(sizeof(NetplayBiosOffer) == 24);

// kind 0: everybody boots OpenBIOS; 1: everybody boots the dump with `crc`; 2: refused, with the
// peers behind it (-1 when none).
struct NetplayBiosSettlement {
    int32_t kind;
    uint32_t crc;
    int32_t index_a;
    int32_t index_b;
};
static_assert(sizeof(NetplayBiosSettlement) == 16);

struct NetplayBootSwitches {
    int32_t bios_hle;
    int32_t keep_intro;
    int32_t fast_boot;
};
static_assert(sizeof(NetplayBootSwitches) == 12);

NetplayBiosSettlement netplay_bios_settle(const NetplayBiosOffer* offers, int count);
// "openbios" for kind 0, "scph1001" for 1, else "".
const char* netplay_bios_token(int kind);
// "%08x", or "" for 0. Returns `buffer`.
const char* netplay_bios_format_crc(uint32_t crc, char* buffer, size_t size);
// Eight hexadecimal digits after optional spaces and tabs, followed only by white space; else 0.
uint32_t netplay_bios_parse_crc(const char* text);
// The retail model name of a known image, else "BIOS %08x". Returns `buffer`.
const char* netplay_bios_describe_crc(uint32_t crc, char* buffer, size_t size);
// The user text of a refused (kind 2) settlement; "" for any other. Returns `buffer`.
const char* netplay_bios_describe_refusal(const NetplayBiosSettlement* settlement, const NetplayBiosOffer* offers,
                                          int count, char* buffer, size_t size);
// The user sentence of a match-ending reason key, or null.
const char* netplay_exit_reason_text(const char* key);
// The user text of a failed session start, and its variant for reports that names no address.
// Both clear the buffer first and return the length written.
int netplay_start_failure_text(int code, int library_present, const char* bind, const char* peer, int error_kind,
                               int system_error, const char* system_text, char* buffer, size_t size);
int netplay_start_failure_report_text(int code, int library_present, const char* bind, const char* peer,
                                      int error_kind, int system_error, const char* system_text, char* buffer,
                                      size_t size);
// 1 address in use, 2 not allowed, 3 not a local address, 0 otherwise.
int bind_error_kind(int system_error);
// 0 for a pad or the keyboard (kind 0, text ""); 1 with the refusal text for a mouse (1), a neGcon
// (2), a GunCon (3) or any other device on `port`.
int netplay_seat_refusal(int device_kind, int port, char* buffer, size_t size);
// Copies the local switches into `agreed` as 0 or 1; 1 when any of the three changed.
int netplay_boot_mode_settle(const NetplayBootSwitches* local, NetplayBootSwitches* agreed);
// 1 when `first_seen` is set and at least `limit` ms lie between it and `now` (wrapping).
int netplay_boot_mismatch_final(uint32_t first_seen, uint32_t now, uint32_t limit);
// Line 7 (version) or 8 (game) of a LAN join text into the buffer; null, buffer emptied, when the
// text has too few lines.
const char* netplay_lan_join_version(const char* join, char* buffer, size_t size);
const char* netplay_lan_join_game(const char* join, char* buffer, size_t size);
// Trimmed byte equality; an empty version reads as "dev", an empty game never agrees.
int netplay_lan_version_ok(const char* a, const char* b);
int netplay_lan_game_ok(const char* a, const char* b);
int psx_transport_decide(int transport, int a, int f, int f2, int f3, int f4, int b);
// Maps each of a hub's connected seats to a session slot 1..slot_count-1: by session id (`use_ids`,
// `session_ids` indexed by slot) or by slot number (`offset` adds 1). 0 and `slots` written per
// seat; -1 with `*error` 1..4 (see psx_ice_hub_map_error_text).
int psx_ice_hub_map_seats(const int32_t* session_ids, int use_ids, int slot_count, int offset, const int32_t* seats,
                          int seat_count, int32_t* slots, int* error);
const char* psx_ice_hub_map_error_text(int error);

}  // extern "C"
