// The binding facade's keyboard-profile operations and "Load from file": the PlayStation profile
// only; players count from 1 and become the profile store's players counted from 0.
#include <cstring>

#include "launcher/bindings/kb_profiles.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/psx_keybinds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"

namespace {

char s_folder[1024];

bool is_psx(const LauncherModel* m) {
    return m != nullptr && m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

// The folder is looked up again before every operation: the environment may have changed.
const char* folder() {
    vui_psx_kb_profiles_dir(s_folder, sizeof s_folder);
    return s_folder;
}

const char* keys() { return launcher_binds_keybinds_path(); }

}  // namespace

extern "C" const char* launcher_binds_psx_kb_profiles_dir(void) { return folder(); }

extern "C" int launcher_binds_load_psx_keyboard(LauncherModel* m, int player, const char* path) {
    if (!is_psx(m)) return 0;
    const int loaded = player >= 1 ? vui_psx_binds_load_profile(keys(), player - 1, path) : 0;
    if (loaded != 0) launcher_binds_note_keys_written(vui_psx_binds_written());
    launcher_binds_refresh(m);
    return loaded == 0 ? 0 : vui_psx_binds_written() != 0 ? 1 : -1;
}

extern "C" int launcher_binds_psx_kb_profile_list(LauncherModel* m, char* names, int capacity) {
    return is_psx(m) ? vui_psx_kb_profiles_list(folder(), names, capacity) : 0;
}

extern "C" int launcher_binds_psx_kb_profile_in_use(LauncherModel* m, int player, char* out, int size) {
    if (out != nullptr && size > 0) out[0] = '\0';
    return is_psx(m) ? vui_psx_kb_profile_in_use(folder(), keys(), player - 1, out, size) : 0;
}

extern "C" int launcher_binds_psx_kb_profile_save_as(LauncherModel* m, int player, const char* name, int overwrite) {
    return is_psx(m) ? vui_psx_kb_profile_save_as(folder(), name, keys(), player - 1, overwrite) : kKbProfileFailed;
}

extern "C" int launcher_binds_psx_kb_profile_load(LauncherModel* m, int player, const char* name) {
    if (!is_psx(m)) return kKbProfileFailed;
    const int status = vui_psx_kb_profile_load(folder(), name, keys(), player - 1);
    if (status == kKbProfileDone || status == kKbProfileFailed) launcher_binds_note_keys_written(vui_psx_binds_written());
    launcher_binds_refresh(m);
    return status;
}

extern "C" int launcher_binds_psx_kb_profile_rename(LauncherModel* m, const char* old_name, const char* new_name) {
    return is_psx(m) ? vui_psx_kb_profile_rename(folder(), old_name, new_name) : kKbProfileFailed;
}

extern "C" int launcher_binds_psx_kb_profile_delete(LauncherModel* m, const char* name) {
    return is_psx(m) ? vui_psx_kb_profile_delete(folder(), name) : kKbProfileFailed;
}
