// BIOS resolution and the shared BIOS folder.
#include "setup/bios_resolution.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>

#include "runtime/env_switch.h"
#include "runtime/found_files.h"
#include "runtime/path_trust.h"
#include "setup/host_state.h"
#include "setup/sidecars.h"

namespace {

const PsxKnownBiosImage kKnownBiosImages[4] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u, 524288u},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu, 524288u},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u, 524288u},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u, 524288u},
};

}  // namespace

const PsxKnownBiosImage& expected_bios_entry() { return kKnownBiosImages[3]; }

uint32_t host_crc32(const void* data, size_t length) {
    if (length == 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

bool retail_bios_file_ok_c(const std::string& path) {
    const PsxKnownBiosImage& entry = expected_bios_entry();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != off_t(entry.size)) return false;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(entry.size, '\0');
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return false;
    return host_crc32(bytes.data(), bytes.size()) == entry.crc32;
}

std::vector<std::string> psx_known_bios_filenames(const PsxKnownBiosImage& entry) {
    std::vector<std::string> names;
    auto lower = [](std::string text) {
        for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const std::string& name : {std::string(entry.stem), std::string(entry.model_id)}) {
        if (name.size() > 27) continue;
        names.push_back(name + ".BIN");
        names.push_back(lower(name) + ".bin");
    }
    return names;
}

bool psx_shared_bios_dir(std::string* out) {
    std::string folder = env_switch_string("PSXZORV_BIOS_DIR");
    if (folder.empty() && !env_switch_string("XDG_DATA_HOME").empty()) folder = env_switch_string("XDG_DATA_HOME") + "/psxzorv/bios";
    if (folder.empty() && !env_switch_string("HOME").empty()) folder = env_switch_string("HOME") + "/.local/share/psxzorv/bios";
    if (folder.empty() || folder.size() >= 1100) return false;
    *out = folder;
    return true;
}

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool found(const std::string& path, std::string* out) {
    if (!retail_bios_file_ok_c(path)) return false;
    const std::string resolved = resolve_existing_file(path);
    *out = resolved.empty() ? path : resolved;
    return true;
}

// A bios.cfg whose first line resolves to an existing file.
bool from_bios_cfg(const std::string& cfg, std::string* out) {
    std::string line;
    if (!read_first_line(cfg, &line) || line.empty()) return false;
    const std::string resolved = resolve_existing_file(line);
    if (resolved.empty()) return false;
    *out = resolved;
    return true;
}

bool scan_for_retail(std::string* out) {
    static const char* const subs[] = {"bios", "", "system", "firmware", "psxzorv/bios", "psxzorv-v4/bios"};
    const std::vector<std::string> names = psx_known_bios_filenames(expected_bios_entry());
    std::vector<std::string> bases;
    if (!g_host.project_root.empty()) bases.push_back(g_host.project_root);
    if (!g_host.product_exe.empty()) bases.push_back(path_folder(g_host.product_exe));
    for (const std::string& base : bases) {
        std::string level = base;
        for (int depth = 0; depth < 6; ++depth) {
            for (const char* sub : subs) {
                const std::string folder = sub[0] != 0 ? path_join(level, sub) : level;
                for (const std::string& name : names) {
                    const std::string candidate = path_join(folder, name);
                    if (!is_regular_file(candidate)) continue;
                    // Found by its name: another user's image, or one in a folder others can
                    // write, is passed over however well it matches.
                    const std::string relative = sub[0] != 0 ? path_join(sub, name) : name;
                    if (const std::string why = found_file_problem(base, level, relative, path_trust_user()); !why.empty()) {
                        found_file_pass_over(candidate, why);
                        continue;
                    }
                    if (found(candidate, out)) return true;
                }
            }
            const std::string parent = path_folder(level);
            if (parent == level) break;
            level = parent;
        }
    }
    return false;
}


}  // namespace

bool shared_bios_find(std::string* out) {
    std::string folder;
    if (!psx_shared_bios_dir(&folder)) return false;
    for (const std::string& name : psx_known_bios_filenames(expected_bios_entry())) {
        if (found(path_join(folder, name), out)) return true;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool hit = false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name[0] == '.' || (name.size() > 5 && ends_with(name, ".part"))) continue;
        if (found(path_join(folder, name), out)) {
            hit = true;
            break;
        }
    }
    closedir(dir);
    return hit;
}

bool host_title_requires_retail_bios() {
    if (g_host.config_path.empty()) return false;
    std::ifstream in(g_host.config_path);
    std::string line;
    bool required = false;
    while (std::getline(in, line)) {
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line.compare(p, 8, "openbios") != 0) continue;
        p = line.find_first_not_of(' ', p + 8);
        if (p == std::string::npos || line[p] != '=') continue;
        p = line.find_first_not_of(' ', p + 1);
        if (p == std::string::npos) continue;
        if (line.compare(p, 5, "false") == 0) required = true;
        else required = false;
    }
    return required;
}

bool resolve_bios_arg(std::string* out) {
    out->clear();
    if (!g_host.staged_bios.empty()) {
        const std::string resolved = resolve_existing_file(g_host.staged_bios);
        if (!resolved.empty()) {
            g_host.staged_bios = resolved;
            *out = resolved;
            return true;
        }
    }
    std::vector<std::string> cfgs;
    if (!g_host.project_root.empty()) cfgs.push_back(path_join(g_host.project_root, "bios.cfg"));
    if (!g_host.product_exe.empty()) cfgs.push_back(path_join(path_folder(g_host.product_exe), "bios.cfg"));
    for (const std::string& cfg : cfgs) {
        if (from_bios_cfg(cfg, out)) return true;
    }
    if (g_host.bios_choice_recorded) return false;
    for (const std::string& cfg : cfgs) {
        if (is_regular_file(cfg)) return false;
    }
    std::string image;
    if (!scan_for_retail(&image) && !shared_bios_find(&image)) return false;
    g_host.staged_bios = image;
    for (const std::string& cfg : cfgs) write_line_file(cfg, image);
    std::fprintf(stderr, "psxzorv-codegen: setup adopted retail BIOS %s\n", image.c_str());
    *out = image;
    return true;
}

void keep_bios_in_shared_folder() {
    std::string folder, existing;
    if (g_host.staged_bios.empty() || !retail_bios_file_ok_c(g_host.staged_bios) || shared_bios_find(&existing) ||
        !psx_shared_bios_dir(&folder)) {
        return;
    }
    make_folders(folder);
    const std::string destination = path_join(folder, kExpectedBiosFileName);
    const std::string partial = destination + ".part";
    const int in = open(g_host.staged_bios.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    const int out = path_create_descriptor(partial.c_str(), O_WRONLY | O_TRUNC);
    if (out < 0) {
        close(in);
        std::fprintf(stderr, "psxzorv-codegen: could not write the shared BIOS folder %s\n", folder.c_str());
        return;
    }
    bool ok = true;
    std::vector<char> piece(65536);
    for (;;) {
        const ssize_t n = read(in, piece.data(), piece.size());
        if (n == 0) break;
        if (n < 0 || write(out, piece.data(), size_t(n)) != n) {
            ok = false;
            break;
        }
    }
    close(in);
    if (close(out) != 0) ok = false;
    if (ok && rename(partial.c_str(), destination.c_str()) == 0) {
        std::fprintf(stderr, "psxzorv-codegen: BIOS kept for every port in %s\n", destination.c_str());
        return;
    }
    std::remove(partial.c_str());
    std::fprintf(stderr, "psxzorv-codegen: could not copy the BIOS into the shared folder %s\n", folder.c_str());
}
