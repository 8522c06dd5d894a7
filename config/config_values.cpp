// Value parsers and instruction checks shared by the configuration readers.
#include "config/config_values.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint64_t parse_hex(const std::string& text, const std::string& label) {
    auto refuse = [&](const char* reason) {
        return std::runtime_error(
            fmt::format("config field '{}': expected hex string, got '{}' ({})", label, text, reason));
    };
    // The C library's reading: leading blanks, a sign (a minus negates modulo 2^64), a 0x prefix, then
    // digits up to the first other character. A text with no digit after all that is not a number.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    if (i == text.size() || hex_digit(text[i]) < 0) throw refuse("no hexadecimal digits");
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 16);
    if (errno == ERANGE) throw refuse("out of range");
    return value;
}

uint32_t parse_hex32(const std::string& text, const std::string& label) {
    return static_cast<uint32_t>(parse_hex(text, label));
}

std::string derive_out_stem(const std::string& name) {
    if (name.size() >= 4) {
        const std::string tail = lower(name.substr(name.size() - 4));
        if (tail == ".bin" || tail == ".exe") return name.substr(0, name.size() - 4);
    }
    return name;
}

fs::path find_project_root(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = path.has_root_directory() ? path : fs::absolute(path, ec);
    const fs::path start = absolute.parent_path();
    if (entry_exists(start / "licenses" / "psxzorv-LICENSE")) return start;
    fs::path folder = start;
    for (int examined = 0; examined < 8; ++examined) {
        for (const char* marker : {".gitignore", ".git", "CMakeLists.txt"}) {
            if (entry_exists(folder / marker)) return folder;
        }
        const fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    return start;
}

int pad_mode_from_string(const std::string& text, int fallback) {
    const std::string word = lower(text);
    if (word == "analog") return kPadModeAnalog;
    if (word == "digital") return kPadModeDigital;
    if (word == "hybrid") {
        throw std::runtime_error(
            "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, "
            "not a game.toml value. Use \"analog\" or \"digital\" here.");
    }
    return fallback;
}

int pad_mode_from_settings_string(const std::string& text, int fallback) {
    const std::string word = lower(text);
    if (word == "analog" || word == "hybrid") return kPadModeAnalog;
    if (word == "digital") return kPadModeDigital;
    if (word == "negcon") return kPadModeNegcon;
    return fallback;
}

const char* pad_mode_to_string(int mode) {
    if (mode == kPadModeNegcon) return "negcon";
    if (mode == kPadModeDigital) return "digital";
    return "analog";
}

bool draw_distance_clamp_reads(uint32_t word, uint32_t reg) {
    if (reg < 1 || reg > 31) return false;
    const uint32_t opcode = word >> 26;
    const uint32_t rs = (word >> 21) & 31;
    const uint32_t rt = (word >> 16) & 31;
    const uint32_t funct = word & 63;
    if (opcode >= 0x08 && opcode <= 0x0E) return rs == reg;
    if (opcode != 0) return false;
    if (funct == 0x00 || funct == 0x02 || funct == 0x03) return rt == reg;
    const bool two_sources = funct == 0x04 || funct == 0x06 || funct == 0x07 ||
                             (funct >= 0x20 && funct <= 0x27) || funct == 0x2A || funct == 0x2B;
    return two_sources && (rs == reg || rt == reg);
}

std::string mod_immediate_site_error(const ModImmediateSite& site) {
    if (site.address & 3) return "address is not instruction-aligned";
    if (site.address >= 0xC0000000u || (site.address & 0x1F800000u)) return "address is not main RAM";
    const uint32_t opcode = site.expected >> 26;
    const bool alu = opcode >= 0x08 && opcode <= 0x0F;
    const bool load_store = opcode >= 0x20 && opcode <= 0x2B && opcode != 0x27;
    if (!alu && !load_store) return "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)";
    if (static_cast<uint32_t>(site.group) > 63) return "group must be 0..63";
    if (site.values.empty()) return "values must list at least one immediate";
    if (site.values.size() > 15) return "at most 15 values";
    return {};
}

}  // namespace PSXZorvV4
