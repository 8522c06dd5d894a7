// The setup host: the title's constant configuration, the process-wide host state, the path rules
// and the project discovery that every other setup-host file uses.
#pragma once

#include <string>
#include <vector>

// The title's constant configuration; a null or empty field takes its default.
struct PsxZorvCodegenConfig {
    const char* display_name;
    const char* project_root_env;
    const char* build_dir_env;
    const char* force_setup_env;
    const char* cli_path;
    const char* marker_file;
    const char* config_file;
    const char* game_dispatch;
    const char* build_dir_name;
    const char* build_target;
    const char* exe_basename;
    const char* generate_help;
    const char* generate_help_helper;
    const char* generate_help_no_build;
};

extern const PsxZorvCodegenConfig kCodegenConfig;

// The expected BIOS stems of this title, "|"-separated.
extern const char* const kExpectedBiosStems;
// Its stems in order, empty and over-long ones left out.
std::vector<std::string> expected_bios_stems();

struct CodegenHostState {
    const PsxZorvCodegenConfig* config = nullptr;
    std::string project_root, cli_path, config_path, python, cmake;
    std::string build_dir, product_exe, display_name, build_target, exe_name;
    std::string toolchain_bin, sdk_toolchain_bin, toolchain_note;
    std::string staged_bios;
    bool bios_choice_recorded = false;
    bool tools_available = false;
    int last_exit_status = -1;
    bool disc_refused = false;
    std::string refused_disc;
    std::vector<std::string> disc_set;
    std::vector<std::string> disc_roster;  // game.toml's discs when it lists more than one
    double progress_printed = 0.0;
    std::string progress_line;  // the last headless progress line printed
};

extern CodegenHostState g_host;

// Back to the state of a fresh process. Tests start each case from there through it.
void host_state_reset();

// ---- path rules ("/" and "\" both separate) ----
std::string path_join(const std::string& folder, const std::string& name);
std::string path_folder(const std::string& path);
std::string path_last_component(const std::string& path);
bool is_regular_file(const std::string& path);
bool is_folder(const std::string& path);
// The path resolved by realpath, or the path itself when that fails.
std::string resolved_or_same(const std::string& path);
// As given, then under the project root, then beside the product; "" when none is a regular file.
std::string resolve_existing_file(const std::string& path);
// APPIMAGE when it names a file, else /proc/self/exe resolved; "" when unknown.
std::string own_program_path();
bool same_file(const std::string& a, const std::string& b);
bool inside_build_folder(const std::string& path);
bool make_folders(const std::string& path);
// False when empty, or starting with "/", "\" or a drive letter and ":".
bool path_is_relative(const std::string& value);
// The first line of a file with trailing blanks, tabs, CR and LF cut; false when unreadable.
bool read_first_line(const std::string& path, std::string* line, size_t max_bytes = 1099);
// Cuts a text to at most `max` bytes without ending inside a UTF-8 character.
std::string cut_utf8(const std::string& text, size_t max);

// ---- configuration ----
bool config_linked(const PsxZorvCodegenConfig* config);
std::string config_field(const char* value, const char* fallback);

// ---- project discovery and build paths ----
// A folder holding the marker file and the SDK tool, both owned by us (or root) and not writable
// by others.
bool is_project_root(const std::string& folder);
// Finds the project root into the host state and prints it; false when none.
bool find_project_root();
// Fills the build folder, executable name and product path; false when a path cannot be formed.
bool form_build_paths();
bool dispatch_source_present();
bool bios_backends_complete();
// 1 when the generated sources are missing (finds the project root on the way).
int psxzorv_codegen_host_sources_missing(const PsxZorvCodegenConfig* config);

// What the apply step found.
struct HostApplyResult {
    bool setup_host = false;
    bool setup_required = false;
    bool sources_missing = false;
    bool tools_found = false;      // SDK tool and configuration file
    bool build_paths = false;      // a build folder could be formed
    bool forced = false;           // the force-setup variable is on
};
// Fills the host state from the configuration and the project (the launcher-independent apply step).
HostApplyResult host_apply(const PsxZorvCodegenConfig* config);

// Writes ROOT/.psxzorv_last_generate with the time in seconds.
void write_generate_stamp();
// The note shown instead of the prepare note when a recent generate left the sources incomplete;
// "" when there is none.
std::string loop_breaker_note();
