// The mod plan a netplay match commits at start-up.
#include "frontend/game_run/netplay/netplay_mods.h"

#include "frontend/startup/config_steps/game_run_values.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/netplay/netplay_commit.h"
#include "mods/runtime/netplay_profiles.h"
#include "state/netplay.h"

uint32_t netplay_aspect_code(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    const int64_t w = width, h = height;
    if (w * 9 == h * 21) return 2;
    if (w * 9 == h * 16) return 1;
    return 0;
}

bool netplay_commit_mods(const std::string& disc, std::string* error) {
    const PsxLobbyMatchCaps* caps = PSXZorvV4::mod_runtime_lobby_caps();
    const bool lobby = caps != nullptr && caps->valid != 0;
    if (psx_mod_netplay_profile() != nullptr) {
        const GameRunValues& g = game_run_values();
        const uint32_t code = lobby ? netplay_aspect_code(caps->peer_width, caps->peer_height)
                                    : netplay_aspect_code(g.aspect_width, g.aspect_height);
        if (psx_mod_netplay_set_aspect(code) == 0) psx_mod_netplay_set_aspect(0);
        return PSXZorvV4::mod_runtime_commit_netplay(disc, error);
    }
    if (!PSXZorvV4::mod_runtime_netplay_content_negotiation())
        return PSXZorvV4::mod_runtime_commit_netplay_view(disc, error);
    return lobby ? PSXZorvV4::mod_runtime_commit_for_netplay(disc, error)
                 : PSXZorvV4::mod_runtime_commit_for_direct_netplay(disc, error);
}
