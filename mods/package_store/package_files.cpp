// Package-relative names, whole-file reads and content digests shared by the manifest reader, the
// archive installer and the resolution.
#include "mods/package_store/package_files.h"

#include <cstdio>

#include "runtime/sha256.h"

namespace PSXZorvV4 {

bool safe_archive_name(const std::string& name) {
    if (name.empty() || name.size() > 512 || name[0] == '/') return false;
    const bool letter = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
    if (name.size() >= 2 && letter && name[1] == ':') return false;
    // A backslash is a separator on some hosts: a\..\x would leave the package folder there.
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string::npos ? name.size() : slash;
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    for (const std::filesystem::path& element : std::filesystem::path(name).lexically_normal()) {
        const std::string text = element.string();
        if (text.empty() || text == "." || text == "..") return false;
    }
    return true;
}

bool safe_path_element(const std::string& name) {
    return name.find('/') == std::string::npos && safe_archive_name(name);
}

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string* error) {
    bytes.clear();
    const auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        bytes.clear();
        return false;
    };
    std::error_code ec;
    std::FILE* file = std::filesystem::is_directory(path, ec) ? nullptr : std::fopen(path.c_str(), "rb");
    if (file == nullptr) return fail("cannot open " + path.string());
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kModFileMaxBytes) {
        std::fclose(file);
        return fail("archive is too large");
    }
    // A file that grows while it is read stops one byte past the cap.
    uint8_t chunk[65536];
    bool failed = false;
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > kModFileMaxBytes) break;
        if (got < sizeof chunk) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (bytes.size() > kModFileMaxBytes) return fail("archive is too large");
    if (failed) return fail("cannot read " + path.string());
    return true;
}

std::string fingerprint_text(const std::string& text) {
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    return std::string(hex, 64);
}

}  // namespace PSXZorvV4
