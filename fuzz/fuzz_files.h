// Scratch files for fuzz targets: the parsers under test take paths, so each input is written to
// a file in one folder per process, removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_files {

// The path of `name` in this process's scratch folder (created on first use).
std::string path(const std::string& name);

// Writes `size` bytes to `name` in the scratch folder, after `zero_prefix` zero bytes; returns its path.
std::string write(const std::string& name, const uint8_t* data, size_t size, size_t zero_prefix = 0);

}  // namespace fuzz_files
