// Overlay capture location: the capture store named by the environment, an environment file or the
// program folder.
#include "frontend/game_run/overlay_worker/overlay_capture_location.h"

#include <cstdint>
#include <sstream>

#include "runtime/env_switch.h"
#include "runtime/found_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUpwardFolders = 8;
// An environment file holds a few lines; anything larger is not one.
constexpr uint64_t kEnvFileLimit = 64 << 10;

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string unquoted(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Reads the KEY=VALUE lines of `name` in `folder`, found from `start`, when it keeps the found-file
// rule; true when it set either capture key (a later line wins).
bool read_env_file(const fs::path& start, const fs::path& folder, const char* name, OverlayCaptureLocation* location) {
    std::string text;
    if (!found_file_read_text(start.string(), folder.string(), name, kEnvFileLimit, &text)) return false;
    std::istringstream in(text);
    bool found = false;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = unquoted(trimmed(line.substr(equals + 1)));
        if (key == "PSX_OVERLAY_CAPTURES") {
            location->store_file = value;
        } else if (key == "PSX_OVERLAY_CAPTURE_ROOT") {
            location->root_folder = value;
        } else {
            continue;
        }
        found = true;
    }
    if (found) location->base = folder;
    return found;
}

}  // namespace

fs::path resolve_overlay_capture_path(const fs::path& base, const std::string& text) {
    const fs::path path(text);
    return path.has_root_directory() ? path : base / path;
}

OverlayCaptureLocation find_overlay_capture_location(const fs::path& base, const fs::path& program_folder) {
    OverlayCaptureLocation location{env_switch_string("PSX_OVERLAY_CAPTURES"), env_switch_string("PSX_OVERLAY_CAPTURE_ROOT"), base};
    if (!location.store_file.empty() || !location.root_folder.empty()) return location;
    if (read_env_file(base, base, ".psxzorv.env", &location) || read_env_file(base, base, ".env", &location)) {
        return location;
    }
    // Climbed as the folders lie on disc: the parent of "work/../bin" is not "work/..", whose parent
    // would be the working folder.
    std::error_code ec;
    fs::path start = fs::weakly_canonical(program_folder, ec);
    if (ec) start = program_folder;
    fs::path folder = start;
    for (int i = 0; i < kUpwardFolders; ++i) {
        if (read_env_file(start, folder, ".psxzorv.env", &location)) return location;
        if (folder == folder.parent_path() || folder.empty()) break;
        folder = folder.parent_path();
    }
    return location;
}

fs::path overlay_capture_store_path(const OverlayCaptureLocation& location, const std::string& title_id,
                                    const fs::path& program_folder) {
    if (!location.store_file.empty()) return resolve_overlay_capture_path(location.base, location.store_file);
    if (!location.root_folder.empty()) {
        return resolve_overlay_capture_path(location.base, location.root_folder) / title_id / "overlay_captures.json";
    }
    return program_folder / "overlay_captures.json";
}
