// Where files written on a debug request go, and the check that a client's name is a plain file
// name inside that folder.
#include "debug/server/output_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr size_t kNameMax = 255;  // the longest file name the file systems take

std::string s_screenshots;
std::string s_diagnostics;

}  // namespace

void debug_set_output_folders(const char* screenshots, const char* diagnostics) {
    s_screenshots = screenshots != nullptr ? screenshots : "";
    s_diagnostics = diagnostics != nullptr ? diagnostics : "";
}

bool debug_output_path(DebugOutputFolder folder, const char* requested, const char* fallback, std::string* path,
                       const char** error) {
    const std::string& base = folder == DebugOutputFolder::kScreenshots ? s_screenshots : s_diagnostics;
    if (base.empty()) {
        *error = folder == DebugOutputFolder::kScreenshots ? "no screenshots folder" : "no diagnostics folder";
        return false;
    }
    const fs::path wanted(requested != nullptr && requested[0] != '\0' ? requested : fallback);
    if (wanted.has_root_path()) {
        *error = "path outside the output folder";
        return false;
    }
    for (const fs::path& part : wanted) {
        if (part == "..") {
            *error = "path outside the output folder";
            return false;
        }
    }
    const fs::path name = wanted.filename();
    if (name.empty() || name == ".") {
        *error = "missing file name";
        return false;
    }
    // A name is used whole or refused: never reduced to its last part, never cut.
    if (wanted.has_parent_path()) {
        *error = "file name has folder parts";
        return false;
    }
    if (name.native().size() > kNameMax) {
        *error = "file name too long (limit 255 characters)";
        return false;
    }
    // The name goes back into the JSON reply as it is.
    for (const char c : name.string()) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            *error = "bad file name";
            return false;
        }
    }
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec) {
        *error = "cannot create the output folder";
        return false;
    }
    *path = (fs::path(base) / name).string();
    return true;
}

bool debug_output_make_folder(const std::string& path, const char** error) {
    if (mkdir(path.c_str(), 0755) == 0) return true;
    struct stat st;
    if (errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    *error = "cannot create the output folder";
    return false;
}
