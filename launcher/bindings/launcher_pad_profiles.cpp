// PlayStation gamepad profiles: the pads remembered in input.ini, their names and dead zones, the
// per-frame matching of connected pads to gamepad players and the profiles written before PLAY.
#include <cstdio>
#include <cstring>

#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_binds_store.h"
#include "launcher/model/system_profiles.h"

namespace {

constexpr int kGamepadSource = 2;

bool ready(const LauncherModel* m) {
    return m != nullptr && m->profile != nullptr && m->profile->id != nullptr &&
           std::strcmp(m->profile->id, "psx") == 0 && launcher_binds_input_ini_path()[0] != '\0';
}

const char* path() { return launcher_binds_input_ini_path(); }

void copy_text(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

bool usable_name(const char* name) { return name != nullptr && name[0] != '\0' && std::strcmp(name, "Gamepad") != 0; }


void stored_name(const char* guid, char* out, size_t size) {
    vui_psx_pad_binds_name(path(), guid, out, static_cast<int>(size));
}

// Pad `id` is held by a gamepad player other than `player`.
bool claimed(const LauncherModel* m, int player, uint32_t id) {
    for (int k = 0; k < 8; ++k) {
        if (k != player && m->settings.source[k] == kGamepadSource &&
            m->settings.gamepad_slot[k] == static_cast<int>(id) + 1) {
            return true;
        }
    }
    return false;
}

// The live pad of a player that has a GUID: its own device first, then any pad with its GUID.
const LauncherGamepadInfo* live_pad(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int count) {
    const char* guid = m->settings.gamepad_guid[p];
    for (int i = 0; i < count; ++i) {
        if (static_cast<int>(pads[i].id) + 1 == m->settings.gamepad_slot[p] && std::strcmp(pads[i].guid, guid) == 0 &&
            !claimed(m, p, pads[i].id)) {
            return &pads[i];
        }
    }
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(pads[i].guid, guid) == 0 && !claimed(m, p, pads[i].id)) return &pads[i];
    }
    return nullptr;
}

// The first listed pad no other gamepad player holds (with a GUID when asked); null when every one
// is held, since one physical pad serves one player.
const LauncherGamepadInfo* free_pad(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int count,
                                    bool need_guid) {
    for (int i = 0; i < count; ++i) {
        if ((!need_guid || pads[i].guid[0] != '\0') && !claimed(m, p, pads[i].id)) return &pads[i];
    }
    return nullptr;
}

void take_pad(LauncherModel* m, int p, const LauncherGamepadInfo& pad) {
    launcher_model_set_source(m, p, kGamepadSource, static_cast<int>(pad.id), pad.name, pad.guid);
}

void bind_device(LauncherModel* m, int p, uint32_t id) {
    m->gamepad_device[p] = static_cast<int>(id);
    m->settings.gamepad_slot[p] = static_cast<int>(id) + 1;
}

void unbind_device(LauncherModel* m, int p) {
    m->gamepad_device[p] = 0;
    m->settings.gamepad_slot[p] = 0;
}

// A known pad no other gamepad player holds, for a player without one while no pad is listed.
bool take_known(LauncherModel* m, int p) {
    const int known = vui_psx_pad_binds_known_count(path());
    for (int i = 0; i < known; ++i) {
        char guid[40];
        if (vui_psx_pad_binds_known_at(path(), i, guid, sizeof guid, nullptr, 0) == 0) continue;
        bool held = false;
        for (int k = 0; k < 8; ++k) {
            held = held || (k != p && m->settings.source[k] == kGamepadSource &&
                            std::strcmp(m->settings.gamepad_guid[k], guid) == 0);
        }
        if (held) continue;
        char name[64];
        stored_name(guid, name, sizeof name);
        if (!usable_name(name)) launcher_binds_pad_fallback_name(guid, name, sizeof name);
        launcher_model_set_source(m, p, kGamepadSource, 0, name, guid);
        return true;
    }
    return false;
}

}  // namespace

void launcher_binds_pad_fallback_name(const char* guid, char* out, size_t size) {
    const size_t n = std::strlen(guid);
    if (n == 0) {
        copy_text(out, size, "Controller");
    } else if (n < 8) {
        std::snprintf(out, size, "Controller %s", guid);
    } else {
        std::snprintf(out, size, "Controller …%s", guid + n - 8);
    }
}

extern "C" int launcher_binds_psx_known_count(void) {
    return launcher_binds_input_ini_path()[0] != '\0' ? vui_psx_pad_binds_known_count(path()) : 0;
}

extern "C" int launcher_binds_psx_known_at(int index, char* guid, int guid_size, char* name, int name_size) {
    if (launcher_binds_input_ini_path()[0] == '\0') return 0;
    return vui_psx_pad_binds_known_at(path(), index, guid, guid_size, name, name_size);
}

extern "C" int launcher_binds_psx_name_is_custom(const char* guid) {
    if (guid == nullptr || guid[0] == '\0' || launcher_binds_input_ini_path()[0] == '\0') return 0;
    return vui_psx_pad_binds_name_is_custom(path(), guid);
}

extern "C" void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player) {
    if (!ready(m)) return;
    const int p = player < 0 ? 0 : player > 7 ? 7 : player;
    if (m->settings.source[p] != kGamepadSource || m->settings.gamepad_guid[p][0] == '\0') return;
    char name[64];
    stored_name(m->settings.gamepad_guid[p], name, sizeof name);
    if (usable_name(name)) copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], name);
    launcher_model_set_deadzone(m, p, vui_psx_pad_binds_deadzone(path(), m->settings.gamepad_guid[p]));
    launcher_binds_refresh(m);
}

extern "C" int launcher_binds_save_psx_gamepad(LauncherModel* m, int player) {
    if (!ready(m) || player < 1 || player > 8) return 0;
    const int p = player - 1;
    const char* guid = m->settings.gamepad_guid[p];
    if (m->settings.source[p] != kGamepadSource || guid[0] == '\0') return 0;
    char name[64];
    if (usable_name(m->gamepad_name[p])) {
        copy_text(name, sizeof name, m->gamepad_name[p]);
    } else {
        launcher_binds_pad_fallback_name(guid, name, sizeof name);
    }
    const int dz = m->settings.deadzone[p];
    const int written = vui_psx_pad_binds_save_profile(
        path(), guid, name, vui_psx_pad_binds_name_is_custom(path(), guid), dz < 0 ? 0 : dz > 100 ? 100 : dz);
    launcher_binds_note_pads_written(written);
    copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], name);
    launcher_binds_refresh(m);
    return written;
}

extern "C" void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name) {
    if (!ready(m) || player < 1 || player > 8 || name == nullptr || name[0] == '\0') return;
    const char* guid = m->settings.gamepad_guid[player - 1];
    if (guid[0] == '\0') return;
    const int written = vui_psx_pad_binds_rename(path(), guid, name);
    launcher_binds_note_pads_written(written);
    if (written != 0) copy_text(m->gamepad_name[player - 1], sizeof m->gamepad_name[player - 1], name);
}

extern "C" void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player) {
    if (!ready(m) || player < 1 || player > 8) return;
    char guid[sizeof m->settings.gamepad_guid[0]];
    copy_text(guid, sizeof guid, m->settings.gamepad_guid[player - 1]);
    if (guid[0] == '\0') return;
    const int written = vui_psx_pad_binds_delete(path(), guid);
    launcher_binds_note_pads_written(written);
    if (written == 0) return;
    for (int p = 0; p < 8; ++p) {
        if (m->settings.source[p] == kGamepadSource && std::strcmp(m->settings.gamepad_guid[p], guid) == 0) {
            launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
        }
    }
    launcher_binds_refresh(m);
}

extern "C" void launcher_binds_hydrate_psx_pad_names(LauncherModel* m) {
    if (!ready(m)) return;
    for (int p = 0; p < 8; ++p) {
        const char* guid = m->settings.gamepad_guid[p];
        if (m->settings.source[p] != kGamepadSource || guid[0] == '\0' || usable_name(m->gamepad_name[p])) continue;
        stored_name(guid, m->gamepad_name[p], sizeof m->gamepad_name[p]);
        if (!usable_name(m->gamepad_name[p])) launcher_binds_pad_fallback_name(guid, m->gamepad_name[p], sizeof m->gamepad_name[p]);
    }
}

extern "C" void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!ready(m)) return;
    if (pads == nullptr || count < 0) count = 0;
    const int visible = launcher_model_visible_player_count(m);
    for (int p = 0; p < visible && p < 8; ++p) {
        if (m->settings.source[p] != kGamepadSource) continue;
        if (m->settings.gamepad_guid[p][0] == '\0') {
            if (count > 0) {
                // Every pad held by another player: the first pad's bindings, without its device
                // (the search below skips the held pad).
                const LauncherGamepadInfo* pad = free_pad(m, p, pads, count, true);
                take_pad(m, p, pad != nullptr ? *pad : pads[0]);
                if (m->settings.gamepad_guid[p][0] == '\0') continue;  // a pad without GUID names no bindings
            } else if (!take_known(m, p)) {
                continue;
            }
        }
        const char* guid = m->settings.gamepad_guid[p];
        char name[64];
        stored_name(guid, name, sizeof name);
        const LauncherGamepadInfo* pad = live_pad(m, p, pads, count);
        if (pad != nullptr) {
            bind_device(m, p, pad->id);
            if (vui_psx_pad_binds_name_is_custom(path(), guid) != 0) {
                if (name[0] != '\0') copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], name);
            } else if (usable_name(pad->name) && std::strcmp(m->gamepad_name[p], pad->name) != 0) {
                copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], pad->name);
                vui_psx_pad_binds_remember(path(), guid, pad->name, -1);
            }
        } else {
            if (usable_name(name)) {
                copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], name);
            } else if (!usable_name(m->gamepad_name[p])) {
                launcher_binds_pad_fallback_name(guid, m->gamepad_name[p], sizeof m->gamepad_name[p]);
            }
            unbind_device(m, p);
        }
    }
}

extern "C" void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!ready(m)) return;
    if (pads == nullptr || count < 0) count = 0;
    // Every gamepad player's profile is written; a player without GUID takes a pad no other player
    // holds, else the first pad's bindings without the pad itself, since one physical pad serves
    // one player.
    for (int p = 0; p < 8; ++p) {
        if (m->settings.source[p] != kGamepadSource) continue;
        if (m->settings.gamepad_guid[p][0] == '\0' && count > 0) {
            const LauncherGamepadInfo* pad = free_pad(m, p, pads, count, false);
            take_pad(m, p, pad != nullptr ? *pad : pads[0]);
            if (pad == nullptr) unbind_device(m, p);
        }
        const char* guid = m->settings.gamepad_guid[p];
        if (guid[0] == '\0') continue;
        const int custom = vui_psx_pad_binds_name_is_custom(path(), guid);
        char name[64];
        if (custom != 0) {
            stored_name(guid, name, sizeof name);
            if (name[0] == '\0') launcher_binds_pad_fallback_name(guid, name, sizeof name);
        } else {
            if (usable_name(m->gamepad_name[p])) {
                copy_text(name, sizeof name, m->gamepad_name[p]);
            } else {
                launcher_binds_pad_fallback_name(guid, name, sizeof name);
            }
            const LauncherGamepadInfo* pad = live_pad(m, p, pads, count);
            if (pad != nullptr) {
                if (pad->name[0] != '\0') copy_text(name, sizeof name, pad->name);
                copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], name);
                bind_device(m, p, pad->id);
            }
        }
        const int dz = m->settings.deadzone[p];
        vui_psx_pad_binds_save_profile(path(), guid, name, custom, dz < 0 ? 0 : dz > 100 ? 100 : dz);
    }
}
