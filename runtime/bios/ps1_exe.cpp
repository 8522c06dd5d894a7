// PS-X EXE parsing and validation; every refusal is one line of text.
#include "runtime/bios/ps1_exe.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

namespace PSXZorv {

namespace {

constexpr size_t kMinimumImageBytes = PS1ExeHeader::kSize + 4;
constexpr uint32_t kRamWindow = 0x800000;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFF;
constexpr uint32_t kSegmentMask = 0xE0000000;
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kMaxGuardBytes = 4096;

// Main RAM through KUSEG, KSEG0 or KSEG1: no address bits 23..28, and bits 29..30 only for KSEG1.
bool exe_in_main_ram(uint32_t address) {
    if ((address & 0x1F800000) != 0) {
        return false;
    }
    return (address & 0x60000000) == 0 || (address >> 29) == 0b101;
}

const char* exe_segment_name(uint32_t address) {
    if (address < 0x20000000) {
        return "KUSEG";
    }
    return address < 0xA0000000 ? "KSEG0" : "KSEG1";
}

// The magic as text: up to the first NUL of its 8 bytes, other control and non-ASCII bytes as '?'
// so that the message stays one printable line.
std::string exe_printable_magic(const PS1ExeHeader& header) {
    std::string magic;
    for (size_t i = 0; i < 8 && header.bytes[i] != 0; ++i) {
        const uint8_t c = header.bytes[i];
        magic += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    }
    return magic;
}

}  // namespace

uint32_t PS1ExeHeader::word(size_t offset) const {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

void PS1ExeHeader::set_word(size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = uint8_t(value >> (8 * i));
    }
}

bool PS1ExeParser::validate_header(const PS1ExeHeader& header, std::string& error) {
    error.clear();
    if (std::memcmp(header.bytes.data(), "PS-X EXE", 8) != 0) {
        error = fmt::format("Invalid magic identifier. Expected 'PS-X EXE', got '{:.8s}'", exe_printable_magic(header));
        return false;
    }
    const uint32_t load = header.load_address();
    if (!exe_in_main_ram(load)) {
        error = fmt::format("Invalid load address 0x{:08X}. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, "
                            "KSEG0 0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF",
                            load);
        return false;
    }
    const uint32_t size = header.text_size();
    if (size == 0) {
        error = "Invalid file size: 0 bytes";
        return false;
    }
    if (size > kRamWindow) {
        error = fmt::format("Suspicious file size: {} bytes (> 8 MiB main-RAM window)", size);
        return false;
    }
    if (size + (load & (kRamWindow - 1)) > kRamWindow) {
        error = fmt::format("Load region overflows RAM: 0x{:08X}-0x{:08X} (beyond 0x{:08X})", load, load + size,
                            (load & kSegmentMask) | kRamWindow);
        return false;
    }
    const uint32_t entry = header.entry_pc();
    if (!exe_in_main_ram(entry)) {
        error = fmt::format("Invalid entry point 0x{:08X}. Must be in main RAM (KUSEG, KSEG0 or KSEG1)", entry);
        return false;
    }
    if ((entry & kSegmentMask) != (load & kSegmentMask)) {
        error = fmt::format("Entry point 0x{:08X} ({}) and load address 0x{:08X} ({}) are in different segments; "
                            "an image has one link segment",
                            entry, exe_segment_name(entry), load, exe_segment_name(load));
        return false;
    }
    if (entry < load || entry >= load + size) {
        error = fmt::format("Warning: Entry point 0x{:08X} is outside loaded range [0x{:08X}, 0x{:08X}). "
                            "This may indicate overlay-based loading.",
                            entry, load, load + size);
    }
    return true;
}

bool PS1Executable::validate(std::string& error) const {
    if (!PS1ExeParser::validate_header(header, error)) {
        return false;
    }
    const uint32_t size = header.text_size();
    if (text.size() != size) {
        error = fmt::format("Code data size mismatch: header specifies {} bytes, got {}", size, text.size());
        return false;
    }
    if (header.bss_size() == 0) {
        return true;
    }
    const uint32_t text_start = header.load_address() & kPhysicalMask;
    const uint32_t text_end = text_start + size;
    const uint32_t bss_start = header.bss_address() & kPhysicalMask;
    if (bss_start >= text_end) {
        return true;
    }
    // 64-bit ends so that an oversized BSS prints its true extent instead of a wrapped address.
    const uint64_t bss_end = uint64_t(bss_start) + header.bss_size();
    if (bss_start < text_start) {
        error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) begins before code [0x{:08X}, 0x{:08X})", bss_start,
                            bss_end, text_start, text_end);
        return false;
    }
    const auto first = text.begin() + (bss_start - text_start);
    if (std::any_of(first, text.end(), [](uint8_t b) { return b != 0; })) {
        error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) overlaps non-zero code/data [0x{:08X}, 0x{:08X})",
                            bss_start, bss_end, text_start, text_end);
        return false;
    }
    return true;
}

uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, uint32_t text_size) {
    if (std::memcmp(header.bytes.data() + PS1ExeHeader::kGuardMarkerOffset, "PSXZGRD1", 8) != 0) {
        return 0;
    }
    const uint32_t guard = header.word(PS1ExeHeader::kGuardSizeOffset);
    if (guard == 0 || guard > kMaxGuardBytes || guard % 4 != 0 || guard + 4 > text_size) {
        return 0;
    }
    return guard;
}

std::optional<PS1Executable> PS1ExeParser::parse_buffer(std::span<const uint8_t> bytes, std::string& error) {
    error.clear();
    if (bytes.size() < kMinimumImageBytes) {
        error = fmt::format("Buffer too small: {} bytes (minimum {} bytes)", bytes.size(), kMinimumImageBytes);
        return std::nullopt;
    }
    PS1Executable exe;
    std::copy_n(bytes.begin(), PS1ExeHeader::kSize, exe.header.bytes.begin());
    if (!validate_header(exe.header, error)) {
        return std::nullopt;
    }
    const uint32_t size = exe.header.text_size();
    const size_t declared = PS1ExeHeader::kSize + size;
    if (bytes.size() < declared) {
        error = fmt::format("File size mismatch: header specifies {} bytes total (2048 + {}), got {}", declared, size,
                            bytes.size());
        return std::nullopt;
    }
    if (bytes.size() > declared) {
        fmt::print(stderr,
                   "psxzorv: PS-X EXE is {} bytes on disc; header declares {} (2048 + {}). Using the "
                   "header-declared program length and ignoring {} trailing bytes.\n",
                   bytes.size(), declared, size, bytes.size() - declared);
    }
    exe.text.assign(bytes.begin() + PS1ExeHeader::kSize, bytes.begin() + declared);
    exe.analysis_guard_bytes = decode_analysis_guard_bytes(exe.header, size);
    if (!exe.validate(error)) {
        return std::nullopt;
    }
    return exe;
}

std::optional<PS1Executable> PS1ExeParser::parse_file(const std::filesystem::path& path, std::string& error) {
    error.clear();
    // Only a regular file is an image; a directory or device would "open" and then misbehave.
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ec)) {
        in.open(path, std::ios::binary);
    }
    if (!in.is_open()) {
        error = fmt::format("Failed to open file: {}", path.string());
        return std::nullopt;
    }
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "Failed to read file";
        return std::nullopt;
    }
    if (size < kMinimumImageBytes) {
        error = fmt::format("File too small: {} bytes (minimum {} bytes)", size, kMinimumImageBytes);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        error = "Failed to read file";
        return std::nullopt;
    }
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    if (!in || uintmax_t(in.gcount()) != size) {
        error = "Failed to read file";
        return std::nullopt;
    }
    return parse_buffer(bytes, error);
}

bool apply_static_analysis_bound(PS1Executable& exe, uint32_t text_size, std::string& error) {
    error.clear();
    if (text_size == 0) {
        error = "game.text_size must be nonzero";
        return false;
    }
    if (text_size % 4 != 0) {
        error = fmt::format("game.text_size 0x{:X} is not instruction-aligned", text_size);
        return false;
    }
    const uint32_t load = exe.header.load_address();
    if (uint64_t(load & kPhysicalMask) + text_size > kRamWindow) {
        error = fmt::format("game.text_size 0x{:X} extends past PS1 RAM", text_size);
        return false;
    }
    const uint32_t entry = exe.header.entry_pc();
    const uint32_t header_size = exe.header.text_size();
    if (entry < load || entry >= uint64_t(load) + std::min(text_size, header_size)) {
        error = fmt::format("game.text_size 0x{:X} excludes entry_pc 0x{:08X}", text_size, entry);
        return false;
    }
    if (text_size > header_size) {
        const uint64_t reservation = (uint64_t(header_size) + kPageBytes - 1) / kPageBytes * kPageBytes;
        if (text_size == reservation) {
            return true;
        }
        error = fmt::format("game.text_size 0x{:X} exceeds PS-X EXE size 0x{:X} and is not its canonical "
                            "page-rounded reservation",
                            text_size, header_size);
        return false;
    }
    if (text_size == header_size) {
        return true;
    }
    if (text_size % kPageBytes != 0) {
        error = fmt::format("truncated game.text_size 0x{:X} must be 4 KiB page-aligned", text_size);
        return false;
    }
    if (exe.text.size() != header_size) {
        error = fmt::format("cannot apply analysis bound: EXE payload is {} bytes, header is {}", exe.text.size(),
                            header_size);
        return false;
    }
    exe.header.set_word(PS1ExeHeader::kTextSizeOffset, text_size);
    exe.text.resize(text_size);
    exe.analysis_guard_bytes = 0;
    return true;
}

}  // namespace PSXZorv
