// The parse of the command line into the start-up values.
#include "frontend/startup/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "devices/cdrom/disc_path.h"
#include "frontend/startup/command_line.h"
#include "launcher/window/launcher_window.h"
#include "runtime/env_switch.h"

namespace {

bool starts_with_dashes(const char* arg) { return arg[0] == '-' && arg[1] == '-'; }

bool exists_quietly(const std::string& path) {
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

// Leading decimal digits with an optional sign; anything else reads as 0.
long long leading_number(const char* text) { return std::strtoll(text, nullptr, 10); }

// An address option: at most 63 characters, the rest cut.
void copy_address(char (&field)[64], const char* value) {
    std::strncpy(field, value, sizeof field - 1);
    field[sizeof field - 1] = '\0';
}

// A decimal port 1-65535 with nothing around it, or -1.
int parse_port(const char* text) {
    if (text[0] == 0 || std::strlen(text) > 5) return -1;
    int value = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
    }
    return value >= 1 && value <= 65535 ? value : -1;
}

// Raw 2,352-byte sectors open with the sync pattern; 2,048-byte dumps carry the ISO 9660 volume
// descriptor at sector 16. A BIOS image has neither.
bool bin_holds_disc_sectors(const char* path) {
    static const unsigned char kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    if (in.read(head, sizeof head) && std::memcmp(head, kSync, sizeof kSync) == 0) return true;
    char volume[5] = {};
    in.clear();
    in.seekg(16 * 2048 + 1);
    return in.read(volume, sizeof volume) && std::memcmp(volume, "CD001", 5) == 0;
}

// A positional argument that names a disc image: .cue, .iso or .chd by name, a .bin by its sectors.
bool is_disc_image(const char* arg) {
    for (const char* extension : {".cue", ".iso", ".chd"}) {
        if (PSXZorvV4::path_has_extension_ci(arg, extension)) return true;
    }
    return PSXZorvV4::path_has_extension_ci(arg, ".bin") && bin_holds_disc_sectors(arg);
}

// The probe options of the regional step, answered before the parse; passed over here.
bool is_regional_probe(const char* arg) {
    for (const char* option :
         {"--regional-probe", "--regional-select-only", "--regional-exec-probe", "--regional-ui-route-probe"}) {
        if (std::strcmp(arg, option) == 0) return true;
    }
    return false;
}

int refuse_argument(const char* program, const char* what, const char* arg) {
    std::fprintf(stderr, "psxzorv: %s '%s'; see %s --help\n", what, arg, program);
    return 2;
}

}  // namespace

std::string option_path_value(int argc, char** argv, int* index) {
    const int first = *index + 1;
    if (starts_with_dashes(argv[first])) {
        *index = first;
        return argv[first];
    }
    std::string candidate = argv[first];
    int best_end = exists_quietly(candidate) ? first : -1;
    for (int j = first + 1; j < argc && !starts_with_dashes(argv[j]); ++j) {
        candidate += ' ';
        candidate += argv[j];
        if (exists_quietly(candidate)) best_end = j;
    }
    if (best_end < 0) {
        *index = first;
        return argv[first];
    }
    std::string value = argv[first];
    for (int j = first + 1; j <= best_end; ++j) {
        value += ' ';
        value += argv[j];
    }
    *index = best_end;
    return value;
}

int parse_command_line(int process_argc, char** process_argv, StartupOptions* o) {
    const char* program = program_file_name(process_argc > 0 ? process_argv[0] : nullptr);
    // The launcher takes its own options out of a copy; the process keeps its arguments for relaunches.
    std::vector<char*> args(process_argv, process_argv + std::max(process_argc, 0));
    args.push_back(nullptr);
    int argc = process_argc;
    char** argv = args.data();
    const int launcher_choice = zorv_launcher_parse_cli_args(&argc, argv);
    if (launcher_choice == 1) {
        o->launcher_forced = true;
        setenv("ZORV_LAUNCHER_PREGAME", "1", 1);
    } else if (launcher_choice == 2) {
        o->no_launcher = true;
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool has_value = i + 1 < argc;
        auto is = [&](const char* option) { return std::strcmp(arg, option) == 0; };
        auto is_valued = [&](const char* option) { return has_value && is(option); };
        if (is_valued("--replay")) {
            o->replay_file = argv[++i];
        } else if (is_valued("--replay-verdict")) {
            o->replay_verdict_file = argv[++i];
        } else if (is("--replay-fast")) {
            o->replay_fast = true;
        } else if (is_valued("--bios")) {
            o->bios_path = option_path_value(argc, argv, &i);
            o->bios_given = true;
        } else if (is_valued("--game")) {
            o->game = option_path_value(argc, argv, &i);
        } else if (is_valued("--disc")) {
            o->disc = option_path_value(argc, argv, &i);
        } else if (is_valued("--debug-port")) {
            const char* value = argv[++i];
            o->debug_port = parse_port(value);
            if (o->debug_port < 0) {
                std::fprintf(stderr, "psxzorv: --debug-port needs a decimal port from 1 to 65535, not '%s'\n", value);
                return 2;
            }
        } else if (is_valued("--memcard-dir")) {
            o->memcard_dir = option_path_value(argc, argv, &i);
        } else if (is_valued("--data-dir")) {
            o->data_dir = option_path_value(argc, argv, &i);
        } else if (is_valued("--set")) {
            o->set_list.emplace_back(argv[++i]);
        } else if (is("--fullscreen")) {
            o->fullscreen_choice = 1;
        } else if (is("--windowed")) {
            o->fullscreen_choice = 0;
        } else if (is_valued("--renderer")) {
            const char* name = argv[++i];
            if (std::strcmp(name, "software") == 0) {
                o->renderer_choice = 0;
            } else if (std::strcmp(name, "opengl") == 0) {
                o->renderer_choice = 1;
            } else if (std::strcmp(name, "vulkan") == 0) {
                o->renderer_choice = 2;
            } else {
                return refuse_argument(program, "--renderer takes software, opengl or vulkan, not", name);
            }
        } else if (is_valued("--window-title")) {
            o->window_title = argv[++i];
        } else if (is_valued("--netplay-query")) {
            ++i;
            o->launcher_forced = true;
        } else if (is("--launcher-disc-check")) {
            o->launcher_disc_check = true;
        } else if (is("--game-mode")) {
            o->game_mode_choice = 1;
        } else if (is("--no-game-mode")) {
            o->game_mode_choice = 0;
        } else if (is("--headless-opengl")) {
            o->headless = o->no_launcher = o->hidden_opengl = true;
        } else if (is("--headless")) {
            o->headless = o->no_launcher = true;
        } else if (is("--hidden-window")) {
            o->hidden_window = o->no_launcher = true;
        } else if (is("--netplay")) {
            o->netplay.enabled = 1;
        } else if (is_valued("--net-slot")) {
            o->netplay.enabled = 1;
            o->netplay.local_slot = static_cast<int32_t>(leading_number(argv[++i]));
        } else if (is_valued("--net-input-player")) {
            o->netplay.enabled = 1;
            o->netplay.input_player = static_cast<int32_t>(leading_number(argv[++i]));
        } else if (is_valued("--net-bind")) {
            o->netplay.enabled = 1;
            copy_address(o->netplay.bind, argv[++i]);
        } else if (is_valued("--net-peer")) {
            o->netplay.enabled = 1;
            copy_address(o->netplay.peer, argv[++i]);
        } else if (is_valued("--net-delay")) {
            o->netplay.enabled = 1;
            o->netplay.input_delay = static_cast<int32_t>(leading_number(argv[++i]));
        } else if (is_valued("--net-session-id")) {
            o->netplay.enabled = 1;
            o->netplay.session_id = static_cast<uint32_t>(std::strtoull(argv[++i], nullptr, 10));
        } else if (is_regional_probe(arg)) {
            continue;
        } else if (takes_option_value(arg)) {
            return refuse_argument(program, "a value is missing after", arg);
        } else if (arg[0] == '-') {
            return refuse_argument(program, "unknown option", arg);
        } else if (is_disc_image(arg)) {
            std::fprintf(stderr, "psxzorv: '%s' is a disc image; give it with --disc: %s --disc '%s'\n", arg, program,
                         arg);
            return 2;
        } else if (o->bios_given) {
            std::fprintf(stderr, "psxzorv: ignoring unexpected positional argument after BIOS selection: %s\n", arg);
        } else {
            o->bios_path = arg;
            o->bios_given = true;
        }
    }
    if (env_switch_on("PSX_HEADLESS")) o->headless = o->no_launcher = true;
    return 0;
}

