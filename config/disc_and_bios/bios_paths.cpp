// Remembered paths (bios.cfg, disc.cfg), BIOS path resolution and BIOS image identification.
#include "config/disc_and_bios/bios_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "config/folders.h"
#include "runtime/atomic_write.h"
#include "runtime/bios/bios_module.h"
#include "runtime/bounded_file.h"
#include "runtime/crc32.h"
#include "runtime/env_switch.h"
#include "runtime/found_files.h"
#include "runtime/path_trust.h"

namespace fs = std::filesystem;

namespace {

fs::path s_bios_module_folder;

// BIOS images are 512 KiB; nothing larger than this is read into memory to be identified.
constexpr uint64_t kBiosReadCap = 8u << 20;
constexpr uint32_t kRetailBiosSize = 524288;
// A remembered path file holds one path (disc.cfg up to eight); anything larger is not one.
constexpr uint64_t kCachedPathLimit = 64u << 10;
constexpr uint32_t kScph5552Crc = 0xD786F0B9u;

const char* const kSubdirs[] = {"bios", "", "system", "firmware", "psxzorv/bios", "psxzorv-v4/bios"};

bool exists_quietly(const fs::path& path) {
    std::error_code ec;
    const fs::file_type type = fs::status(path, ec).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

fs::path anchor_folder(const char* argv0) { return user_dir_from_argv(argv0); }

bool modules_buildable() {
    return !s_bios_module_folder.empty() && psx_bios_module_supported(s_bios_module_folder.c_str()) != 0;
}

}  // namespace

const KnownBiosImage psx_known_bios_images[4] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u, 524288},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu, 524288},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u, 524288},
    {"SCPH5552", "SCPH-5552", kScph5552Crc, 524288},
};

const fs::path& bios_module_folder(void) { return s_bios_module_folder; }
void set_bios_module_folder(const fs::path& folder) { s_bios_module_folder = folder; }

const std::string& expected_bios_file_name(void) {
    static const std::string name = "SCPH5552.BIN";
    return name;
}

fs::path sidecar_cfg_path(const char* argv0, const char* name) { return anchor_folder(argv0) / name; }

fs::path read_cached_path(const char* argv0, const char* name) {
    // Found by its name in the data or program folder: held to the found-file rule and read bounded,
    // so a FIFO or another user's file there neither stalls the start nor picks the BIOS or disc.
    const std::string folder = anchor_folder(argv0).string();
    std::string text;
    if (!found_file_read_text(folder, folder, name, kCachedPathLimit, &text)) return {};
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) return {};
    return anchor_on_exe_dir(argv0, fs::path(line));
}

bool write_cached_path(const char* argv0, const char* name, const fs::path& path) {
    const std::string text = relative_to_folder(path, anchor_folder(argv0), {}).string() + "\n";
    return psx::atomic_write_file(sidecar_cfg_path(argv0, name).string(), text);
}

namespace PSXZorvV4 {

fs::path host_absolute(const fs::path& path, std::error_code& error) {
    error.clear();
    if (path.has_root_directory()) return path;
    fs::path absolute = fs::absolute(path, error);
    return error ? fs::path() : absolute;
}

std::string bios_model_token(const fs::path& path) {
    std::string stem = path.filename().stem().string();
    const size_t dash = stem.rfind('-');
    if (dash != std::string::npos) stem = stem.substr(dash + 1);
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return stem;
}

bool bios_name_matches(const fs::path& path, const std::string& token) {
    if (token.empty()) return false;
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".bin" && extension != ".rom") return false;
    return bios_model_token(path) == token;
}

fs::path resolve_bios_rom(const fs::path& path) {
    if (path.empty()) return path;
    std::error_code ec;
    if (exists_quietly(path) && !fs::is_directory(path, ec)) return path;
    const std::string token = bios_model_token(path);
    const fs::path folder = path.parent_path();
    for (const fs::path& candidate_folder : {folder, folder / "bios"}) {
        if (candidate_folder.empty() || !is_folder(candidate_folder)) continue;
        for (fs::directory_iterator it(candidate_folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && bios_name_matches(it->path(), token)) return it->path();
        }
    }
    return path;
}

}  // namespace PSXZorvV4

fs::path resolve_bios_path(const char* text, const char* argv0) {
    if (text == nullptr || text[0] == 0) return {};
    const fs::path p(text);
    std::error_code ec;
    if (exists_quietly(p)) {
        const fs::path absolute = PSXZorvV4::host_absolute(p, ec);
        return ec ? p : absolute;
    }
    const fs::path rom = PSXZorvV4::resolve_bios_rom(p);
    if (rom != p) {
        const fs::path absolute = PSXZorvV4::host_absolute(rom, ec);
        return ec ? rom : absolute;
    }
    if (p.has_root_directory()) return p;
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    if (const fs::path found = find_upward_trusted(exe_dir, p, path_trust_user()); !found.empty()) return found / p;
    fs::path t = fs::absolute(exe_dir, ec);
    if (ec) t.clear();
    while (!t.empty()) {
        const fs::path x = PSXZorvV4::resolve_bios_rom(t / p);
        if (x != t / p && exists_quietly(x)) return x;
        const fs::path parent = t.parent_path();
        if (parent.empty() || parent == t) break;
        t = parent;
    }
    const fs::path q = fs::path("psxzorv-v4") / p;
    if (const fs::path found = find_upward_trusted(exe_dir, q, path_trust_user()); !found.empty()) return found / q;
    return p;
}

fs::path resolve_program_bios_path(const char* relative, const char* argv0) {
    if (relative == nullptr || relative[0] == 0) return {};
    const fs::path p(relative);
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    for (const fs::path& relative_path : {p, fs::path("psxzorv-v4") / p}) {
        const fs::path found = find_upward_trusted(exe_dir, relative_path, path_trust_user());
        if (!found.empty()) return (found / relative_path).lexically_normal();
    }
    return {};
}

const PsxBiosBackend* bios_backend_for_file(const fs::path& path, uint32_t* crc, uint64_t* size) {
    // Opened without waiting: a FIFO or a device is refused unread. Any size opens, so that the
    // size of an image too large to read is still told.
    const std::unique_ptr<FILE, int (*)(FILE*)> in(bounded_file_open(path.c_str(), UINT64_MAX, nullptr), std::fclose);
    struct stat info;
    if (in == nullptr || fstat(fileno(in.get()), &info) != 0) return nullptr;
    const uint64_t length = static_cast<uint64_t>(info.st_size);
    if (size != nullptr) *size = length;
    if (length == 0 || length > kBiosReadCap) return nullptr;
    // Not cleared first: only a read of the whole file is used.
    const std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(length));
    if (std::fread(bytes.get(), 1, length, in.get()) != length) return nullptr;
    const uint32_t file_crc = crc32_compute(bytes.get(), static_cast<size_t>(length));
    if (crc != nullptr) *crc = file_crc;
    for (uint32_t i = 0; const PsxBiosBackend* backend = psx_bios_registry_at(i); ++i) {
        const PsxBiosImage* image = backend->image;
        if (image != nullptr && image->size == static_cast<uint64_t>(length) && image->crc32 == file_crc) return backend;
    }
    return nullptr;
}

std::string bios_accepted_images(void) {
    std::string text;
    for (uint32_t i = 0; const PsxBiosBackend* backend = psx_bios_registry_at(i); ++i) {
        const PsxBiosImage* image = backend->image;
        if (image == nullptr || image->bundled != 0) continue;
        if (!text.empty()) text += ", ";
        text += std::string(image->image_id != nullptr ? image->image_id : "?") + " (" +
                std::to_string(image->size / 1024) + " KB)";
    }
    if (modules_buildable()) {
        for (const KnownBiosImage& known : psx_known_bios_images) {
            if (text.find(known.model_id) != std::string::npos) continue;
            if (!text.empty()) text += ", ";
            text += std::string(known.model_id) + " (" + std::to_string(known.size / 1024) + " KB, built on first use)";
        }
    }
    return text.empty() ? "(this build ships its own BIOS)" : text;
}

fs::path shared_bios_folder(void) {
    std::string folder;
    if (const char* dir = env_switch_text("PSXZORV_BIOS_DIR"); dir != nullptr && dir[0] != 0) {
        folder = dir;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] != 0) {
        folder = std::string(xdg) + "/psxzorv/bios";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0) {
        folder = std::string(home) + "/.local/share/psxzorv/bios";
    }
    return folder.size() >= 4096 ? fs::path() : fs::path(folder);
}

namespace {

// A retail SCPH-5552 image by what this build can do with it (see discover_retail_bios_near).
bool accepted_retail_5552(const fs::path& candidate) {
    if (psx_bios_registry_at(0) != nullptr) {
        uint32_t crc = 0;
        uint64_t size = 0;
        if (const PsxBiosBackend* backend = bios_backend_for_file(candidate, &crc, &size)) {
            return backend->image != nullptr && backend->image->bundled == 0;
        }
        return modules_buildable() && psx_bios_module_known_id(crc, size) != nullptr;
    }
    std::error_code ec;
    if (fs::file_size(candidate, ec) != kRetailBiosSize || ec) return false;
    std::ifstream in(candidate, std::ios::binary);
    std::vector<char> bytes(kRetailBiosSize);
    in.read(bytes.data(), kRetailBiosSize);
    return in.gcount() == kRetailBiosSize && crc32_compute(bytes.data(), bytes.size()) == kScph5552Crc;
}

}  // namespace

fs::path discover_retail_bios_near(const char* argv0) {
    fs::path folder = exe_dir_from_argv(argv0);
    if (folder.empty()) return {};
    std::error_code ec;
    // Climbed as the folders lie on disc: the parent of "work/../bin" is not "work/..", whose parent
    // would be the working folder.
    if (fs::path real = fs::weakly_canonical(folder, ec); !ec) folder = real;
    // Why the folders climbed through so far (the program folder not counted) may not be trusted.
    std::string climb_problem;
    for (bool first = true;; first = false) {
        for (const char* sub : kSubdirs) {
            const fs::path base = sub[0] == 0 ? folder : folder / sub;
            for (const char* name : {"SCPH5552.BIN", "scph5552.bin", "SCPH-5552.BIN", "scph-5552.bin"}) {
                const fs::path candidate = base / name;
                if (!fs::is_regular_file(candidate, ec) || !accepted_retail_5552(candidate)) continue;
                const std::string why =
                    climb_problem.empty()
                        ? path_trust_problem_below(folder.string(), (fs::path(sub) / name).string(), path_trust_user())
                        : climb_problem;
                if (!why.empty()) {
                    std::fprintf(stderr, "psxzorv: passing over %s found %s the program folder: %s\n",
                                 candidate.c_str(), first ? "in" : "above", why.c_str());
                    continue;
                }
                const fs::path canonical = fs::weakly_canonical(candidate, ec);
                if (!ec) return canonical;
                if (candidate.has_root_directory()) return candidate;
                return fs::absolute(candidate, ec);
            }
        }
        const fs::path parent = folder.parent_path();
        if (parent.empty() || folder == folder.root_path() || parent == folder) break;
        struct stat st;
        if (!first && climb_problem.empty()) {
            climb_problem = stat(folder.c_str(), &st) != 0 ? "cannot examine " + folder.string()
                                                           : path_trust_problem(folder.string(), st, path_trust_user(), true);
        }
        folder = parent;
    }
    return {};
}

void store_shared_retail_bios(const fs::path& path) {
    const PsxBiosBackend* backend = bios_backend_for_file(path, nullptr, nullptr);
    if (backend == nullptr || backend->image == nullptr || backend->image->bundled != 0) return;
    const fs::path folder = shared_bios_folder();
    if (folder.empty()) return;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec) && bios_backend_for_file(it->path(), nullptr, nullptr) == backend) return;
    }
    fs::create_directories(folder, ec);
    const fs::path target = folder / expected_bios_file_name();
    const fs::path partial = target.string() + ".part";
    ec.clear();
    // A fresh file at the partial name: the copy never opens what is there (another user's link).
    fs::remove(partial, ec);
    ec.clear();
    fs::copy_file(path, partial, fs::copy_options::none, ec);
    if (!ec) fs::rename(partial, target, ec);
    if (ec) {
        std::fprintf(stderr, "psxzorv: could not keep the BIOS in %s: %s\n", folder.c_str(), ec.message().c_str());
        std::error_code ignored;
        fs::remove(partial, ignored);
    }
}
