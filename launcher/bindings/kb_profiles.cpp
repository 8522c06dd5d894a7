// Keyboard profiles: the shared folder, the names it allows, and listing, saving, loading, renaming
// and deleting profiles; the keys themselves are read and written by the PS1 keyboard store.
#include "launcher/bindings/kb_profiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bindings/psx_keybinds.h"
#include "runtime/env_switch.h"

namespace {

constexpr size_t kMaxName = 32;
constexpr size_t kMaxFiles = 128;

char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool same_folded(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

bool kbp_is_default(const std::string& name) { return same_folded(name, "default"); }

// Letters folded first, then plain bytes.
bool kbp_order(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (fold(a[i]) != fold(b[i])) return static_cast<unsigned char>(fold(a[i])) < static_cast<unsigned char>(fold(b[i]));
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool is_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The usable profile names of the folder: regular files named "<name>.ini", sorted, the first 128.
std::vector<std::string> kbp_files(const char* folder) {
    std::vector<std::string> names;
    DIR* dir = folder != nullptr && folder[0] != '\0' ? opendir(folder) : nullptr;
    if (dir == nullptr) return names;
    while (const dirent* e = readdir(dir)) {
        const std::string file = e->d_name;
        // ".ini" exactly: profile paths are always formed with ".ini", and this file system tells cases apart.
        if (file.size() < 5 || file.size() - 4 > kMaxName || file.compare(file.size() - 4, 4, ".ini") != 0) continue;
        const std::string stem = file.substr(0, file.size() - 4);
        if (vui_psx_kb_profile_check_name(stem.c_str()) == 0 && is_file(std::string(folder) + "/" + file)) {
            names.push_back(stem);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), kbp_order);
    if (names.size() > kMaxFiles) names.resize(kMaxFiles);
    return names;
}

// The listed name equal to `name`, else the first equal without regard to case; empty when none.
std::string listed(const std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return name;
    for (const std::string& n : names) {
        if (same_folded(n, name)) return n;
    }
    return "";
}

// "<folder>/<name>.ini"; empty when it would not fit a 1,024-byte path.
std::string profile_path(const char* folder, const std::string& name) {
    const std::string path = std::string(folder) + "/" + name + ".ini";
    return path.size() < 1024 ? path : "";
}

void make_folders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0755);
    }
}

bool has_folder(const char* folder) { return folder != nullptr && folder[0] != '\0'; }

}  // namespace

extern "C" int vui_psx_kb_profiles_dir(char* out, int size) {
    if (out == nullptr || size <= 0) return 0;
    out[0] = '\0';
    std::string folder;
    const char* own = env_switch_value("PSXZORV_KEYBOARD_PROFILES_DIR");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (own != nullptr) {
        folder = own;
    } else if (xdg != nullptr && xdg[0] != '\0') {
        folder = std::string(xdg) + "/psxzorv/keyboard-profiles";
    } else if (home != nullptr && home[0] != '\0') {
        folder = std::string(home) + "/.local/share/psxzorv/keyboard-profiles";
    }
    if (folder.empty() || folder.size() >= static_cast<size_t>(size)) return 0;
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return 1;
}

extern "C" int vui_psx_kb_profile_check_name(const char* name) {
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > kMaxName) return kKbProfileBadName;
    const std::string n = name;
    for (const char c : n) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr(" -_.()+", c) == nullptr) return kKbProfileBadName;
    }
    if (n.front() == ' ' || n.front() == '.' || n.back() == ' ' || n.back() == '.') return kKbProfileBadName;
    const std::string stem = n.substr(0, n.find('.'));
    for (const char* device : {"con", "prn", "aux", "nul"}) {
        if (same_folded(stem, device)) return kKbProfileBadName;
    }
    if (stem.size() == 4 && (same_folded(stem.substr(0, 3), "com") || same_folded(stem.substr(0, 3), "lpt")) &&
        std::isdigit(static_cast<unsigned char>(stem[3]))) {
        return kKbProfileBadName;
    }
    return kbp_is_default(n) ? kKbProfileReserved : kKbProfileDone;
}

extern "C" int vui_psx_kb_profiles_list(const char* folder, char* slots, int capacity) {
    if (slots == nullptr || capacity < 1) return 0;
    std::snprintf(slots, kKbProfileNameSlot, "Default");
    int written = 1;
    for (const std::string& name : kbp_files(folder)) {
        if (written >= capacity) break;
        std::snprintf(slots + static_cast<size_t>(written) * kKbProfileNameSlot, kKbProfileNameSlot, "%s", name.c_str());
        ++written;
    }
    return written;
}

extern "C" int vui_psx_kb_profile_save_as(const char* folder, const char* name, const char* keybinds_path, int player,
                                          int overwrite) {
    const int rule = vui_psx_kb_profile_check_name(name);
    if (rule != kKbProfileDone) return rule;
    if (!has_folder(folder)) return kKbProfileFailed;
    struct stat st {};
    const std::string exact = profile_path(folder, name);
    const bool present = !exact.empty() && stat(exact.c_str(), &st) == 0;
    const std::string existing = present ? std::string(name) : listed(kbp_files(folder), name);
    if (!existing.empty() && overwrite == 0) return kKbProfileExists;
    const std::string path = profile_path(folder, existing.empty() ? name : existing);
    if (path.empty()) return kKbProfileFailed;
    if (existing.empty()) make_folders(folder);
    return vui_psx_binds_save_profile(keybinds_path, player, path.c_str()) != 0 ? kKbProfileDone : kKbProfileFailed;
}

extern "C" int vui_psx_kb_profile_load(const char* folder, const char* name, const char* keybinds_path, int player) {
    if (name == nullptr) return kKbProfileBadName;
    if (kbp_is_default(name)) {
        // A reset that keybinds.ini did not take is a failure, not a silent success.
        const int written = vui_psx_binds_reset(keybinds_path, player);
        return written != 0 && vui_psx_binds_is_default(keybinds_path, player) != 0 ? kKbProfileDone : kKbProfileFailed;
    }
    if (vui_psx_kb_profile_check_name(name) != kKbProfileDone) return kKbProfileBadName;
    const std::string found = has_folder(folder) ? listed(kbp_files(folder), name) : "";
    if (found.empty()) return kKbProfileMissing;
    const std::string path = profile_path(folder, found);
    if (path.empty()) return kKbProfileFailed;
    if (vui_psx_binds_load_profile(keybinds_path, player, path.c_str()) == 0) return kKbProfileNoKeys;
    return vui_psx_binds_written() != 0 ? kKbProfileDone : kKbProfileFailed;
}

extern "C" int vui_psx_kb_profile_rename(const char* folder, const char* old_name, const char* new_name) {
    if (old_name != nullptr && kbp_is_default(old_name)) return kKbProfileReserved;
    const int rule = vui_psx_kb_profile_check_name(new_name);
    if (rule != kKbProfileDone) return rule;
    if (vui_psx_kb_profile_check_name(old_name) != kKbProfileDone) return kKbProfileBadName;
    const std::vector<std::string> names = has_folder(folder) ? kbp_files(folder) : std::vector<std::string>();
    const std::string from = listed(names, old_name);
    if (from.empty()) return kKbProfileMissing;
    if (!same_folded(from, new_name) && !listed(names, new_name).empty()) return kKbProfileExists;
    const std::string source = profile_path(folder, from);
    const std::string target = profile_path(folder, new_name);
    if (source.empty() || target.empty()) return kKbProfileFailed;
    if (source == target) return kKbProfileDone;
    // Only a change of letter case on a folder that ignores case may find the source at the target.
    struct stat from_st {};
    struct stat to_st {};
    if (stat(target.c_str(), &to_st) == 0 &&
        (stat(source.c_str(), &from_st) != 0 || from_st.st_dev != to_st.st_dev || from_st.st_ino != to_st.st_ino)) {
        return kKbProfileExists;
    }
    return std::rename(source.c_str(), target.c_str()) == 0 ? kKbProfileDone : kKbProfileFailed;
}

extern "C" int vui_psx_kb_profile_delete(const char* folder, const char* name) {
    if (name == nullptr) return kKbProfileBadName;
    if (kbp_is_default(name)) return kKbProfileReserved;
    if (vui_psx_kb_profile_check_name(name) != kKbProfileDone) return kKbProfileBadName;
    const std::string found = has_folder(folder) ? listed(kbp_files(folder), name) : "";
    if (found.empty()) return kKbProfileMissing;
    const std::string path = profile_path(folder, found);
    return !path.empty() && std::remove(path.c_str()) == 0 ? kKbProfileDone : kKbProfileFailed;
}

extern "C" int vui_psx_kb_profile_in_use(const char* folder, const char* keybinds_path, int player, char* out,
                                         int size) {
    std::string name;
    if (vui_psx_binds_is_default(keybinds_path, player) != 0) {
        name = "Default";
    } else {
        for (const std::string& n : has_folder(folder) ? kbp_files(folder) : std::vector<std::string>()) {
            const std::string path = profile_path(folder, n);
            if (!path.empty() && vui_psx_binds_matches_profile(keybinds_path, player, path.c_str()) != 0) {
                name = n;
                break;
            }
        }
    }
    if (out != nullptr && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", name.c_str());
    return name.empty() ? 0 : 1;
}
