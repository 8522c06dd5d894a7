// Host input files: input.ini (the gamepad mapping) and the locations of keybinds.ini and config.ini.
#include "devices/input/input_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devices/input/pads/gamepad_map.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"
#include "runtime/atomic_write.h"
#include "runtime/program_file.h"

namespace {

constexpr int kBuiltinDeadzone = 3277;
int s_default_deadzone = kBuiltinDeadzone;

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string user_dir() {
    const InputHostHooks& h = input_host_hooks();
    const char* dir = h.user_dir ? h.user_dir() : nullptr;
    return dir ? dir : "";
}

bool regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string build_default_text() {
    std::string text =
        "; PSXZorv input mapping. PSX buttons are active when any listed source is pressed.\n"
        "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
        "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
        "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
        "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.\n"
        "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
        "\n"
        "[controller]\n"
        "enabled = true\n"
        "device = 0\n"
        "deadzone = 3277\n"
        "\n"
        "[mapping]\n";
    const PsxButtonMapping& map = gamepad_default_map();
    for (size_t i = 0; i < kPsxButtonMapSlots; ++i) {
        text += map[i].name + " = " + gamepad_builtin_source(i) + "\n";
    }
    return text;
}

void reset_default_map() {
    PsxButtonMapping& map = gamepad_default_map();
    for (PsxButtonMap& slot : map) slot.sources.clear();
    for (size_t i = 0; i < kPsxButtonMapSlots; ++i) apply_sources_to_map(map, map[i].name, gamepad_builtin_source(i));
    gamepad_device_maps().clear();
}

void read_input_ini(std::ifstream& file) {
    bool enabled = true;
    PsxButtonMapping* section_map = nullptr;
    bool controller = false;
    std::string line;
    while (std::getline(file, line)) {
        const size_t cut = line.find_first_of("#;");
        if (cut != std::string::npos) line.resize(cut);
        line = trim_copy(line);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string name = lower(trim_copy(line.substr(1, line.size() - 2)));
            controller = name == "controller";
            section_map = nullptr;
            if (name == "mapping") {
                section_map = &gamepad_default_map();
            } else if (name.size() > 8 && name.compare(0, 8, "mapping.") == 0) {
                auto& maps = gamepad_device_maps();
                const std::string guid = name.substr(8);
                auto found = maps.find(guid);
                if (found == maps.end()) found = maps.emplace(guid, gamepad_default_map()).first;
                section_map = &found->second;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = lower(trim_copy(line.substr(0, eq)));
        const std::string value = trim_copy(line.substr(eq + 1));
        if (controller) {
            const std::string v = lower(value);
            if (key == "enabled") {
                if (v == "1" || v == "on" || v == "yes" || v == "true") enabled = true;
                if (v == "0" || v == "no" || v == "off" || v == "false") enabled = false;
            } else if (key == "deadzone") {
                s_default_deadzone = std::clamp(std::atoi(value.c_str()), 0, 32767);
            }
        } else if (section_map != nullptr) {
            apply_sources_to_map(*section_map, key, value);
        }
    }
    if (enabled) return;
    for (PsxButtonMap& slot : gamepad_default_map()) slot.sources.clear();
    for (auto& entry : gamepad_device_maps()) {
        for (PsxButtonMap& slot : entry.second) slot.sources.clear();
    }
}

}  // namespace

const std::string& input_ini_default_text(void) {
    static const std::string text = build_default_text();
    return text;
}

int input_default_deadzone(void) { return s_default_deadzone; }

void input_set_default_deadzone(int value) { s_default_deadzone = std::clamp(value, 0, 32767); }

std::string input_files_folder(const char* argv0) {
    const std::string dir = user_dir();
    if (!dir.empty()) return dir;
    const std::filesystem::path parent = std::filesystem::path(program_file_from_argv(argv0)).parent_path();
    return parent.empty() ? "." : parent.string();
}

void keybinds_anchor(std::string* out, const char* argv0) {
    if (out == nullptr) return;
    const std::string dir = user_dir();
    *out = !dir.empty() ? dir + "/" : program_file_from_argv(argv0);
}

extern "C" void load_input_config(const char* argv0) {
    reset_default_map();
    const std::string path = input_files_folder(argv0) + "/input.ini";
    atomic_write_remove_stale_beside(path.c_str());
    struct stat st {};
    std::string error;
    if (stat(path.c_str(), &st) != 0) {
        if (!psx::atomic_write_file(path, input_ini_default_text(), &error)) {
            std::fprintf(stderr, "psxzorv: could not create %s: %s\n", path.c_str(), error.c_str());
        }
    } else {
        std::ifstream file(path);
        if (file) read_input_ini(file);
    }
    std::string anchor;
    keybinds_anchor(&anchor, argv0);
    psx_keybinds_init(anchor.c_str());
}

extern "C" void load_host_keymap(const char* argv0) {
    const InputHostHooks& h = input_host_hooks();
    if (h.host_keymap_load == nullptr) return;
    const std::string beside = input_files_folder(argv0) + "/config.ini";
    if (regular_file(beside)) {
        h.host_keymap_load(beside.c_str());
    } else if (regular_file("config.ini")) {
        h.host_keymap_load("config.ini");
    } else {
        h.host_keymap_load(nullptr);
    }
}
