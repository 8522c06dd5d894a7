// Value parsers and instruction checks shared by the configuration readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "config/config_sites.h"

namespace PSXZorvV4 {

// Pad modes of game.toml and settings.toml.
constexpr int kPadModeAnalog = 1;
constexpr int kPadModeDigital = 2;
constexpr int kPadModeNegcon = 3;

// Reads a hexadecimal number as the C library does: leading blanks, an optional sign (-1 gives all
// ones) and 0x prefix, digits up to the first other character ("12zz" is 0x12). Throws
// std::runtime_error naming `label` when no digit follows or the value exceeds 64 bits.
uint64_t parse_hex(const std::string& text, const std::string& label);
// parse_hex keeping the low 32 bits (a guest address or word).
uint32_t parse_hex32(const std::string& text, const std::string& label);

// The name without a trailing ".bin" or ".exe" (any case); otherwise the name unchanged.
std::string derive_out_stem(const std::string& name);

// The project folder of the configuration file at `path`: its own folder when it carries
// licenses/psxzorv-LICENSE, else the nearest of up to eight folders holding .gitignore, .git or
// CMakeLists.txt, else its own folder.
std::filesystem::path find_project_root(const std::filesystem::path& path);

// game.toml [controller] words: "analog" and "digital" (any case); throws for "hybrid".
int pad_mode_from_string(const std::string& text, int fallback);
// settings.toml words: "analog", "digital", "negcon"; "hybrid" reads as analog.
int pad_mode_from_settings_string(const std::string& text, int fallback);
const char* pad_mode_to_string(int mode);

// True when the MIPS ALU instruction `word` reads general register `reg` (1..31) as a source.
bool draw_distance_clamp_reads(uint32_t word, uint32_t reg);

// The first shape fault of a mod immediate site, or the empty string when it is valid.
std::string mod_immediate_site_error(const ModImmediateSite& site);

}  // namespace PSXZorvV4
