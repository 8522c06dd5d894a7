// The ZIP reader of the package installer: the end record, the central directory and each
// entry's data, with deflate decoded by zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PSXZorvV4 {

constexpr uint32_t kZipMaxEntries = 4096;
constexpr uint64_t kZipMaxExpandedBytes = 268435456;

struct ZipEntry {
    std::string name;  // as stored with every backslash as "/"; a directory keeps its trailing "/"
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool directory = false;
};

// The most a deflate stream can expand: 258 bytes for every two bits of input.
constexpr uint64_t kDeflateMaxRatio = 1032;

// An entry name as messages show it: control bytes as \xNN, so a NUL cannot cut the line short.
std::string printable_zip_name(const std::string& name);

// The entries of the archive in `bytes`, in central-directory order, each checked: not encrypted,
// stored or deflate, a safe relative name once backslashes are "/", not a symbolic link, a
// declared size its data can hold, and all of them together within kZipMaxEntries and
// kZipMaxExpandedBytes. False with one line in *error.
bool read_zip_directory(const std::vector<uint8_t>& bytes, std::vector<ZipEntry>& entries, std::string* error);

// The checked contents of a file entry: local header, payload bounds, decoding and CRC-32.
bool read_zip_entry(const std::vector<uint8_t>& bytes, const ZipEntry& entry, std::vector<uint8_t>& out,
                    std::string* error);

// Raw deflate of exactly `expected` output bytes; false on a broken stream or any other length.
bool inflate_deflate(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out);

}  // namespace PSXZorvV4
