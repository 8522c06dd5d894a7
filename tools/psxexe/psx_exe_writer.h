// PS-X EXE writer: turns a little-endian MIPS ELF32 executable into a PS-X EXE image and file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace psxexe {

inline constexpr uint32_t kHeaderSize = 2048;
// Text is padded to whole CD sectors.
inline constexpr uint32_t kTextAlign = 2048;
// Zero fill allowed between two loadable segments; a larger gap means a broken link layout.
inline constexpr uint32_t kMaxSegmentGap = 64 * 1024;
inline constexpr uint32_t kMaxGuardSize = 4096;

struct Options {
    bool set_stack = false;
    uint32_t stack_pointer = 0;  // header word 48 when set_stack; the SP offset stays 0
    uint32_t guard_size = 0;     // 0 = no analysis-guard marker
};

// Builds the whole PS-X EXE (header + padded text) from ELF bytes. On refusal returns false with a
// one-line reason in `error` and leaves `exe` empty.
bool build_exe(const std::vector<uint8_t>& elf, const Options& options, std::vector<uint8_t>& exe,
               std::string& error);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename; an existing
// file at `path` is left intact on failure.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Reads a whole file; false with a one-line reason when it cannot.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace psxexe
