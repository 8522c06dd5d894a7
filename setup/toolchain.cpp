// Toolchain probes. Every probe spawns its program from an argument vector; scratch files are
// made with mkstemps.
#include "setup/toolchain.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "runtime/env_switch.h"
#include "runtime/found_files.h"
#include "runtime/path_trust.h"
#include "setup/child_process.h"
#include "setup/host_state.h"

namespace {

const char kProbeSource[] = "int main(void){return 0;}\n";

bool answers_version(const std::string& program) { return run_program({program, "--version"}, true) == 0; }

bool first_answering(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (program_on_path(name)) return answers_version(name);
    }
    return false;
}

// DIR/bin, or DIR/ENTRY/bin, holding cmake.
bool bin_by_folder_rule(const std::string& dir, std::string* bin) {
    if (!is_folder(dir)) return false;
    if (is_regular_file(path_join(dir, "bin/cmake"))) {
        *bin = path_join(dir, "bin");
        return true;
    }
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const std::string child = path_join(dir, entry->d_name);
        if (is_folder(child) && is_regular_file(path_join(child, "bin/cmake"))) {
            *bin = path_join(child, "bin");
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

std::vector<std::string> cache_bases() {
    std::vector<std::string> bases;
    auto add = [&bases](const std::string& base) {
        if (base.empty()) return;
        for (const std::string& known : bases) {
            if (known == base) return;
        }
        if (bases.size() < 7) bases.push_back(base);
    };
    add(env_switch_string("BRANNIX_TOOLCHAIN_CACHE"));
    if (!env_switch_string("BRANNIX_DATA_HOME").empty()) add(path_join(env_switch_string("BRANNIX_DATA_HOME"), "toolchains/cmake-clang-v1"));
    if (!g_host.project_root.empty()) add(path_join(g_host.project_root, "toolchain"));
    if (!env_switch_string("XDG_DATA_HOME").empty()) {
        add(path_join(env_switch_string("XDG_DATA_HOME"), "brannix/toolchains/cmake-clang-v1"));
        add(path_join(env_switch_string("XDG_DATA_HOME"), "psxzorv/toolchains/cmake-clang-v1"));
    }
    if (!env_switch_string("HOME").empty()) {
        add(path_join(env_switch_string("HOME"), ".local/share/brannix/toolchains/cmake-clang-v1"));
        add(path_join(env_switch_string("HOME"), ".local/share/psxzorv/toolchains/cmake-clang-v1"));
    }
    return bases;
}

// Reads one number of a version part; false when no digits follow.
bool version_part(const char*& p, unsigned long* value) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    *value = std::strtoul(p, &end, 10);
    p = end;
    return true;
}

const char* skip_v(const char* p) {
    return ((*p == 'v' || *p == 'V') && std::isdigit(static_cast<unsigned char>(p[1]))) ? p + 1 : p;
}

// Folder for the link probe's scratch files.
std::string scratch_folder() {
    if (!env_switch_on("PSXZORV_TOOLCHAIN_READONLY") && !g_host.project_root.empty()) {
        std::string cache = env_switch_string("BRANNIX_TOOLCHAIN_CACHE");
        if (cache.empty() && !env_switch_string("BRANNIX_DATA_HOME").empty()) {
            cache = path_join(env_switch_string("BRANNIX_DATA_HOME"), "toolchains/cmake-clang-v1");
        }
        const std::string project_cache = path_join(g_host.project_root, "toolchain");
        struct stat st;
        if ((cache.empty() || cache == project_cache) &&
            !(lstat(project_cache.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) && make_folders(project_cache)) {
            return project_cache;
        }
    }
    const std::string tmp = env_switch_string("TMPDIR");
    return tmp.empty() ? "/tmp" : tmp;
}

// Compiles and links the probe program with `compiler` and the extra arguments; scratch files
// are removed whatever the outcome.
bool link_probe(const std::string& folder, const std::vector<std::string>& compiler) {
    std::string source = path_join(folder, ".psxzorv-cc-probe-XXXXXX.c");
    int fd = mkstemps(source.data(), 2);
    if (fd < 0) return false;
    const bool written = write(fd, kProbeSource, sizeof kProbeSource - 1) == ssize_t(sizeof kProbeSource - 1);
    close(fd);
    std::string output = path_join(folder, ".psxzorv-cc-probe-XXXXXX");
    const int out_fd = mkstemp(output.data());
    bool ok = false;
    if (written && out_fd >= 0) {
        close(out_fd);
        std::vector<std::string> argv = compiler;
        argv.insert(argv.end(), {source, "-o", output});
        ok = run_program(argv, true) == 0;
    }
    std::remove(source.c_str());
    if (out_fd >= 0) std::remove(output.c_str());
    return ok;
}

}  // namespace

bool host_system_toolchain_ready() {
    if (!program_on_path("cmake") || !answers_version("cmake")) return false;
    g_host.cmake = "cmake";
    return first_answering({"python3", "python"}) && program_on_path("ninja") && answers_version("ninja") &&
           first_answering({"cc", "gcc", "clang"}) && first_answering({"c++", "g++", "clang++"});
}

bool find_python(std::string* out) {
    for (const char* name : {"BRANNIX_PYTHON", "PYTHON"}) {
        const std::string value = env_switch_string(name);
        if (is_regular_file(value)) {
            *out = value;
            return true;
        }
    }
    for (const char* name : {"python3", "python"}) {
        if (program_on_path(name)) {
            *out = name;
            return true;
        }
    }
    out->clear();
    return false;
}

bool host_system_compiler_ready() {
    for (const char* name : {"cc", "gcc", "clang"}) {
        if (!program_on_path(name)) continue;
        const std::string tmp = env_switch_string("TMPDIR");
        if (link_probe(tmp.empty() ? "/tmp" : tmp, {name})) return true;
        break;
    }
    g_host.toolchain_note =
        "A C compiler is required to build the game. Install gcc or clang with your package manager, then reopen this app.";
    return false;
}

namespace {

// Whether the project's file `relative`, when there, keeps the found-file rule; one that does not is
// passed over with one line.
bool project_note_trusted(const char* relative) {
    const std::string path = path_join(g_host.project_root, relative);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    const std::string why = found_file_problem(g_host.project_root, g_host.project_root, relative, path_trust_user());
    if (why.empty()) return true;
    found_file_pass_over(path, why);
    return false;
}

}  // namespace

bool resolve_toolchain_bin() {
    std::string bin;
    const std::string reported = g_host.sdk_toolchain_bin;
    if (is_folder(reported) && is_regular_file(path_join(reported, "cmake"))) bin = reported;
    for (const char* name : {"BRANNIX_TOOLCHAIN_DIR", "PSXZORV_TOOLCHAIN_DIR", "TOOLCHAIN_DIR", "QJT_TOOLCHAIN_DIR"}) {
        if (bin.empty() && !env_switch_string(name).empty()) bin_by_folder_rule(env_switch_string(name), &bin);
    }
    // The project's note names a folder whose programs the build runs: it keeps the found-file rule.
    std::string line;
    if (bin.empty() && !g_host.project_root.empty() && project_note_trusted("toolchain/.psxzorv-bin") &&
        read_first_line(path_join(g_host.project_root, "toolchain/.psxzorv-bin"), &line) && is_folder(line) &&
        is_regular_file(path_join(line, "cmake"))) {
        bin = line;
    }
    for (const std::string& base : cache_bases()) {
        for (const std::string& dir : {path_join(base, "latest"), path_join(base, "offline"), base}) {
            if (bin.empty()) bin_by_folder_rule(dir, &bin);
        }
    }
    if (bin.empty()) return false;
    g_host.toolchain_bin = bin;
    return true;
}

std::string toolchain_min_version() {
    const std::string value = env_switch_string("BRANNIX_TOOLCHAIN_MIN_VERSION");
    if (value.empty()) return "1.0.14";
    if (value == "0" || strcasecmp(value.c_str(), "off") == 0 || strcasecmp(value.c_str(), "none") == 0) return "";
    return value;
}

bool toolchain_version_ok(const std::string& manifest, const std::string& minimum) {
    const char* have = skip_v(manifest.c_str());
    const char* want = skip_v(minimum.c_str());
    for (;;) {
        unsigned long h = 0, w = 0;
        const bool has_h = version_part(have, &h);
        const bool has_w = version_part(want, &w);
        if (!has_h && !has_w) return true;
        if (h != w) return h > w;
        if (!has_h && has_w) return false;
        if (!has_w) return true;
        if (*have == '.') ++have;
        if (*want == '.') ++want;
    }
}

bool host_portable_cmake_ready() {
    std::string cmake = env_switch_string("CMAKE");
    if (!is_regular_file(cmake)) cmake = program_on_path("cmake") ? "cmake" : "";
    if (cmake.empty() || !answers_version(cmake)) return false;
    if (g_host.toolchain_bin.empty() && !resolve_toolchain_bin()) return false;
    const std::string bin = g_host.toolchain_bin;
    const std::string minimum = toolchain_min_version();
    if (!minimum.empty()) {
        std::string manifest;
        FILE* file = std::fopen(path_join(path_folder(bin), "brannix-toolchain.json").c_str(), "rb");
        if (file == nullptr) return false;
        manifest.resize(4095);
        manifest.resize(std::fread(manifest.data(), 1, manifest.size(), file));
        std::fclose(file);
        const size_t key = manifest.find("\"version\"");
        if (key == std::string::npos) return false;
        const size_t open = manifest.find('"', key + 9);
        const size_t close = open == std::string::npos ? open : manifest.find('"', open + 1);
        if (close == std::string::npos || close == open + 1 || close - open - 1 > 63) return false;
        if (!toolchain_version_ok(manifest.substr(open + 1, close - open - 1), minimum)) return false;
    }
    const std::string bin_cmake = path_join(bin, "cmake");
    if (!is_regular_file(bin_cmake) || !answers_version(bin_cmake)) return false;
    const std::string clang = path_join(bin, "clang");
    if (!is_regular_file(clang)) return true;
    if (!is_regular_file(path_join(bin, "ld.lld")) || !answers_version(clang)) return false;
    const std::string path = env_switch_string("PATH");
    return link_probe(scratch_folder(), {"env", "PATH=" + bin + (path.empty() ? "" : ":" + path), clang, "-fuse-ld=lld"});
}

namespace {

void copy_text(char* out, size_t size, const char* text) {
    if (out != nullptr && size > 0) std::snprintf(out, size, "%s", text);
}

}  // namespace

int host_toolchain_is_ready(void) {
    if (g_host.project_root.empty()) return 0;
    g_host.toolchain_note.clear();
    return host_system_toolchain_ready() ? 1 : 0;
}

int host_ensure_toolchain_with_progress(int, const char*, char* error, size_t error_size,
                                        ZorvLauncherCProgressFn progress, void* job) {
    if (g_host.project_root.empty()) {
        copy_text(error, error_size, "Project root is not available.");
        return 0;
    }
    if (progress != nullptr) progress(job, "Checking native build tools…", 0.02f);
    if (host_system_toolchain_ready()) return 1;
    copy_text(error, error_size,
              "Native build tools are missing. Install CMake, Ninja, Python 3, and C/C++ compilers with your package "
              "manager, then check tools again.");
    return 0;
}

int host_toolchain_update_available(char* current, size_t current_size, char* latest, size_t latest_size) {
    copy_text(current, current_size, "");
    copy_text(latest, latest_size, "");
    return 0;
}

const char* host_toolchain_repair_note(void) {
    return g_host.toolchain_note.empty() ? nullptr : g_host.toolchain_note.c_str();
}
