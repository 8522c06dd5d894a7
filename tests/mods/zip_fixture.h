// ZIP archives made byte by byte for the installer tests, so that each header field can be bent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ziptest {

struct Entry {
    std::string name;
    std::string data;
    uint16_t method = 8;                           // 8 deflates `data`, anything else stores it
    uint16_t flags = 0;
    uint32_t unix_mode = 0;                        // made on a Unix host with this mode when not 0
    std::optional<uint32_t> uncompressed_size;     // declared instead of the data's size
    bool bad_crc = false;
};

// Raw deflate of `data` (no zlib wrapper).
std::string raw_deflate(const std::string& data);
// The archive: local headers and data, the central directory, and the end record with `comment`.
std::vector<uint8_t> make_zip(const std::vector<Entry>& entries, const std::string& comment = "");

}  // namespace ziptest
