// Artwork folders: serial checks, the listing of accepted pictures and their display order.
#include "launcher/setup/artwork_catalogue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace launcher_artwork {

namespace {

constexpr std::uintmax_t kMaxBytes = 33554432;

std::string lowered(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

bool serial_accepted(const std::string& serial) {
    if (serial.empty() || serial.size() > 64 || serial[0] == '.') return false;
    for (const char c : serial) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string root(const std::string& folder) {
    fs::path p = fs::path(folder).lexically_normal();
    if (!p.empty() && p.filename().empty()) p = p.parent_path();
    return (p / "artwork").string();
}

std::string folder(const std::string& root_folder, const std::string& serial) {
    if (!serial_accepted(serial)) return std::string();
    std::error_code ec;
    const fs::path joined = fs::absolute(fs::path(root_folder) / serial, ec);
    if (ec) return std::string();
    return joined.lexically_normal().string();
}

int rank(const std::string& path) {
    const std::string name = lowered(fs::path(path).filename().string());
    if (name.find("front") != std::string::npos) return 0;
    if (name.find("back") != std::string::npos) return 1;
    if (name.find("disc") != std::string::npos) return 2;
    return 3;
}

std::vector<std::string> scan(const std::string& root_folder, const std::string& serial) {
    std::vector<std::string> found;
    const std::string dir = folder(root_folder, serial);
    if (dir.empty()) return found;
    try {
        std::error_code ec;
        // Without skip_permission_denied, so that a folder the player cannot read gets its note; a
        // disc without artwork has no folder and stays quiet.
        fs::directory_iterator it(dir, ec);
        const bool opened = !ec;
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
            std::fprintf(stderr, "launcher: cannot read artwork folder %s (%s)\n", dir.c_str(), ec.message().c_str());
        }
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path& p = it->path();
            const std::string ext = lowered(p.extension().string());
            if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".tga") continue;
            struct stat link_info {};
            struct stat info {};
            if (lstat(p.c_str(), &link_info) != 0) continue;
            if (S_ISLNK(link_info.st_mode)) {
                std::fprintf(stderr, "launcher: artwork %s skipped: a symbolic link\n", p.c_str());
                continue;
            }
            if (stat(p.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            std::error_code size_error;
            const std::uintmax_t size = fs::file_size(p, size_error);
            if (size_error) {
                std::fprintf(stderr, "launcher: artwork %s skipped: its size cannot be read\n", p.c_str());
                continue;
            }
            if (size > kMaxBytes) {
                std::fprintf(stderr, "launcher: artwork %s skipped: larger than 32 MiB\n", p.c_str());
                continue;
            }
            found.push_back(p.string());
        }
        if (opened && ec) {
            std::fprintf(stderr, "launcher: listing artwork folder %s stopped (%s)\n", dir.c_str(), ec.message().c_str());
        }
    } catch (...) {
        return {};
    }
    std::stable_sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        const int ra = rank(a);
        const int rb = rank(b);
        return ra != rb ? ra < rb : a < b;
    });
    return found;
}

}  // namespace launcher_artwork
