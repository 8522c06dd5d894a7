// Player devices: which host device drives each player's pad, the player's open gamepad and the
// device profile pushed to the serial port.
#include "devices/input/pads/player_devices.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "devices/input/pads/controller_policy.h"
#include "devices/input/input_config.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/mod_pad_transform.h"
#include "devices/sio/sio.h"

namespace {

PlayerInput s_players[kInputPlayers];

// The last profile asserted while the pad could switch modes by itself.
struct LiveAssertion {
    bool valid = false;
    int device = 0;
    int kind = 0;
    int instance = -1;
};
LiveAssertion s_live_assertion;

int hook(int (*fn)(void), int absent) { return fn ? fn() : absent; }

std::string guid_text(SDL_GUID guid) {
    char text[64] = {};
    SDL_GUIDToString(guid, text, sizeof text);
    return text;
}

// A Steam hardware controller: vendor 0x28DE with any product but Steam's virtual gamepad 0x11FF.
bool steam_hardware(SDL_GUID guid) {
    Uint16 vendor = 0, product = 0;
    SDL_GetJoystickGUIDInfo(guid, &vendor, &product, nullptr, nullptr);
    return vendor == 0x28DE && product != 0x11FF;
}

// True when another player has the gamepad open.
bool held_by_other(int player, SDL_JoystickID id) {
    for (int i = 0; i < kInputPlayers; ++i) {
        if (i != player && s_players[i].gamepad != nullptr && s_players[i].instance == int(id)) return true;
    }
    return false;
}

SDL_JoystickID choose_gamepad(int player) {
    const PlayerInput& p = s_players[player];
    int count = 0;
    const SDL_JoystickID* list = SDL_GetJoysticks(&count);
    const std::string wanted = p.guid;
    SDL_JoystickID by_guid = -1, ordinary = -1, steam = -1;
    for (int i = 0; i < count; ++i) {
        // SDL2 numbers joysticks from 0, so 0 is a valid id here.
        const SDL_JoystickID id = list[i];
        if (!SDL_IsGamepad(id) || held_by_other(player, id)) continue;
        const SDL_GUID guid = SDL_GetJoystickGUIDForID(id);
        const std::string text = guid_text(guid);
        if (int(id) == p.last_instance && (wanted.empty() || text == wanted)) return id;
        if (by_guid < 0 && !wanted.empty() && text == wanted) by_guid = id;
        if (steam_hardware(guid)) {
            if (steam < 0) steam = id;
        } else if (ordinary < 0) {
            ordinary = id;
        }
    }
    if (by_guid >= 0) return by_guid;
    return ordinary >= 0 ? ordinary : steam;
}

}  // namespace

PlayerInput* input_players(void) { return s_players; }

const PsxButtonMapping& controller_map_for(const PlayerInput& player) {
    if (player.guid[0] != '\0') {
        const auto found = gamepad_device_maps().find(player.guid);
        if (found != gamepad_device_maps().end()) return found->second;
    }
    return gamepad_default_map();
}

int player_deadzone(const PlayerInput& player) {
    return player.deadzone > 0 ? player.deadzone : input_default_deadzone();
}

void input_players_reset(void) {
    for (int player = 0; player < kInputPlayers; ++player) close_player_of(player);
    for (PlayerInput& p : s_players) p = PlayerInput{};
    s_live_assertion = LiveAssertion{};
}

extern "C" void set_player_device(const char* name, int pad_mode) { set_player_device_of(0, name, pad_mode); }

extern "C" void set_player_device_of(int player, const char* name, int pad_mode) {
    if (player < 0 || player >= kInputPlayers) return;
    PlayerInput& p = s_players[player];
    p.pad_mode = pad_mode;
    p.guid[0] = '\0';
    p.seat_adopted = false;
    const std::string trimmed = trim_copy(name ? name : "");
    std::string n = trimmed;
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n.empty() || n == "none") {
        p.device = PLAYER_DEVICE_NONE;
    } else if (n == "keyboard") {
        p.device = PLAYER_DEVICE_KEYBOARD;
    } else if (n == "mouse") {
        p.device = PLAYER_DEVICE_MOUSE;
    } else if (n == "guncon") {
        p.device = PLAYER_DEVICE_GUNCON;
    } else {
        p.device = PLAYER_DEVICE_GAMEPAD;
        if (n != "auto" && n != "gamepad" && n != "controller") {
            std::snprintf(p.guid, sizeof p.guid, "%s", trimmed.c_str());
        }
    }
}

extern "C" void open_player(void) { open_player_of(0); }

extern "C" void open_player_of(int player) {
    if (player < 0 || player >= kInputPlayers) return;
    PlayerInput& p = s_players[player];
    if (p.device != PLAYER_DEVICE_GAMEPAD || p.gamepad != nullptr) return;
    const SDL_JoystickID id = choose_gamepad(player);
    if (id < 0) return;
    p.gamepad = SDL_OpenGamepad(id);
    if (p.gamepad == nullptr) return;
    p.instance = int(SDL_JoystickInstanceID(SDL_GetGamepadJoystick(p.gamepad)));
    p.last_instance = p.instance;
    const std::string guid = guid_text(SDL_GetJoystickGUID(SDL_GetGamepadJoystick(p.gamepad)));
    std::snprintf(p.guid, sizeof p.guid, "%s", guid.c_str());
    const char* name = SDL_GetGamepadName(p.gamepad);
    p.is_wheel = psx_controller_name_is_wheel(name) != 0;
    std::printf("psxzorv runtime: opened controller for slot %d (instance %d): %s\n", player + 1, p.instance,
                name && name[0] ? name : "(unnamed)");
    if (p.is_wheel) {
        std::printf("psxzorv runtime: steering wheel detected for slot %d; using JogCon SIO input\n", player + 1);
    }
    p.rumble_valid = false;
    p.rumble_refused_logged = false;
}

extern "C" void close_player(void) { close_player_of(0); }

extern "C" void close_player_of(int player) {
    if (player < 0 || player >= kInputPlayers) return;
    PlayerInput& p = s_players[player];
    const JogconHapticBackend backend = psx_jogcon_haptic_backend(&p.ffb.haptic);
    if (p.ffb.active && backend.stop) backend.stop(backend.user);
    psx_jogcon_haptic_close(&p.ffb.haptic);
    p.ffb = JogconFfbState{};
    if (p.gamepad != nullptr) {
        if (p.rumble_small != 0 || p.rumble_large != 0) SDL_RumbleGamepad(p.gamepad, 0, 0, 0);
        SDL_CloseGamepad(p.gamepad);
        p.gamepad = nullptr;
        p.instance = -1;
    }
    p.is_wheel = false;
    p.rumble_small = p.rumble_large = 0;
    p.rumble_valid = false;
    p.rumble_refused_logged = false;
}

extern "C" void refresh_player_devices(void) {
    PlayerInput& p = s_players[0];
    const InputHostHooks& h = input_host_hooks();
    psx_local_mouse_reset();
    const bool netplay = hook(h.netplay_active, 0) != 0;
    bool keep = false;
    if (p.device == PLAYER_DEVICE_GAMEPAD && p.gamepad != nullptr && SDL_GamepadConnected(p.gamepad)) {
        const std::string open = guid_text(SDL_GetJoystickGUID(SDL_GetGamepadJoystick(p.gamepad)));
        keep = p.guid[0] == '\0' || open.empty() || open == p.guid;
    }
    if (!keep) close_player();
    if (p.seat_adopted && p.gamepad == nullptr) {
        p.device = PLAYER_DEVICE_KEYBOARD;
        p.seat_adopted = false;
        p.guid[0] = '\0';
    } else if (p.device == PLAYER_DEVICE_GAMEPAD) {
        open_player();
    }
    if (!netplay && p.device == PLAYER_DEVICE_KEYBOARD) {
        p.device = PLAYER_DEVICE_GAMEPAD;
        p.guid[0] = '\0';
        p.last_instance = -1;
        open_player();
        if (p.gamepad != nullptr) {
            p.seat_adopted = true;
            std::printf("psxzorv runtime: keyboard seat %d adopted controller (instance %d); keyboard binds stay live\n",
                        1, p.instance);
        } else {
            p.device = PLAYER_DEVICE_KEYBOARD;
        }
    }
    if (netplay || hook(h.selfcheck_input_locked, 0) || hook(h.input_route_preserves_ports, 0) ||
        hook(h.replay_state, 0) != 0) {
        return;
    }
    const bool live = live_pad_mode(0) != 0;
    const int kind = p.is_wheel ? 2 : p.pad_mode == PAD_MODE_NEGCON ? 3 : 1;
    if (live && s_live_assertion.valid && s_live_assertion.device == p.device && s_live_assertion.kind == kind &&
        s_live_assertion.instance == p.instance) {
        return;
    }
    s_live_assertion = LiveAssertion{live, p.device, kind, p.instance};
    const int mode = assert_sio_pad_profile(0, 0);
    if (live) {
        sio_reset_dualshock(0);
        return;
    }
    const int transform = mod_pad_transform_initial_type(0);
    int type = 0;
    bool configurable = false;
    if (transform < 0) {
        if (p.is_wheel) {
            type = 2;
            configurable = true;
        } else if (mode == PAD_MODE_NEGCON) {
            type = 3;
        } else if (mode == PAD_MODE_ANALOG) {
            type = 1;
            configurable = true;
        }
    } else if (transform == 1 || transform == 2) {
        type = transform;
        configurable = true;
    } else if (transform == 3) {
        type = 3;
    }
    if (configurable) sio_set_pad_config_capable(0, 1);
    const uint8_t v = type == 3 ? 0 : 0x80;
    sio_set_pad_type(0, type, 0x80, v, v, v);
}

extern "C" int psx_controller_name_is_wheel(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    std::string n = name;
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    static constexpr const char* words[] = {"wheel", "g29",          "g920", "g923",      "g27",
                                            "g25",   "driving force", "t150", "t300",      "t500",
                                            "t248",  "tx racing",     "thrustmaster", "fanatec", "moza"};
    for (const char* w : words) {
        if (n.find(w) != std::string::npos) return 1;
    }
    return 0;
}

extern "C" int live_pad_mode(int player) {
    if (player < 0 || player >= kInputPlayers) return 0;
    const PlayerInput& p = s_players[player];
    const InputHostHooks& h = input_host_hooks();
    if (hook(h.pad_mode_locked, 0) || p.is_wheel || p.pad_mode == PAD_MODE_NEGCON) return 0;
    if (p.device == PLAYER_DEVICE_MOUSE || p.device == PLAYER_DEVICE_GUNCON) return 0;
    if (controller_policy_installed(player) || controller_mode_override(player) >= 0) return 0;
    if (mod_controller_source_present(player) || mod_pad_transform_initial_type(player) >= 0) return 0;
    if (sio_pad_on_multitap(player) || hook(h.netplay_active, 0)) return 0;
    const int replay = hook(h.replay_state, 0);
    if (replay == 3 || replay == 4 || hook(h.selfcheck_input_locked, 0)) return 0;
    if (hook(h.input_from_environment, 0) || hook(h.input_route_recording, 0)) return 0;
    return hook(h.start_consumer_enabled, 0) ? 0 : 1;
}

extern "C" int assert_sio_pad_profile(int player, int connected) {
    if (player < 0 || player >= kInputPlayers) return PAD_MODE_DIGITAL;
    const PlayerInput& p = s_players[player];
    const bool live = live_pad_mode(player) != 0;
    int e = p.pad_mode;
    if (sio_pad_on_multitap(player) && !sio_get_multitap_analog()) e = PAD_MODE_DIGITAL;
    sio_set_port_device(player, p.device == PLAYER_DEVICE_MOUSE ? 1 : p.device == PLAYER_DEVICE_GUNCON ? 3 : 0);
    sio_set_pad_connected(player, p.device != PLAYER_DEVICE_NONE ? 1 : connected);
    sio_set_pad_config_capable(player, live || e != PAD_MODE_DIGITAL || p.is_wheel ? 1 : 0);
    return live ? PAD_MODE_DIGITAL : e;
}
