// PS-X EXE images: the 2,048-byte header, strict validation and the analysis text bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace PSXZorv {

// The raw header as stored in the file; every field is little-endian.
struct PS1ExeHeader {
    static constexpr size_t kSize = 2048;
    static constexpr size_t kEntryPcOffset = 16;
    static constexpr size_t kLoadAddressOffset = 24;
    static constexpr size_t kTextSizeOffset = 28;
    static constexpr size_t kBssAddressOffset = 40;
    static constexpr size_t kBssSizeOffset = 44;
    static constexpr size_t kGuardMarkerOffset = 2016;  // "PSXZGRD1"
    static constexpr size_t kGuardSizeOffset = 2024;

    std::array<uint8_t, kSize> bytes{};

    // The u32 at `offset` (offset + 4 <= kSize).
    uint32_t word(size_t offset) const;
    void set_word(size_t offset, uint32_t value);

    uint32_t entry_pc() const { return word(kEntryPcOffset); }
    uint32_t load_address() const { return word(kLoadAddressOffset); }
    uint32_t text_size() const { return word(kTextSizeOffset); }
    uint32_t bss_address() const { return word(kBssAddressOffset); }
    uint32_t bss_size() const { return word(kBssSizeOffset); }
};

struct PS1Executable {
    PS1ExeHeader header;
    std::vector<uint8_t> text;          // exactly header.text_size() bytes when valid
    uint32_t analysis_guard_bytes = 0;  // 0 = no guard

    // Header check, then the text length and the BSS placement against the text.
    bool validate(std::string& error) const;
};

// Every function taking an error text replaces it: with the one-line reason on refusal, and on
// success with either nothing or the header check's entry-point warning.
class PS1ExeParser {
public:
    static std::optional<PS1Executable> parse_file(const std::filesystem::path& path, std::string& error);
    // Bytes after the declared text are ignored with a notice on standard error.
    static std::optional<PS1Executable> parse_buffer(std::span<const uint8_t> bytes, std::string& error);
    // True with a warning left in `error` when the entry point lies outside the loaded text.
    static bool validate_header(const PS1ExeHeader& header, std::string& error);
};

// The analysis guard size the header declares, or 0 when it is absent or does not fit `text_size`.
uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, uint32_t text_size);

// Adapts the executable to a text size chosen by static analysis: accepts the header's size or
// its page-rounded reservation unchanged, and truncates to a smaller page-aligned size.
bool apply_static_analysis_bound(PS1Executable& exe, uint32_t text_size, std::string& error);

}  // namespace PSXZorv
