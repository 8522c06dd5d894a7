// SDK command lines, the child's JSON-lines progress and the error texts.
#include "setup/sdk_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/path_trust.h"
#include "setup/bios_resolution.h"
#include "setup/child_process.h"
#include "setup/host_state.h"
#include "setup/sidecars.h"
#include "setup/toolchain.h"

namespace {

const char kToolsMissing[] =
    "Native build tools are missing. Install CMake, Ninja, Python 3, and C/C++ compilers with your package manager, "
    "then check tools again.";
const char kNoPython[] = "No usable Python. Install the portable toolchain step (includes CPython under python/), or "
                         "set BRANNIX_PYTHON.";

void report(HostProgressFn progress, void* caller, const char* message, float fraction) {
    if (progress != nullptr) progress(caller, message, fraction);
}

void append_utf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool hex4(const std::string& s, size_t at, uint32_t* value) {
    if (at + 4 > s.size()) return false;
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = s[i];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
        else return false;
    }
    *value = v;
    return true;
}

// The number after "pct": in a JSON line; -1 when none.
float json_pct(const std::string& line) {
    const size_t key = line.find("\"pct\":");
    if (key == std::string::npos) return -1.0f;
    const char* p = line.c_str() + key + 6;
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const float value = std::strtof(p, &end);
    return end == p ? -1.0f : value;
}

bool looks_like_error(const std::string& text) {
    for (const char* word : {"rror", "ailed", "FAILED", "Traceback", "fatal", "Fatal"}) {
        if (text.find(word) != std::string::npos) return true;
    }
    return false;
}

std::string system_probe_and_python(HostProgressFn progress, void* caller, std::string* error) {
    report(progress, caller, "Checking native build tools…", 0.02f);
    if (!host_system_toolchain_ready()) {
        *error = kToolsMissing;
        return {};
    }
    g_host.toolchain_bin.clear();
    std::string python;
    if (!find_python(&python)) *error = kNoPython;
    return python;
}

}  // namespace

bool json_get_string(const std::string& line, const char* name, std::string* out, size_t out_size) {
    out->clear();
    const std::string key = std::string("\"") + name + "\":\"";
    const size_t at = line.find(key);
    if (at == std::string::npos || out_size == 0) return false;
    std::string value;
    for (size_t i = at + key.size(); i < line.size() && line[i] != '"'; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c != '\\') {
            value.push_back(c < 32 ? ' ' : char(c));
            continue;
        }
        if (++i >= line.size()) break;
        const char e = line[i];
        if (e == 'u') {
            uint32_t cp = 0;
            if (!hex4(line, i + 1, &cp)) {
                value.push_back('u');
                continue;
            }
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                uint32_t low = 0;
                if (i + 2 < line.size() && line[i + 1] == '\\' && line[i + 2] == 'u' && hex4(line, i + 3, &low) &&
                    low >= 0xDC00 && low <= 0xDFFF) {
                    i += 6;
                    append_utf8(&value, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                } else {
                    value.push_back('?');
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                value.push_back('?');
            } else {
                append_utf8(&value, cp < 32 ? ' ' : cp);
            }
        } else if (e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            value.push_back(' ');
        } else {
            value.push_back(e);
        }
    }
    *out = cut_utf8(value, out_size - 1);
    return !out->empty();
}

bool run_cli_posix(const std::vector<std::string>& argv, HostProgressFn progress, void* caller, std::string* error,
                   const char* label) {
    g_host.last_exit_status = -1;
    g_host.disc_refused = false;
    int fd = -1, spawn_error = 0;
    const int pid = spawn_with_pipe(argv, &fd, &spawn_error);
    if (pid == -2) {
        if (error) *error = std::string("pipe() failed: ") + std::strerror(spawn_error);
        return false;
    }
    if (pid < 0) {
        if (error) *error = std::string("Failed to spawn ") + label + ": " + std::strerror(spawn_error);
        return false;
    }
    FILE* in = fdopen(fd, "r");
    if (in == nullptr) {
        close(fd);
        wait_child(pid);
        if (error) *error = "fdopen failed.";
        return false;
    }
    std::string last_text, last_error, line;
    bool refused = false;
    int c = 0;
    while (c != EOF) {
        line.clear();
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
            if (line.size() < 16383) line.push_back(char(c));
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty()) continue;
        std::string text = line;
        const bool error_event = line.find("\"event\":\"error\"") != std::string::npos;
        if (line[0] == '{') {
            std::string event, message;
            json_get_string(line, "event", &event, 64);
            json_get_string(line, "message", &message, 480);
            if (event == "result") {
                std::string bin;
                if (json_get_string(line, "toolchain_bin", &bin, 1400) && is_folder(bin)) {
                    g_host.sdk_toolchain_bin = bin;
                    setenv("PSXZORV_TOOLCHAIN_DIR", path_folder(bin).c_str(), 1);
                }
            } else if (progress != nullptr && event == "phase") {
                std::string phase;
                json_get_string(line, "phase", &phase, 64);
                progress(caller, (message.empty() ? phase : message).c_str(), json_pct(line));
            } else if (progress != nullptr && (event == "log" || event == "error")) {
                progress(caller, message.c_str(), -1.0f);
            }
            if (error_event && line.find("\"refused_given_disc\":true") != std::string::npos) refused = true;
            if (message.empty()) continue;
            text = message;
        }
        last_text = cut_utf8(text, 479);
        if (error_event || looks_like_error(text)) last_error = last_text;
    }
    std::fclose(in);
    const int status = wait_child(pid);
    if (status < 0) {
        if (error) *error = std::string("waitpid failed: ") + std::strerror(errno);
        return false;
    }
    g_host.last_exit_status = status;
    g_host.disc_refused = refused;
    if (status == 0) return true;
    if (error != nullptr) {
        const std::string detail = last_error.empty() ? last_text : last_error;
        char buffer[1024];
        if (status == 3) {
            if (detail.empty()) std::snprintf(buffer, sizeof buffer, "Disc verification failed (wrong dump).");
            else std::snprintf(buffer, sizeof buffer, "Disc verification failed: %s", detail.c_str());
        } else if (detail.empty()) {
            std::snprintf(buffer, sizeof buffer, "%s failed (exit %ld).", label, long(status));
        } else {
            std::snprintf(buffer, sizeof buffer, "%s failed (exit %ld): %s", label, long(status), detail.c_str());
        }
        *error = cut_utf8(buffer, sizeof buffer - 1);
    }
    return false;
}

void psx_setup_refusal_after_prepare(const std::string& disc, int status, bool refused) {
    if (status == 0) g_host.refused_disc.clear();
    else if (status == 3 && refused && !disc.empty()) g_host.refused_disc = disc.substr(0, 1023);
}

void host_update_disc_set(HostProgressFn progress, void* caller) {
    if (g_host.disc_set.size() < 2 || g_host.python.empty() || g_host.cli_path.empty() || g_host.config_path.empty()) {
        return;
    }
    const size_t slash = g_host.cli_path.rfind('/');
    const std::string tool_folder = slash == std::string::npos ? std::string() : g_host.cli_path.substr(0, slash);
    const std::string script = tool_folder + "/tools/new_project_layout/update_disc_set.py";
    if (!is_regular_file(script)) return;
    std::vector<std::string> argv = {g_host.python, script, "--game-toml", g_host.config_path};
    for (const std::string& disc : g_host.disc_set) {
        if (disc.empty()) return;
        argv.push_back(disc);
    }
    report(progress, caller, "Recording the disc set…", 0.03f);
    if (run_program(argv, true) != 0) {
        report(progress, caller, "Could not record every disc — continuing with the boot disc.", 0.03f);
    }
}

bool host_prepare_generate(const std::string& disc, std::string* out, std::string* error, HostProgressFn progress,
                           void* caller) {
    if (!g_host.tools_available) {
        *error = "Local codegen tools are not available.";
        return false;
    }
    if (disc.empty()) {
        *error = "No disc selected.";
        return false;
    }
    const std::string probe = path_join(g_host.project_root, ".psxzorv_write_probe");
    FILE* probe_file = path_create_file(probe.c_str(), "wb");
    if (probe_file == nullptr) {
        *error = "The install folder is not writable: " + g_host.project_root +
                 ". Move the game folder somewhere writable (e.g. your user folder) or fix its permissions, then retry.";
        return false;
    }
    std::fclose(probe_file);
    std::remove(probe.c_str());
    g_host.toolchain_bin.clear();
    if (!find_python(&g_host.python)) {
        if (g_host.project_root.empty()) {
            *error = "Project root is not available.";
            return false;
        }
        g_host.python = system_probe_and_python(progress, caller, error);
        if (g_host.python.empty()) return false;
    }
    report(progress, caller, "Starting psxzorv generate…", 0.02f);
    host_update_disc_set(progress, caller);
    std::string bios;
    if (!g_host.staged_bios.empty()) {
        bios = resolve_existing_file(g_host.staged_bios);
        if (bios.empty()) {
            *error = "Staged BIOS not found: " + g_host.staged_bios;
            return false;
        }
        g_host.staged_bios = bios;
    } else if (!g_host.bios_choice_recorded && resolve_bios_arg(&bios)) {
        g_host.staged_bios = bios;
    }
    // The boot disc of a recorded set keeps the whole set in disc.cfg.
    const bool boot_disc_of_set = g_host.disc_set.size() > 1 && g_host.disc_set.front() == disc;
    host_persist_setup(caller, boot_disc_of_set ? nullptr : disc.c_str(), bios.c_str());
    std::fprintf(stderr, "psxzorv-codegen: generate disc=%s bios=%s\n", disc.c_str(),
                 bios.empty() ? "(OpenBIOS)" : bios.c_str());
    const std::string marker =
        path_last_component(config_field(g_host.config ? g_host.config->game_dispatch : nullptr, "generated/SLUS_097.31_dispatch.c"));
    std::vector<std::string> argv = {g_host.python, g_host.cli_path, "generate", "--project-root", g_host.project_root,
                                     "--config", g_host.config_path, "--disc", disc};
    if (!bios.empty()) {
        argv.insert(argv.end(), {"--bios", bios});
        for (const std::string& stem : expected_bios_stems()) {
            if (stem != "OpenBIOS") {
                argv.insert(argv.end(), {"--bios-stem", stem});
                break;
            }
        }
    }
    argv.insert(argv.end(), {"--gen-marker", marker, "--json-progress"});
    if (!run_cli_posix(argv, progress, caller, error, "psxzorv generate")) {
        psx_setup_refusal_after_prepare(disc, g_host.last_exit_status, g_host.disc_refused);
        return false;
    }
    g_host.refused_disc.clear();
    write_generate_stamp();
    *out = disc;
    report(progress, caller, "Generate complete", 1.0f);
    return true;
}

bool host_rebuild_game_ex(const std::string& disc, bool pgo, bool diagnostic, std::string* out, std::string* error,
                          HostProgressFn progress, void* caller) {
    if (!g_host.tools_available || (g_host.build_dir.empty() && !form_build_paths())) {
        *error = "CMake build environment is not available.";
        return false;
    }
    if (pgo && (!dispatch_source_present() || !bios_backends_complete())) {
        *error = "Generated game C is missing — finish Generate & rebuild in the setup wizard first.";
        return false;
    }
    if (pgo && !is_regular_file(disc)) {
        *error = "Select a playable disc image before optimizing FMV.";
        return false;
    }
    if (g_host.project_root.empty()) {
        *error = "Project root is not available.";
        return false;
    }
    g_host.python = system_probe_and_python(progress, caller, error);
    if (g_host.python.empty()) return false;
    report(progress, caller, pgo ? "Starting FMV PGO optimize…" : "Starting rebuild (cmake)…", 0.05f);
    std::vector<std::string> argv = {g_host.python, g_host.cli_path, "rebuild", "--project-root", g_host.project_root,
                                     "--config", g_host.config_path, "--build-dir", g_host.build_dir,
                                     "--target", g_host.build_target, "--exe-basename", g_host.exe_name};
    if (!disc.empty()) argv.insert(argv.end(), {"--disc", disc});
    if (diagnostic) {
        argv.insert(argv.end(), {"--diagnostic-only", "--diagnostic-dir", path_join(g_host.project_root, "build-diagnostic")});
    } else if (pgo) {
        argv.insert(argv.end(), {"--force-pgo", "--pgo-video"});
    } else {
        argv.insert(argv.end(), {"--no-pgo", "--prune-after", "build-intermediates"});
    }
    argv.push_back("--json-progress");
    if (!run_cli_posix(argv, progress, caller, error, pgo ? "psxzorv PGO optimize" : "psxzorv rebuild")) return false;
    if (!is_regular_file(g_host.product_exe)) {
        *error = "Build succeeded but binary missing: " + g_host.product_exe;
        return false;
    }
    *out = g_host.product_exe;
    report(progress, caller, pgo ? "FMV optimize complete" : "Build complete", 1.0f);
    return true;
}

bool host_rebuild_game(const std::string& disc, std::string* out, std::string* error, HostProgressFn progress,
                       void* caller) {
    return host_rebuild_game_ex(disc, false, false, out, error, progress, caller);
}

bool host_pgo_optimize(const std::string& disc, std::string* out, std::string* error, HostProgressFn progress,
                       void* caller) {
    return host_rebuild_game_ex(disc, true, false, out, error, progress, caller);
}
