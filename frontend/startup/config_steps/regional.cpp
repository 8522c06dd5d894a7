// Regional start-up: which backend of a multi-edition package a disc belongs to.
#include "frontend/startup/config_steps/regional.h"

#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "config/toml_read.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/disc_path.h"
#include "runtime/found_files.h"
#include "runtime/fresh_file.h"
#include "runtime/path_trust.h"
#include "runtime/sha256.h"

namespace fs = std::filesystem;

namespace PSXZorvV4::regional {

namespace {

constexpr const char* kCatalogName = "regional-launch.toml";
constexpr const char* kSelectionName = "europe-selection.toml";
constexpr int kAncestorsSearched = 3;

fs::path s_root;
fs::path s_self;
std::vector<Profile> s_profiles;
bool s_disc_selection_locked = false;
std::string s_selected_disc;
const Profile* s_pending = nullptr;
std::string s_pending_disc;
std::vector<std::string> s_launch_flags;

bool same_file(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

bool is_self(const Profile& profile) { return same_file(profile.backend, s_self); }

// The nearest folder from `start` up holding a catalog that keeps the found-file rule; a catalog
// that does not is passed over with one line and the search goes on upwards.
fs::path find_catalog(const fs::path& start) {
    fs::path folder = start;
    for (int step = 0; step <= kAncestorsSearched; ++step) {
        std::error_code ec;
        if (fs::is_regular_file(folder / kCatalogName, ec)) {
            const std::string why = found_file_problem(start.string(), folder.string(), kCatalogName, path_trust_user());
            if (why.empty()) return folder;
            found_file_pass_over((folder / kCatalogName).string(), why);
        }
        if (!folder.has_parent_path() || folder.parent_path() == folder) break;
        folder = folder.parent_path();
    }
    return {};
}

std::string normal_absolute(const std::string& disc) { return fs::absolute(disc).lexically_normal().string(); }

}  // namespace

fs::path inside(const std::string& backend) {
    if (backend.empty() || fs::path(backend).is_absolute()) throw std::runtime_error("Profile backend must be relative");
    const fs::path full = fs::weakly_canonical(s_root / backend);
    const fs::path rel = full.lexically_relative(s_root);
    if (rel.empty() || *rel.begin() == "..") throw std::runtime_error("Profile backend escapes package");
    return full;
}

void load(const std::string& program_path) {
    s_self = fs::weakly_canonical(fs::absolute(program_path));
    const fs::path folder = find_catalog(s_self.parent_path());
    if (folder.empty()) return;
    s_root = fs::weakly_canonical(folder);
    const toml::value catalog = parse_toml_file(s_root / kCatalogName);
    const toml::value* locked = toml_find(catalog, "disc_selection_locked");
    s_disc_selection_locked = locked && locked->is_boolean() && locked->as_boolean();
    std::vector<Profile> loaded;
    for (const toml::value& table : toml_tables(catalog, "profile")) {
        Profile profile;
        profile.id = toml_string(table, "id");
        profile.sha256 = toml_string(table, "sha256");
        const int64_t size = toml_int(table, "size");
        profile.backend = inside(toml_string(table, "backend"));
        if (profile.id.empty() || profile.sha256.size() != 64 || size <= 0) {
            throw std::runtime_error("Invalid regional identity");
        }
        profile.size = uint64_t(size);
        for (const Profile& earlier : loaded) {
            if (earlier.id == profile.id || same_file(earlier.backend, profile.backend)) {
                throw std::runtime_error("Duplicate regional profile");
            }
        }
        loaded.push_back(profile);
    }
    bool declared = false;
    for (const Profile& profile : loaded) declared = declared || is_self(profile);
    if (!declared) throw std::runtime_error("Executable not declared in regional catalog");
    s_profiles = std::move(loaded);
}

const Profile* identify(const std::string& disc, bool require_backend) {
    const DiscPathResolution resolution = resolve_disc_path(disc);
    const DiscIdentity identity = identify_disc(disc, "", 0, false, false);
    if (!identity.opened || !identity.iso_found || resolution.cue_fallback) return nullptr;
    std::error_code ec;
    const uint64_t data_size = fs::file_size(resolution.data_path, ec);
    if (ec) return nullptr;
    for (const Profile& profile : s_profiles) {
        if (profile.id != identity.boot_serial || profile.size != data_size) continue;
        uint8_t digest[32];
        if (psx_sha256_file(resolution.data_path.c_str(), digest) != 0) return nullptr;
        char hex[65];
        psx_sha256_hex(digest, hex);
        if (profile.sha256 != hex) continue;
        if (require_backend && !fs::is_regular_file(profile.backend, ec)) continue;
        return &profile;
    }
    return nullptr;
}

void remember(const Profile& profile, const std::string& disc) {
    const toml::value record(toml::table{{"profile", profile.id}, {"disc", disc}});
    std::ostringstream text;
    text << record;
    // A fresh temporary renamed over the name: a link planted under either name is replaced, never
    // written through.
    const std::string target = (s_root / kSelectionName).string();
    std::string temporary;
    FILE* out = fresh_file_open(target.c_str(), &temporary);
    if (out == nullptr) throw std::runtime_error("Cannot save regional selection");
    const std::string bytes = text.str();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    if (fresh_file_commit(out, temporary, target.c_str()) == 0) throw std::runtime_error("Cannot save regional selection");
}

int picked(const char* disc) {
    if (s_profiles.empty()) return 0;
    try {
        const std::string path = normal_absolute(disc);
        const Profile* profile = identify(path, true);
        if (!profile) return -1;
        if (is_self(*profile)) {
            remember(*profile, path);
            return 0;
        }
        s_pending = profile;
        s_pending_disc = path;
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional selection: %s\n", toml_error_line(e).c_str());
        return -1;
    }
}

namespace {

struct StartupArgs {
    std::string disc;
    bool disc_from_command_line = false;
    bool probe = false;
    bool select_only = false;
    bool exec_probe = false;
    bool route_probe = false;
};

StartupArgs scan_arguments(int argc, char** argv) {
    StartupArgs args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--disc" && i + 1 < argc) {
            args.disc = argv[++i];
            args.disc_from_command_line = true;
        } else if (arg == "--game" && i + 1 < argc) {
            ++i;
        } else if (arg == "--regional-probe") {
            args.probe = true;
        } else if (arg == "--regional-select-only") {
            args.select_only = true;
        } else if (arg == "--regional-exec-probe") {
            s_launch_flags.push_back(arg);
            args.exec_probe = true;
        } else if (arg == "--regional-ui-route-probe") {
            s_launch_flags.push_back("--regional-exec-probe");
            args.exec_probe = args.route_probe = true;
        } else {
            s_launch_flags.push_back(arg);
        }
    }
    return args;
}

std::string remembered_disc() {
    const fs::path record = s_root / kSelectionName;
    struct stat st;
    if (lstat(record.c_str(), &st) != 0) return {};
    if (const std::string why = found_file_problem(s_root.string(), s_root.string(), kSelectionName, path_trust_user());
        !why.empty()) {
        found_file_pass_over(record.string(), why);
        return {};
    }
    try {
        const toml::value table = parse_toml_file(record);
        const toml::value* disc = toml_find(table, "disc");
        if (disc && disc->is_string()) return disc->as_string();
    } catch (const std::exception&) {
    }
    std::fprintf(stderr, "Ignoring unreadable European selection record\n");
    return {};
}

int run_startup(int argc, char** argv) {
    load(argc > 0 ? argv[0] : "");
    if (s_profiles.empty()) return -1;
    StartupArgs args = scan_arguments(argc, argv);
    const bool probing = args.probe || args.select_only;
    if (args.disc.empty()) args.disc = remembered_disc();
    if (args.disc.empty()) return probing ? 1 : -1;
    const std::string disc = normal_absolute(args.disc);
    const Profile* profile = identify(disc, true);
    if (!profile) {
        std::fprintf(stderr, "Unsupported European disc or missing backend\n");
        if (args.disc_from_command_line) return 1;
        return probing ? 1 : -1;
    }
    if (probing) {
        if (args.select_only) remember(*profile, disc);
        std::printf("regional profile=%s backend=%s\n", profile->id.c_str(),
                    profile->backend.filename().string().c_str());
        return 0;
    }
    if (is_self(*profile)) {
        if (args.exec_probe) {
            std::printf("regional entered=%s\n", profile->id.c_str());
            return 0;
        }
        s_selected_disc = disc;
        remember(*profile, disc);
        return -1;
    }
    if (args.route_probe) picked(disc.c_str());
    return 1;
}

}  // namespace

int startup(int argc, char** argv) {
    try {
        return run_startup(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regional launcher: %s\n", toml_error_line(e).c_str());
        return 1;
    }
}

const fs::path& root() { return s_root; }
const fs::path& self() { return s_self; }
const std::vector<Profile>& profiles() { return s_profiles; }
bool disc_selection_locked() { return s_disc_selection_locked; }
const std::string& selected_disc() { return s_selected_disc; }
const Profile* pending() { return s_pending; }
const std::string& pending_disc() { return s_pending_disc; }
const std::vector<std::string>& launch_flags() { return s_launch_flags; }

void reset() {
    s_root.clear();
    s_self.clear();
    s_profiles.clear();
    s_disc_selection_locked = false;
    s_selected_disc.clear();
    s_pending = nullptr;
    s_pending_disc.clear();
    s_launch_flags.clear();
}

}  // namespace PSXZorvV4::regional
