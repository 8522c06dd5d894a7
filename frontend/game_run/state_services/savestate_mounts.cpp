// Disc mounts for savestates: the roster checks, the candidate images (the one that held the disc
// before, then the roster's), identification against the expected serial, and the follow-up once
// the load is known.
#include "frontend/game_run/state_services/savestate_mounts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/disc_path.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "state/savestates/disc_digest.h"
#include "state/input_routes/input_route_session.h"
#include "state/netplay.h"
#include "state/replays/replay_identity.h"
#include "state/replays/replay_session.h"

namespace {

struct Roster {
    std::vector<std::string> discs;
    std::vector<std::string> serials;
    std::vector<int32_t> program_discs;
    std::map<int, std::string> mounted_paths;  // disc number -> the image known to hold it
    std::string pending_path, pending_serial;
};

Roster s_roster;

int refuse(char* buffer, size_t size, const char* text) {
    if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%s", text);
    return 0;
}

bool disc_of_this_game(int n) {
    if (n < 1 || size_t(n) > s_roster.discs.size()) return false;
    const auto& p = s_roster.program_discs;
    return p.empty() || std::find(p.begin(), p.end(), n) != p.end();
}

}  // namespace

void savestate_mounts_start_for_run(const PSXZorvV4::GameConfig* config, int mounted_disc, const std::string& path) {
    s_roster = Roster{};
    if (config == nullptr) return;
    for (const auto& disc : config->discs) s_roster.discs.push_back(disc.string());
    s_roster.serials = config->disc_serials;
    s_roster.program_discs = config->program_discs;
    if (mounted_disc > 0 && !path.empty()) s_roster.mounted_paths[mounted_disc] = path;
}

extern "C" int psx_frontend_savestate_mount_disc(int n, char* buffer, size_t size) {
    refuse(buffer, size, "");
    if (!disc_of_this_game(n)) return refuse(buffer, size, "it is not a disc of this game");
    if (psx_netplay_active()) return refuse(buffer, size, "the disc cannot change during netplay");
    if (replay_session_state() != 0) return refuse(buffer, size, "the disc cannot change while a replay records or plays");
    const std::string expected = size_t(n) <= s_roster.serials.size() ? s_roster.serials[size_t(n) - 1] : "";
    std::vector<std::string> candidates;
    if (auto it = s_roster.mounted_paths.find(n); it != s_roster.mounted_paths.end()) candidates.push_back(it->second);
    candidates.push_back(s_roster.discs[size_t(n) - 1]);
    bool some_opened = false;
    for (const std::string& candidate : candidates) {
        const PSXZorvV4::DiscPathResolution resolved = PSXZorvV4::resolve_disc_path(candidate);
        const PSXZorvV4::DiscIdentity id = PSXZorvV4::identify_disc(resolved.mount_path, expected, 0, false, false);
        some_opened = some_opened || id.opened;
        const bool is_disc = id.opened && !resolved.mount_path.empty() &&
                             (expected.empty() || (id.iso_found && id.serial_matched));
        if (!is_disc || !cdrom_restore_mount_begin(resolved.mount_path.c_str())) continue;
        s_roster.pending_path = resolved.mount_path;
        s_roster.pending_serial = id.boot_serial;
        return 1;
    }
    const char* open = expected.empty() ? "" : " (";
    const char* close = expected.empty() ? "" : ")";
    char text[256];
    std::snprintf(text, sizeof text, some_opened ? "the image at its path is not that disc%s%s%s" : "its image%s%s%s was not found",
                  open, expected.c_str(), close);
    return refuse(buffer, size, text);
}

extern "C" void psx_frontend_savestate_mount_result(int n, int ok) {
    cdrom_restore_mount_end(ok);
    if (!ok) return;
    s_roster.mounted_paths[n] = s_roster.pending_path;
    replay_identity_follow_disc(s_roster.pending_serial.c_str(), s_roster.pending_path.c_str());
    std::printf("psxzorv: disc %d mounted for a save state (%s)\n", n, s_roster.pending_path.c_str());
    psx_savestate_menu_note_slots_changed();
}

extern "C" void replay_identity_follow_disc(const char* serial, const char* path) {
    disc_digest_cache_cancel(1);
    replay_digest_thread_join();
    disc_digest_cache_cancel(0);
    {
        std::lock_guard<std::mutex> lock(replay_identity_mutex());
        replay_identity_set_disc(serial, path);
        input_route_session_set_disc(serial, path);
    }
    replay_digest_prefetch_start();
}
