// A path's own bytes as UTF-8 text, for code below the launcher that stores or compares path names.
#pragma once

#include <filesystem>
#include <string>

namespace launcher_artwork {

// On Linux the native spelling is already the byte string; never fails.
std::string utf8_bytes(const std::filesystem::path& path);

}  // namespace launcher_artwork
