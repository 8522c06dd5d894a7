// The room as the lobby screens draw it: a per-frame copy out of the product's netplay callbacks,
// and the mod files a room still needs.
#include "launcher/netplay_screens/lobby_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/lobby_prompts.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/setup/prep_job.h"

namespace {

// The operation in slot `n` of the table, or null.
using netplay_table::slot;
using netplay_table::user;

// Appends "<, >text" to a fixed text, cut at its capacity.
void append_listed(char* out, size_t size, const char* text) {
    const size_t used = std::strlen(out);
    std::snprintf(out + used, size - used, "%s%s", used != 0 ? ", " : "", text);
}

const ZorvLauncherCModProvider* resources_provider(const LauncherModel* model) {
    const ZorvLauncherCModProvider* p = model != nullptr && model->game != nullptr ? model->game->mod_provider : nullptr;
    return p != nullptr && p->feature_resource_count != nullptr && p->feature_resource_get != nullptr ? p : nullptr;
}

// Calls `each` with every resource record of a feature.
template <typename Each>
void each_resource(const ZorvLauncherCModProvider* p, const std::string& package, const std::string& feature,
                   Each each) {
    const int count = p->feature_resource_count(p->context, package.c_str(), feature.c_str());
    for (int i = 0; i < count; ++i) {
        ZorvLauncherCModResource resource;
        std::memset(&resource, 0, sizeof resource);
        if (p->feature_resource_get(p->context, package.c_str(), feature.c_str(), i, &resource) != 0) each(resource);
    }
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t at = std::min(text.find(separator, from), text.size());
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return pieces;
}

}  // namespace

void lobby_member_terminate(ZorvLauncherCNetplayMember* m) {
    m->name[sizeof m->name - 1] = '\0';
    m->account_id[sizeof m->account_id - 1] = '\0';
    m->country[sizeof m->country - 1] = '\0';
    m->needed_files[sizeof m->needed_files - 1] = '\0';
}

void lobby_mod_terminate(ZorvLauncherCNetplayLobbyMod* mod) {
    mod->package_id[sizeof mod->package_id - 1] = '\0';
    mod->version[sizeof mod->version - 1] = '\0';
    mod->title[sizeof mod->title - 1] = '\0';
    mod->note[sizeof mod->note - 1] = '\0';
    mod->host_runs[sizeof mod->host_runs - 1] = '\0';
    mod->features[sizeof mod->features - 1] = '\0';
}

std::string lobby_files_labels(const LauncherModel* model, const char* needed) {
    if (needed == nullptr) return "";
    const ZorvLauncherCModProvider* provider = resources_provider(model);
    std::vector<std::string> labels;
    const auto add = [&](const std::string& label) {
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    };
    for (const std::string& piece : split(needed, ';')) {
        const size_t slash = piece.find('/');
        if (piece.empty() || slash == std::string::npos) continue;
        const std::string package = piece.substr(0, slash);
        const std::string feature = piece.substr(slash + 1);
        std::vector<std::string> found;
        if (provider != nullptr) {
            each_resource(provider, package, feature, [&](const ZorvLauncherCModResource& r) {
                if (r.required != 0) found.emplace_back(r.label);
            });
        }
        if (found.empty()) found.push_back(feature);
        for (const std::string& label : found) add(label);
    }
    std::string joined;
    for (const std::string& label : labels) joined += (joined.empty() ? "" : ", ") + label;
    return joined;
}

std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* model,
                                                        const ZorvLauncherCNetplayCallbacks* table) {
    std::vector<LobbyMissingFile> missing;
    const ZorvLauncherCModProvider* provider = resources_provider(model);
    const auto count = slot<int (*)(void*)>(table, NP_SLOT_LOBBY_MOD_COUNT);
    const auto get = slot<int (*)(void*, int, ZorvLauncherCNetplayLobbyMod*)>(table, NP_SLOT_LOBBY_MOD_GET);
    if (provider == nullptr || count == nullptr || get == nullptr) return missing;
    const int mods = count(user(table));
    for (int i = 0; i < mods; ++i) {
        ZorvLauncherCNetplayLobbyMod mod;
        std::memset(&mod, 0, sizeof mod);
        if (get(user(table), i, &mod) == 0 || mod.installed == 0) continue;
        lobby_mod_terminate(&mod);
        for (const std::string& feature : split(mod.features, ',')) {
            if (feature.empty()) continue;
            each_resource(provider, mod.package_id, feature, [&](const ZorvLauncherCModResource& r) {
                if (r.required == 0 || r.verified != 0) return;
                const bool known = std::any_of(missing.begin(), missing.end(), [&](const LobbyMissingFile& f) {
                    return std::strcmp(f.resource.label, r.label) == 0;
                });
                if (!known) missing.push_back(LobbyMissingFile{mod.package_id, feature, mod.title, r});
            });
        }
    }
    return missing;
}

void np_lobby_snapshot(LauncherModel* model, const ZorvLauncherCNetplayCallbacks* table, LobbySnapshot* out) {
    std::memset(out, 0, sizeof *out);
    const auto is_host = slot<int (*)(void*)>(table, NP_SLOT_IS_HOST);
    const auto member_count = slot<int (*)(void*)>(table, NP_SLOT_MEMBER_COUNT);
    const auto member_get = slot<int (*)(void*, int, ZorvLauncherCNetplayMember*)>(table, NP_SLOT_MEMBER_GET);
    const auto capacity = slot<int (*)(void*)>(table, NP_SLOT_ROOM_CAPACITY);
    const auto has_spectators = slot<int (*)(void*)>(table, NP_SLOT_HAS_SPECTATORS);
    const auto spectator_capacity = slot<int (*)(void*)>(table, NP_SLOT_SPECTATOR_CAPACITY);
    const auto first_seat = slot<int (*)(void*, int)>(table, NP_SLOT_SPECTATOR_FIRST_SEAT);
    const auto link_mode = slot<int (*)(void*)>(table, NP_SLOT_LINK_MODE);
    const auto link_lobby = slot<int (*)(void*)>(table, NP_SLOT_LINK_LOBBY);
    out->local_host = is_host != nullptr && is_host(user(table)) != 0 ? 1 : 0;
    const int members = member_count != nullptr ? member_count(user(table)) : 0;

    int room = 0;
    if (capacity != nullptr && (room = capacity(user(table))) >= 2) {
        g_netplay_screen.room_size_cache = room;
    } else if (g_netplay_screen.room_size_cache > 0) {
        room = g_netplay_screen.room_size_cache;
    } else {
        room = launcher_model_netplay_room_max_players(model, g_netplay_screen.lan_lobby);
    }
    out->seat_count = std::clamp(room, 2, 8);

    if (has_spectators != nullptr && has_spectators(user(table)) != 0) {
        out->spectator_places = std::min(spectator_capacity != nullptr ? spectator_capacity(user(table)) : 0, 4);
        out->first_spectator_seat = first_seat != nullptr ? first_seat(user(table), 0) : 0;
        if (out->first_spectator_seat <= 0) out->spectator_places = 0;
    }
    for (int i = 0; i < members && member_get != nullptr; ++i) {
        ZorvLauncherCNetplayMember record;
        std::memset(&record, 0, sizeof record);
        if (member_get(user(table), i, &record) == 0) continue;
        lobby_member_terminate(&record);
        if (record.spectator == 0) {
            if (record.seat < 0 || record.seat > 7) continue;
            out->players[record.seat] = record;
            out->player_present[record.seat] = record.name[0] != '\0' ? 1 : 0;
        } else {
            const int place = record.seat - out->first_spectator_seat;
            if (out->spectator_places == 0 || place < 0 || place >= out->spectator_places) continue;
            out->spectators[place] = record;
            out->spectator_present[place] = record.name[0] != '\0' ? 1 : 0;
        }
    }
    for (int seat = 0; seat < out->seat_count; ++seat) {
        if (!out->player_present[seat]) continue;
        ++out->seated;
        const ZorvLauncherCNetplayMember& m = out->players[seat];
        if (m.host != 0) continue;
        if (m.needs_report != 0 && m.local == 0 && m.missing_mods == 0 && m.unselected_files > 0) {
            ++out->file_needing_count;
            char entry[256];
            std::snprintf(entry, sizeof entry, "%s (%s)", m.name, lobby_files_labels(model, m.needed_files).c_str());
            append_listed(out->file_needing, sizeof out->file_needing, entry);
        }
        if (m.ready == 0 || (m.needs_report != 0 && m.missing_mods > 0)) {
            ++out->blocking_count;
            append_listed(out->blocking_names, sizeof out->blocking_names, m.name);
        }
    }
    const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(model, table);
    out->local_missing_count = int32_t(missing.size());
    for (const LobbyMissingFile& f : missing) append_listed(out->local_missing, sizeof out->local_missing, f.resource.label);
    out->cannot_launch = launcher_model_can_launch(model) == 0 ? 1 : 0;
    if (room >= 4) {
        if (link_mode != nullptr && link_mode(user(table)) == 1) {
            out->link = 1;
        } else if (link_lobby != nullptr) {
            out->link = link_lobby(user(table)) != 0 ? 1 : 0;
        }
    }
}
