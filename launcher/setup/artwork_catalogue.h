// The per-disc artwork folders: a folder named after the disc's serial under an artwork root, its
// pictures in display order (front, back, disc, the rest).
#pragma once

#include <string>
#include <vector>

namespace launcher_artwork {

std::string root(const std::string& folder);
// Empty for a serial that is not a plain folder name.
std::string folder(const std::string& root, const std::string& serial);
std::vector<std::string> scan(const std::string& root, const std::string& serial);
int rank(const std::string& path);

}  // namespace launcher_artwork
