// Package-relative names, whole-file reads and content digests shared by the manifest reader, the
// archive installer and the resolution.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace PSXZorvV4 {

// The largest file that read_file reads (256 MiB).
constexpr uint64_t kModFileMaxBytes = 268435456;

// Whether `name` may name a file or folder inside a package folder: 1 to 512 bytes, relative (no
// leading "/", no drive prefix), no backslash or NUL anywhere, no "." or ".." element and no empty
// element after lexical normalisation (so a trailing "/" is unsafe).
bool safe_archive_name(const std::string& name);
// Whether `name` is one safe folder name: safe_archive_name and no "/".
bool safe_path_element(const std::string& name);

// The whole file in `bytes`. False with "cannot open <path>", "archive is too large" (above
// kModFileMaxBytes) or "cannot read <path>" in *error when given.
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string* error);

// SHA-256 of the text's bytes as 64 lowercase hexadecimal digits.
std::string fingerprint_text(const std::string& text);

}  // namespace PSXZorvV4
