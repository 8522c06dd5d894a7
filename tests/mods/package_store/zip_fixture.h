// ZIP archives made byte by byte for the installer tests, so that each header field can be bent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ziptest {

struct Entry {
    Entry(std::string name_, std::string data_ = "", uint16_t method_ = 8, uint16_t flags_ = 0, uint32_t unix_mode_ = 0,
          std::optional<uint32_t> uncompressed_size_ = std::nullopt, bool bad_crc_ = false)
        : name(std::move(name_)), data(std::move(data_)), method(method_), flags(flags_), unix_mode(unix_mode_),
          uncompressed_size(uncompressed_size_), bad_crc(bad_crc_) {}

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
