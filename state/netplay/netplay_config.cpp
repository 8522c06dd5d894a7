// Netplay session configuration: its defaults, the PSX_NET* overrides, the lobby address and the
// pad record's normalisation.
#include "state/netplay/netplay_config.h"

#include <cstdlib>
#include <cstring>

#include "devices/sio/sio.h"

namespace {

constexpr const char* kLobbyUrl = "ws://localhost:8765";
PsxNetplayRollbackQuery s_rollback_allowed = nullptr;

// The variable's value when it is set and not empty.
const char* env_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

void env_int(const char* name, int32_t* field) {
    if (const char* value = env_value(name)) *field = int32_t(std::strtol(value, nullptr, 10));
}

void env_text(const char* name, char* field, size_t size) {
    const char* value = env_value(name);
    if (value == nullptr) return;
    std::strncpy(field, value, size - 1);
    field[size - 1] = '\0';
}

bool either(const char* value, const char* a, const char* b) {
    return std::strcmp(value, a) == 0 || std::strcmp(value, b) == 0;
}

}  // namespace

extern "C" PsxNetplayConfig* psx_netplay_config_defaults(PsxNetplayConfig* config) {
    if (config == nullptr) return nullptr;
    std::memset(config, 0, sizeof *config);
    config->slot_count = 2;
    config->input_player = -1;
    config->input_delay = 2;
    config->prediction_frames = 4;
    config->session_id = 1;
    std::strcpy(config->bind, "0.0.0.0:7777");
    return config;
}

extern "C" void psx_netplay_apply_env(PsxNetplayConfig* config) {
    if (config == nullptr) return;
    if (const char* value = env_value("PSX_NETPLAY"); value != nullptr && value[0] != '0') config->enabled = 1;
    env_int("PSX_NET_SLOT", &config->local_slot);
    env_int("PSX_NET_SLOTS", &config->slot_count);
    env_int("PSX_NET_INPUT_PLAYER", &config->input_player);
    env_int("PSX_NET_DELAY", &config->input_delay);
    env_int("PSX_NET_PREDICTION", &config->prediction_frames);
    if (const char* value = env_value("PSX_NET_SESSION_ID")) {
        config->session_id = uint32_t(std::strtoul(value, nullptr, 10));
    }
    env_text("PSX_NET_BIND", config->bind, sizeof config->bind);
    env_text("PSX_NET_PEER", config->peer, sizeof config->peer);
    if (const char* value = env_value("PSX_NET_TRANSPORT")) {
        if (either(value, "ice", "ICE")) config->transport = PSX_NET_TRANSPORT_ICE;
        if (either(value, "lan", "LAN")) config->transport = PSX_NET_TRANSPORT_LAN;
    }
    if (const char* value = env_value("PSX_NET_FORCE_TURN"); value != nullptr && value[0] != '0') {
        config->force_turn = 1;
    }
    if (const char* value = env_value("PSX_NET_MODE")) {
        if (either(value, "rollback", "rb")) config->mode = PSX_NET_MODE_ROLLBACK;
        if (either(value, "delay", "delay-sync")) config->mode = PSX_NET_MODE_DELAY;
    }
    if (const char* value = env_value("PSX_NET_GUEST_MEMCARD")) config->guest_memcard = value[0] == '0' ? 0 : 1;
    if (const char* value = env_value("PSX_NET_HOST_SPECTATES")) config->host_spectates = value[0] == '0' ? 0 : 1;
    if (s_rollback_allowed != nullptr && s_rollback_allowed() == 0) config->mode = PSX_NET_MODE_DELAY;
}

extern "C" void psx_netplay_set_rollback_query(PsxNetplayRollbackQuery query) { s_rollback_allowed = query; }

extern "C" const char* psx_lobby_default_url(void) {
    const char* value = env_value("PSX_NET_LOBBY_URL");
    return value != nullptr ? value : kLobbyUrl;
}

extern "C" PsxNetPad* psx_netplay_normalize_pad(PsxNetPad* pad) {
    if (pad == nullptr) return nullptr;
    pad->present = 1;
    if (pad->type > 3) pad->type = 0;
    const int snapped = pad->type == 0 ? 0 : pad->type == 3 ? 1 : 4;
    for (int i = 0; i < 4; ++i) {
        if (pad->type == 0) {
            pad->sticks[i] = 0x80;
        } else if (i < snapped && pad->sticks[i] >= 105 && pad->sticks[i] <= 151) {
            pad->sticks[i] = 128;
        }
    }
    return pad;
}

extern "C" void psx_netplay_release_pads(void) { sio_netplay_canonicalize_session_pads(); }
