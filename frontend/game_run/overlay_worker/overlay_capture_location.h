// Where the overlay worker keeps captured code: environment variables, environment files, defaults.
#pragma once

#include <filesystem>
#include <string>

// `text` unchanged when it has a root directory, else base/text.
std::filesystem::path resolve_overlay_capture_path(const std::filesystem::path& base, const std::string& text);

// A store file or a root folder for capture stores, each empty when not given, and the folder that
// relative values are taken against.
struct OverlayCaptureLocation {
    std::string store_file;
    std::string root_folder;
    std::filesystem::path base;
};

// PSX_OVERLAY_CAPTURES and PSX_OVERLAY_CAPTURE_ROOT (set but empty counts as unset); when neither is
// set, the first environment file that sets either key: base/.psxzorv.env, base/.env, then
// .psxzorv.env in the program folder and its parents (8 folders at most).
OverlayCaptureLocation find_overlay_capture_location(const std::filesystem::path& base,
                                                     const std::filesystem::path& program_folder);

// The capture store file for a location: the store file, else root/title id/overlay_captures.json,
// else program folder/overlay_captures.json.
std::filesystem::path overlay_capture_store_path(const OverlayCaptureLocation& location, const std::string& title_id,
                                                 const std::filesystem::path& program_folder);
