// Sidecar files, hand-over copies and the diagnostic product.
#include "setup/sidecars.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/atomic_write.h"
#include "runtime/env_switch.h"
#include "setup/bios_resolution.h"
#include "setup/host_state.h"
#include "setup/sdk_commands.h"

namespace {

// A null BIOS leaves the choice alone; the staged retail image is kept in the shared folder.
void stage_bios_choice(const char* bios) {
    if (bios != nullptr) {
        g_host.bios_choice_recorded = true;
        g_host.staged_bios = bios[0] != 0 ? resolve_existing_file(bios) : std::string();
        write_sidecar_everywhere("bios.cfg", g_host.staged_bios);
    }
    keep_bios_in_shared_folder();
}

std::string read_capped(const std::string& path, size_t cap, bool* ok) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    *ok = file != nullptr;
    if (file == nullptr) return text;
    text.resize(cap);
    text.resize(std::fread(text.data(), 1, cap, file));
    std::fclose(file);
    return text;
}

}  // namespace

void write_line_file(const std::string& path, const std::string& text) {
    if (path.empty()) return;
    if (text.empty()) {
        std::remove(path.c_str());
        return;
    }
    psx::atomic_write_file(path, text + "\n");
}

void write_sidecar_near_exe(const std::string& exe, const char* name, const std::string& text) {
    if (!exe.empty()) write_line_file(path_join(path_folder(exe), name), text);
}

// Into the project and beside its products; never into the folder the host was started from.
void write_sidecar_everywhere(const char* name, const std::string& text) {
    if (!g_host.project_root.empty()) write_line_file(path_join(g_host.project_root, name), text);
    write_sidecar_near_exe(g_host.product_exe, name, text);
    if (!g_host.build_dir.empty()) write_sidecar_near_exe(path_join(g_host.build_dir, g_host.exe_name), name, text);
}

int host_persist_setup(void*, const char* disc, const char* bios) {
    stage_bios_choice(bios);
    if (disc != nullptr && disc[0] != 0) write_sidecar_everywhere("disc.cfg", disc);
    return 0;
}

int host_persist_setup_discs(void*, const char* const* discs, int count, const char* bios) {
    stage_bios_choice(bios);
    if (discs == nullptr || count < 1) return 0;
    g_host.disc_set.clear();
    std::string joined;
    bool any = false;
    size_t last = 0;
    for (int i = 0; i < count && i < 8; ++i) {
        std::string path = discs[i] != nullptr ? discs[i] : "";
        if (path.size() > 1023) path.resize(1023);
        g_host.disc_set.push_back(path);
        if (!path.empty()) {
            any = true;
            last = size_t(i) + 1;
        }
        joined += (i > 0 ? "\n" : "") + path;
    }
    g_host.disc_set.resize(last);
    if (!any || joined.size() >= 8238) return 0;
    write_sidecar_everywhere("disc.cfg", joined);
    return 0;
}

void sync_project_disc_cfg_to_product(const std::string& product) {
    if (product.empty() || g_host.project_root.empty()) return;
    const std::string target = path_join(path_folder(product), "disc.cfg");
    const std::string source = path_join(g_host.project_root, "disc.cfg");
    if (same_file(target, source)) return;
    bool ok = false;
    const std::string existing = read_capped(target, 1, &ok);
    if (ok && !existing.empty() && existing[0] != '\n' && existing[0] != '\r') return;
    std::string text = read_capped(source, 8239, &ok);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    if (!text.empty()) write_line_file(target, text);
}

void sync_project_settings_to_product(const std::string& product) {
    if (product.empty() || g_host.project_root.empty()) return;
    const std::string source = path_join(g_host.project_root, "settings.toml");
    const std::string target = path_join(path_folder(product), "settings.toml");
    if (same_file(source, target) || access(target.c_str(), F_OK) == 0) return;
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    const std::string temporary = target + ".setup.tmp";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        close(in);
        return;
    }
    bool ok = true;
    char piece[16384];
    for (;;) {
        const ssize_t n = read(in, piece, sizeof piece);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, piece + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    close(in);
    if (close(out) != 0) ok = false;
    if (ok) link(temporary.c_str(), target.c_str());
    std::remove(temporary.c_str());
}

void persist_relaunch_sidecars(const std::string& product, const char* disc) {
    if (disc != nullptr && disc[0] != 0) {
        write_sidecar_near_exe(product, "disc.cfg", disc);
        if (!g_host.project_root.empty()) write_line_file(path_join(g_host.project_root, "disc.cfg"), disc);
    } else {
        sync_project_disc_cfg_to_product(product);
    }
    sync_project_settings_to_product(product);
    std::string bios = g_host.staged_bios.empty() ? std::string() : resolve_existing_file(g_host.staged_bios);
    if (bios.empty()) {
        if (g_host.bios_choice_recorded) {
            write_sidecar_near_exe(product, "bios.cfg", "");
            if (!g_host.project_root.empty()) write_line_file(path_join(g_host.project_root, "bios.cfg"), "");
            if (!g_host.build_dir.empty()) write_line_file(path_join(g_host.build_dir, "bios.cfg"), "");
            return;
        }
        // The project's choice; never the folder the host was started from, which may be anyone's.
        std::string line;
        if (!g_host.project_root.empty()) read_first_line(path_join(g_host.project_root, "bios.cfg"), &line);
        if (!line.empty()) bios = resolve_existing_file(line);
    }
    if (bios.empty()) return;
    g_host.staged_bios = bios;
    write_sidecar_near_exe(product, "bios.cfg", bios);
    if (!g_host.project_root.empty()) write_line_file(path_join(g_host.project_root, "bios.cfg"), bios);
}

bool diagnostic_requested(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (std::string(argv[i]) == "--diagnostic") return true;
    }
    if (env_switch_on("PSXZORV_DIAGNOSTIC")) return true;
    return !g_host.project_root.empty() && is_regular_file(path_join(g_host.project_root, "diagnostic-mode.txt"));
}

bool resolve_diagnostic_exe_path(std::string* out) {
    if (g_host.project_root.empty()) return false;
    const std::string build = path_join(g_host.project_root, "build-diagnostic");
    const PsxZorvCodegenConfig* config = g_host.config != nullptr ? g_host.config : &kCodegenConfig;
    std::string name = config_field(config->exe_basename, "");
    const std::string target = config_field(config->build_target, "");
    std::string override_name;
    if (read_first_line(path_join(build, "psxzorv_exe_name-" + target + ".txt"), &override_name, 255) &&
        !override_name.empty()) {
        name = override_name;
    }
    if (name.empty()) return false;
    const std::string path = path_join(build, name);
    if (path.size() >= 1300) return false;
    *out = path;
    return true;
}

bool diagnostic_build_present() {
    std::string path;
    return resolve_diagnostic_exe_path(&path) && is_regular_file(path);
}

bool host_build_diagnostic_on_demand(std::string* product, std::string* error) {
    if (g_host.cli_path.empty()) {
        *error = "psxzorv_cli.py not found under " + g_host.project_root;
        return false;
    }
    const PsxZorvCodegenConfig* configured = g_host.config != nullptr ? g_host.config : &kCodegenConfig;
    const std::string config = path_join(g_host.project_root, config_field(configured->config_file, "game.toml"));
    if (!is_regular_file(config)) {
        *error = "game.toml not found under " + g_host.project_root;
        return false;
    }
    g_host.config_path = config;
    g_host.tools_available = true;
    std::string out;
    if (!host_rebuild_game_ex("", false, true, &out, error, nullptr, nullptr)) return false;
    std::string path;
    if (resolve_diagnostic_exe_path(&path) && is_regular_file(path)) {
        *product = path;
        return true;
    }
    *error = "build finished but build-diagnostic/ has no product";
    return false;
}
