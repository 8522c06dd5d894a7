// The title's configuration, the host state, the path rules, project discovery and build paths.
#include "setup/host_state.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "runtime/env_switch.h"
#include "runtime/path_trust.h"
#include "setup/game_toml_discs.h"
#include "setup/toolchain.h"

// The product of this project is the psxzorv target; the SDK stand-in lives in tools/codegen.
const PsxZorvCodegenConfig kCodegenConfig = {
    "Quarrelmoor, The",
    "QUARRELMOOR_THE_PROJECT_ROOT",
    "QUARRELMOOR_THE_BUILD_DIR",
    "QUARRELMOOR_THE_FORCE_SETUP",
    "tools/codegen/psxzorv_cli.py",
    "game.toml",
    "game.toml",
    "generated/SLES_098.46_dispatch.c",
    "build-release",
    "psxzorv",
    "psxzorv",
    "Uses your legal disc with the local psxzorv SDK to generate BIOS + game C, then cmake --build. The product "
    "lives under build-release/; reopening this setup exe forwards there.",
    "Uses your legal disc with the local psxzorv SDK to generate BIOS + game C, then quits and rebuilds via a "
    "helper. Afterward, this setup exe forwards to build-release/ (bios, mods, settings).",
    "Uses your legal disc with the local psxzorv SDK to generate BIOS + game C. Rebuild into build-release/, then "
    "relaunch this setup exe (it forwards to the product build).",
};

// The product boots the open BIOS unless the player brings the retail image.
const char* const kExpectedBiosStems = "SCPH5552|OpenBIOS";

CodegenHostState g_host;

void host_state_reset() { g_host = CodegenHostState{}; }

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

const char* const kDefaultCliPath = "psxzorv/psxzorv_cli.py";

}  // namespace

std::string path_join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (is_separator(folder.back())) return folder + name;
    return folder + "/" + name;
}

std::string path_folder(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && is_separator(path[end - 1])) --end;
    while (end > 0 && !is_separator(path[end - 1])) --end;
    if (end == 0) return ".";
    size_t keep = end;
    while (keep > 1 && is_separator(path[keep - 1])) --keep;
    if (keep == 1 && is_separator(path[0])) return path.substr(0, 1);
    return path.substr(0, keep);
}

std::string path_last_component(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && is_separator(path[end - 1])) --end;
    size_t start = end;
    while (start > 0 && !is_separator(path[start - 1])) --start;
    return path.substr(start, end - start);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string resolved_or_same(const std::string& path) {
    char buffer[PATH_MAX];
    if (!path.empty() && realpath(path.c_str(), buffer) != nullptr) return buffer;
    return path;
}

std::string resolve_existing_file(const std::string& path) {
    if (path.empty()) return {};
    std::vector<std::string> candidates = {path};
    if (path[0] != '/') {
        if (!g_host.project_root.empty()) candidates.push_back(path_join(g_host.project_root, path));
        if (!g_host.product_exe.empty()) candidates.push_back(path_join(path_folder(g_host.product_exe), path));
    }
    for (const std::string& candidate : candidates) {
        if (is_regular_file(candidate)) return resolved_or_same(candidate);
    }
    return {};
}

std::string own_program_path() {
    const std::string appimage = env_switch_string("APPIMAGE");
    if (is_regular_file(appimage)) return appimage;
    char buffer[PATH_MAX];
    if (realpath("/proc/self/exe", buffer) != nullptr) return buffer;
    return {};
}

bool same_file(const std::string& a, const std::string& b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    if (a.empty() || b.empty() || realpath(a.c_str(), ra) == nullptr || realpath(b.c_str(), rb) == nullptr) return false;
    return std::strcmp(ra, rb) == 0;
}

bool inside_build_folder(const std::string& path) {
    if (g_host.build_dir.empty() || path.empty()) return false;
    std::string build = resolved_or_same(g_host.build_dir);
    const std::string target = resolved_or_same(path);
    while (build.size() > 1 && is_separator(build.back()) && !(build.size() == 3 && build[1] == ':')) build.pop_back();
    if (target == build) return true;
    if (target.size() <= build.size() || target.compare(0, build.size(), build) != 0) return false;
    return is_separator(build.back()) || is_separator(target[build.size()]);
}

bool make_folders(const std::string& path) {
    if (path.empty() || path.size() >= 1400) return false;
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string prefix = path.substr(0, i);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return is_folder(path);
}

bool path_is_relative(const std::string& value) {
    if (value.empty() || is_separator(value[0])) return false;
    const bool letter = (value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z');
    return !(letter && value.size() >= 2 && value[1] == ':');
}

bool read_first_line(const std::string& path, std::string* line, size_t max_bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string text;
    int c;
    while (text.size() < max_bytes && (c = std::fgetc(file)) != EOF && c != '\n') text.push_back(char(c));
    std::fclose(file);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    *line = text;
    return true;
}

std::string cut_utf8(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    size_t end = max;
    // Step back over continuation bytes to the start of the character that the cut would split.
    size_t start = end;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (start < end || (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = start;
    return text.substr(0, end);
}

bool config_linked(const PsxZorvCodegenConfig* config) {
    return config != nullptr && config->build_target != nullptr && config->build_target[0] != 0 &&
           config->exe_basename != nullptr && config->exe_basename[0] != 0;
}

std::string config_field(const char* value, const char* fallback) {
    return value != nullptr && value[0] != 0 ? value : fallback;
}

namespace {

const PsxZorvCodegenConfig* active_config() { return g_host.config != nullptr ? g_host.config : &kCodegenConfig; }

// Owned by us or root, and writable by neither its group nor others: the rule of files found by name.
bool trusted(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    return path_trust_problem(path, st, path_trust_user(), true).empty();
}

std::string tool_in(const std::string& folder) {
    const std::string cli = config_field(active_config()->cli_path, kDefaultCliPath);
    const std::string configured = path_join(folder, cli);
    if (is_regular_file(configured)) return configured;
    const std::string fallback = path_join(folder, kDefaultCliPath);
    if (is_regular_file(fallback)) return fallback;
    // The game project inside the repository's clone uses the repository's own tool.
    const std::string repository = path_join(path_folder(folder), cli);
    return is_regular_file(repository) ? repository : std::string();
}

bool try_root(const std::string& folder, std::string* root) {
    if (!is_project_root(folder)) return false;
    *root = folder;
    return true;
}

bool walk_up(const std::string& start, std::string* root) {
    std::string level = start;
    for (int i = 0; i < 10; ++i) {
        if (try_root(level, root)) return true;
        const std::string parent = path_folder(level);
        if (parent == level) break;
        level = parent;
    }
    return false;
}

bool release_layout(const std::string& start, std::string* root) {
    std::string level = start;
    for (int i = 0; i < 8; ++i) {
        const std::string folder = path_folder(level);
        if (path_last_component(level) == "releases" && try_root(path_join(folder, "src/current"), root)) return true;
        if (path_last_component(folder) == "releases" && try_root(path_join(path_folder(folder), "src/current"), root)) {
            return true;
        }
        if (folder == level) break;
        level = folder;
    }
    return false;
}

bool find_from(const std::string& start, std::string* root) {
    return !start.empty() && (walk_up(start, root) || release_layout(start, root));
}

}  // namespace

bool is_project_root(const std::string& folder) {
    const std::string marker = path_join(folder, config_field(active_config()->marker_file, "game.toml"));
    if (!is_regular_file(marker)) return false;
    const std::string tool = tool_in(folder);
    if (tool.empty()) return false;
    if (!trusted(folder) || !trusted(tool)) {
        std::fprintf(stderr, "psxzorv-codegen: not using %s as the project: it or %s is not yours or is writable by others\n",
                     folder.c_str(), tool.c_str());
        return false;
    }
    return true;
}

bool find_project_root() {
    std::string root;
    const std::string from_env = env_switch_string(config_field(active_config()->project_root_env, "PSXZORV_PROJECT_ROOT").c_str());
    bool found = !from_env.empty() && try_root(from_env, &root);
    if (!found) {
        char cwd[PATH_MAX];
        found = getcwd(cwd, sizeof cwd) != nullptr && find_from(cwd, &root);
    }
    if (!found) {
        const std::string own = own_program_path();
        found = !own.empty() && find_from(path_folder(own), &root);
    }
    // Started from the repository's clone: its game project is project/.
    if (!found) {
        char cwd[PATH_MAX];
        found = getcwd(cwd, sizeof cwd) != nullptr && try_root(path_join(cwd, "project"), &root);
    }
    if (!found || root.size() > 1023) {
        g_host.project_root.clear();
        return false;
    }
    if (g_host.project_root != root) std::fprintf(stderr, "psxzorv-codegen: project root %s\n", root.c_str());
    g_host.project_root = root;
    g_host.cli_path = tool_in(root);
    return true;
}

bool form_build_paths() {
    if (g_host.project_root.empty()) return false;
    const PsxZorvCodegenConfig* config = active_config();
    std::string build = env_switch_string(config_field(config->build_dir_env, "PSXZORV_BUILD_DIR").c_str());
    if (build.empty()) {
        const std::string configured = config_field(config->build_dir_name, "build");
        for (const std::string& name : {configured, std::string("build-release"), std::string("build"), std::string("build-ci")}) {
            if (is_folder(path_join(g_host.project_root, name))) {
                build = path_join(g_host.project_root, name);
                break;
            }
        }
        if (build.empty()) build = path_join(g_host.project_root, config_field(config->build_dir_name, "build-release"));
    }
    std::string name = config_field(config->exe_basename, "");
    const std::string target = config_field(config->build_target, "");
    std::string override_name;
    if (read_first_line(path_join(build, "psxzorv_exe_name-" + target + ".txt"), &override_name, 255) &&
        !override_name.empty()) {
        name = override_name;
    }
    if (build.size() >= 1100 || name.empty()) return false;
    const std::string product = path_join(build, name);
    if (product.size() >= 1100) return false;
    g_host.build_dir = build;
    g_host.exe_name = name;
    g_host.product_exe = product;
    return true;
}

bool dispatch_source_present() {
    return !g_host.project_root.empty() &&
           is_regular_file(path_join(g_host.project_root, config_field(active_config()->game_dispatch,
                                                                          "generated/SLUS_097.31_dispatch.c")));
}

namespace {

bool file_has_line_with(const std::string& path, const std::string& needle) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(needle) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> expected_bios_stems() {
    const std::string stems = kExpectedBiosStems;
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= stems.size()) {
        size_t end = stems.find('|', start);
        if (end == std::string::npos) end = stems.size();
        const std::string stem = stems.substr(start, end - start);
        if (!stem.empty() && stem.size() <= 511) result.push_back(stem);
        start = end + 1;
    }
    return result;
}

bool bios_backends_complete() {
    const std::string generated = path_join(g_host.project_root, "psxzorv/generated");
    for (const std::string& stem : expected_bios_stems()) {
        if (is_regular_file(path_join(generated, stem + "_full.c")) &&
            file_has_line_with(path_join(generated, stem + "_dispatch.c"), stem + "_psx_bios_backend")) {
            return true;
        }
    }
    return false;
}

int psxzorv_codegen_host_sources_missing(const PsxZorvCodegenConfig* config) {
    if (!config_linked(config)) return 0;
    g_host.config = config;
    if (!find_project_root()) return 0;
    return (!dispatch_source_present() || !bios_backends_complete()) ? 1 : 0;
}

HostApplyResult host_apply(const PsxZorvCodegenConfig* config) {
    HostApplyResult result;
    if (!config_linked(config)) return result;
    g_host.config = config;
    for (std::string* path : {&g_host.project_root, &g_host.cli_path, &g_host.config_path, &g_host.python,
                              &g_host.cmake, &g_host.build_dir, &g_host.product_exe, &g_host.toolchain_bin,
                              &g_host.sdk_toolchain_bin}) {
        path->clear();
    }
    g_host.tools_available = false;
    g_host.display_name = config_field(config->display_name, "Game");
    g_host.build_target = config->build_target;
    g_host.exe_name = config->exe_basename;
    const bool forced = env_switch_on(config_field(config->force_setup_env, "PSXZORV_FORCE_SETUP").c_str());
    result.forced = forced;
    result.setup_host = true;
    g_host.disc_roster.clear();
    if (!find_project_root()) {
        result.setup_required = forced;
        return result;
    }
    const bool missing = !dispatch_source_present() || !bios_backends_complete();
    result.sources_missing = missing;
    if (g_host.cli_path.empty()) {
        result.setup_required = forced || missing;
        return result;
    }
    const std::string config_path = path_join(g_host.project_root, config_field(config->config_file, "game.toml"));
    if (!is_regular_file(config_path)) return result;
    g_host.config_path = config_path;
    g_host.tools_available = true;
    result.tools_found = true;
    find_python(&g_host.python);
    g_host.disc_roster = read_disc_roster(config_path, g_host.project_root);
    if (g_host.disc_roster.size() < 2) g_host.disc_roster.clear();
    result.build_paths = form_build_paths();
    result.setup_required = missing || forced;
    if (!result.setup_required) std::remove(path_join(g_host.project_root, ".psxzorv_last_generate").c_str());
    return result;
}

void write_generate_stamp() {
    if (g_host.project_root.empty()) return;
    std::FILE* file = path_create_file(path_join(g_host.project_root, ".psxzorv_last_generate").c_str(), "wb");
    if (file == nullptr) return;
    std::fprintf(file, "%lld\n", static_cast<long long>(std::time(nullptr)));
    std::fclose(file);
}

namespace {

// Names in ROOT/generated of at least 12 characters ending in "_dispatch.c", ", "-separated.
std::string generated_dispatch_names() {
    std::string names;
    DIR* folder = opendir(path_join(g_host.project_root, "generated").c_str());
    if (folder == nullptr) return names;
    const std::string suffix = "_dispatch.c";
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() < 12 || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        const std::string next = names.empty() ? name : names + ", " + name;
        if (next.size() > 511) break;
        names = next;
    }
    closedir(folder);
    return names;
}

}  // namespace

std::string loop_breaker_note() {
    std::string line;
    if (g_host.project_root.empty() ||
        !read_first_line(path_join(g_host.project_root, ".psxzorv_last_generate"), &line, 63)) {
        return "";
    }
    char* end = nullptr;
    const long long stamp = std::strtoll(line.c_str(), &end, 10);
    const long long now = static_cast<long long>(std::time(nullptr));
    if (end == line.c_str() || *end != 0 || stamp <= 0 || stamp > now || now - stamp > 21600) return "";
    const bool dispatch_missing = !dispatch_source_present();
    const bool backends_missing = !bios_backends_complete();
    if (!dispatch_missing && !backends_missing) return "";
    const std::string dispatch =
        dispatch_missing ? config_field(active_config()->game_dispatch, "generated/SLUS_097.31_dispatch.c") : "";
    std::string names = generated_dispatch_names();
    if (names.empty()) names = "no *_dispatch.c at all";
    const std::string advice =
        dispatch_missing
            ? "please report this to the port maintainer: the project's boot-EXE names disagree"
            : "Generate produced the game code but no BIOS backend, which normally means it had no retail BIOS to "
              "work from. Select the PlayStation BIOS dump this port requires (named in the README; it must be "
              "exactly 512 KB) in the launcher, then run Generate again";
    std::string note = "A Generate completed here recently, yet the launcher still cannot find " + dispatch +
                       (dispatch_missing && backends_missing ? " and " : "") +
                       (backends_missing ? "the BIOS backends under psxzorv/generated/" : "") +
                       ". generated/ contains: " + names + ". Running Generate again will very likely loop — " +
                       advice + ".";
    return cut_utf8(note, 1023);
}
