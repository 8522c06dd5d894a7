// Whole-file reads and writes for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The whole file as text or bytes; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);

// Replaces the file's contents; false when it cannot be written.
bool write_text(const std::filesystem::path& path, const std::string& text);
bool write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace testsupport
