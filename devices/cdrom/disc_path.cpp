// Disc path resolution: cue sheets own their bin files; broken cue sheets fall back to a data file.
#include "devices/cdrom/disc_path.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>

#include "devices/cdrom/cue_sheet.h"

namespace fs = std::filesystem;

namespace PSXZorvV4 {

namespace {

const char* const data_extensions[] = {".bin", ".img", ".iso", ".car"};

std::string absolute_or_self(const std::string& path) {
    if (path.empty()) return path;
    fs::path p(path);
    if (p.has_root_directory()) return path;
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    return ec ? path : absolute.string();
}

bool same_file_path(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        bool same = fs::equivalent(a, b, ec);
        if (!ec && same) return true;
    }
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

std::string file_name_of(const std::string& path) {
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool is_file_not_directory(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool has_data_extension(const std::string& path) {
    for (const char* ext : data_extensions) {
        if (path_has_extension_ci(path, ext)) return true;
    }
    return false;
}

// A usable sheet whose FILE entries include the data file.
bool cue_owns(const CueSheet& sheet, const std::string& data_file) {
    if (!sheet.usable()) return false;
    for (const CueFileRef& file : sheet.files) {
        if (same_file_path(file.path, data_file)) return true;
    }
    return false;
}

std::string fallback_for_cue(const std::string& cue, const CueSheet& sheet) {
    uint64_t data_index = sheet.data_file_index();
    if (data_index < sheet.files.size()) {
        const CueFileRef& file = sheet.files[data_index];
        if (file.binary && file.exists) return file.path;
    }
    for (const CueFileRef& file : sheet.files) {
        if (file.binary && file.exists) return file.path;
    }
    fs::path cue_path(cue);
    for (const char* ext : data_extensions) {
        fs::path candidate = cue_path;
        candidate.replace_extension(ext);
        if (is_file_not_directory(candidate)) return candidate.string();
    }
    std::string stem = cue_path.stem().string();
    std::error_code ec;
    for (fs::directory_iterator it(cue_path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        if (entry.stem().string() == stem && has_data_extension(entry.string()) && is_file_not_directory(entry)) {
            return entry.string();
        }
    }
    return {};
}

std::string unusable_cue_reason(const std::string& cue, const CueSheet& sheet) {
    std::string text = "The cue sheet \"" + file_name_of(cue);
    if (!sheet.readable) {
        if (sheet.unreadable_reason.empty()) return text + "\" could not be read.";
        return text + "\" could not be read: " + sheet.unreadable_reason + ".";
    }
    if (sheet.has_non_binary_file()) {
        return text + "\" references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry "
                      "and cannot be mounted.";
    }
    if (sheet.files.empty()) return text + "\" names no FILE.";
    text += "\" references files that are not next to it: ";
    bool first = true;
    for (const CueFileRef& file : sheet.files) {
        if (file.exists) continue;
        if (!first) text += ", ";
        text += "\"" + file_name_of(file.name) + "\"";
        first = false;
    }
    return text + ".";
}

void resolve_cue(DiscPathResolution& result) {
    const std::string& cue = result.input_path;
    CueSheet sheet = parse_cue_sheet(cue);
    if (sheet.usable()) {
        result.via_cue = true;
        result.data_path = sheet.files[sheet.data_file_index()].path;
        return;
    }
    std::string fallback = fallback_for_cue(cue, sheet);
    if (fallback.empty()) {
        result.notice = unusable_cue_reason(cue, sheet);
        return;
    }
    result.mount_path = result.data_path = absolute_or_self(fallback);
    result.cue_fallback = true;
    result.notice = "The cue sheet \"" + file_name_of(cue) +
                    "\" does not resolve to a usable BINARY payload; falling back to \"" + file_name_of(fallback) +
                    "\". CD audio tracks described by the cue will not be available.";
}

void resolve_data_file(DiscPathResolution& result) {
    const std::string& data_file = result.input_path;
    fs::path sibling(data_file);
    sibling.replace_extension(".cue");

    std::string owner;
    CueSheet sheet;
    if (is_file_not_directory(sibling)) {
        sheet = parse_cue_sheet(sibling.string());
        if (cue_owns(sheet, data_file)) owner = sibling.string();
    }
    if (owner.empty()) {
        std::error_code ec;
        for (fs::directory_iterator it(sibling.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
            std::string candidate = it->path().string();
            if (!path_has_extension_ci(candidate, ".cue") || same_file_path(candidate, sibling.string())) continue;
            sheet = parse_cue_sheet(candidate);
            if (cue_owns(sheet, data_file)) {
                owner = candidate;
                break;
            }
        }
    }
    if (owner.empty()) return;

    result.mount_path = absolute_or_self(owner);
    result.data_path = sheet.files[sheet.data_file_index()].path;
    result.via_cue = result.redirected_to_cue = true;
    if (sheet.tracks.size() > 1) {
        result.notice = "Mounting \"" + file_name_of(owner) + "\" instead of \"" + file_name_of(data_file) +
                        "\" so the disc's " + std::to_string(sheet.tracks.size()) +
                        " tracks (including CD audio) are available.";
    }
}

}  // namespace

bool path_has_extension_ci(const std::string& path, const std::string& extension) {
    std::string name = file_name_of(path);
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext.size() != extension.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(ext[i])) != std::tolower(static_cast<unsigned char>(extension[i]))) {
            return false;
        }
    }
    return true;
}

bool is_special_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode));
}

std::string special_file_notice(const std::string& path) {
    if (!is_special_file(path)) return {};
    return "\"" + file_name_of(path) + "\" is a pipe or device, not a disc image file.";
}

DiscPathResolution resolve_disc_path(const std::string& path) {
    DiscPathResolution result;
    result.input_path = result.mount_path = result.data_path = absolute_or_self(path);
    if (is_special_file(path)) {
        result.notice = special_file_notice(path);
        return result;
    }
    if (path.empty() || path_has_extension_ci(path, ".chd")) return result;
    if (path_has_extension_ci(path, ".cue")) {
        resolve_cue(result);
    } else if (has_data_extension(path)) {
        resolve_data_file(result);
    }
    return result;
}

}  // namespace PSXZorvV4
