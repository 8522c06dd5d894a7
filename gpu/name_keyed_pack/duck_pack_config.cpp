// config.yaml of a name-keyed pack: a flat key list with an Aliases block; every problem is a note.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>
#include <system_error>

#include "gpu/name_keyed_pack/duck_pack_internal.h"
#include "runtime/bounded_file.h"
#include "platform/paths/utf8_bytes.h"

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kMaxConfigBytes = 1048576;
constexpr size_t kMaxLineBytes = 4096;
constexpr uint64_t kMaxHashCacheEntries = 4096;
constexpr uint64_t kMaxCacheMiB = 64;

std::string_view trimmed(std::string_view text) {
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Drops one pair of enclosing quotes; an unquoted text loses a trailing " #" comment.
std::string unquote(std::string_view text) {
    text = trimmed(text);
    if (text.size() >= 2 && ((text.front() == '"' && text.back() == '"') || (text.front() == '\'' && text.back() == '\'')))
        return std::string(text.substr(1, text.size() - 2));
    const size_t comment = text.find(" #");
    if (comment != std::string_view::npos) text = trimmed(text.substr(0, comment));
    return std::string(text);
}

bool decimal(const std::string& text, uint64_t limit, uint64_t* out) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit) return false;
    }
    *out = value;
    return true;
}

bool boolean(std::string text, bool* out) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (text == "1" || text == "on" || text == "yes" || text == "true") *out = true;
    else if (text == "0" || text == "no" || text == "off" || text == "false") *out = false;
    else return false;
    return true;
}

size_t leading_blanks(const std::string& line) {
    size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return n;
}

// True when the target is a plain file inside the replacement folder, reached without leaving it.
bool alias_target_inside(const fs::path& dir, const fs::path& target) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(target, ec))) return false;
    const fs::path base = fs::canonical(dir, ec);
    if (ec) return false;
    const fs::path real = fs::canonical(target, ec);
    if (ec) return false;
    const fs::path relative = real.lexically_relative(base);
    return !relative.empty() && *relative.begin() != "..";
}

void read_alias(DuckTexturePack& pack, const std::string& name, std::string value,
                const std::vector<std::string>& lines, size_t* index) {
    DuckTextureKey key{};
    if (duck_texture_parse_name(name.c_str(), &key) != 1) {
        duck_pack::note(pack, "invalid alias key");
        return;
    }
    if (value == "|" || value == "|-" || value == ">" || value == ">-") {
        const size_t next = *index + 1;
        if (next >= lines.size()) {
            duck_pack::note(pack, "unsupported alias block");
            return;
        }
        const std::string& line = lines[next];
        const bool blank = trimmed(line).empty();
        if (!blank && leading_blanks(line) < 4) {
            duck_pack::note(pack, "unsupported alias block");
            return;
        }
        *index = next;
        value = std::string(trimmed(line));
    }
    const fs::path relative(value);
    bool parent = false;
    for (const fs::path& part : relative) parent = parent || part == "..";
    if (value.empty() || relative.has_root_name() || relative.has_root_directory() || parent ||
        !duck_texture_names::image_extension(relative)) {
        duck_pack::note(pack, "unsupported alias path");
        return;
    }
    const fs::path target = pack.replacement_dir / relative;
    if (!alias_target_inside(pack.replacement_dir, target)) {
        duck_pack::note(pack, "alias target missing");
        return;
    }
    if (pack.names.count(duck_texture_names::stem(key)) == 0) duck_pack::add_entry(pack, key, target);
}

void set_option(DuckTexturePack& pack, const std::string& key, const std::string& value) {
    struct U16 {
        const char* name;
        uint16_t DuckTexturePackConfig::*field;
    };
    static const U16 u16_keys[] = {
        {"MaxVRAMWriteSplits", &DuckTexturePackConfig::MaxVRAMWriteSplits},
        {"MaxVRAMWriteCoalesceWidth", &DuckTexturePackConfig::MaxVRAMWriteCoalesceWidth},
        {"MaxVRAMWriteCoalesceHeight", &DuckTexturePackConfig::MaxVRAMWriteCoalesceHeight},
        {"DumpTextureWidthThreshold", &DuckTexturePackConfig::DumpTextureWidthThreshold},
        {"DumpTextureHeightThreshold", &DuckTexturePackConfig::DumpTextureHeightThreshold},
        {"DumpVRAMWriteWidthThreshold", &DuckTexturePackConfig::DumpVRAMWriteWidthThreshold},
        {"DumpVRAMWriteHeightThreshold", &DuckTexturePackConfig::DumpVRAMWriteHeightThreshold},
    };
    struct Bool {
        const char* name;
        bool DuckTexturePackConfig::*field;
    };
    static const Bool bool_keys[] = {
        {"DumpTexturePages", &DuckTexturePackConfig::DumpTexturePages},
        {"DumpFullTexturePages", &DuckTexturePackConfig::DumpFullTexturePages},
        {"DumpTextureForceAlphaChannel", &DuckTexturePackConfig::DumpTextureForceAlphaChannel},
        {"DumpVRAMWriteForceAlphaChannel", &DuckTexturePackConfig::DumpVRAMWriteForceAlphaChannel},
        {"DumpC16Textures", &DuckTexturePackConfig::DumpC16Textures},
        {"ReducePaletteRange", &DuckTexturePackConfig::ReducePaletteRange},
        {"ConvertCopiesToWrites", &DuckTexturePackConfig::ConvertCopiesToWrites},
        {"ReplacementScaleLinearFilter", &DuckTexturePackConfig::ReplacementScaleLinearFilter},
    };
    for (const U16& option : u16_keys) {
        if (key != option.name) continue;
        uint64_t number = 0;
        if (decimal(value, UINT16_MAX, &number)) pack.config.*option.field = static_cast<uint16_t>(number);
        else duck_pack::note(pack, "invalid config.yaml integer: " + key);
        return;
    }
    for (const Bool& option : bool_keys) {
        if (key != option.name) continue;
        bool flag = false;
        if (boolean(value, &flag)) pack.config.*option.field = flag;
        else duck_pack::note(pack, "invalid config.yaml boolean: " + key);
        return;
    }
    if (key == "MaxHashCacheEntries" || key == "MaxHashCacheVRAMUsageMB" || key == "MaxReplacementCacheVRAMUsage") {
        uint64_t number = 0;
        if (!decimal(value, UINT32_MAX, &number)) {
            duck_pack::note(pack, "invalid config.yaml cache limit: " + key);
        } else if (key == "MaxHashCacheEntries") {
            pack.hash_cache_capacity = std::min(number, kMaxHashCacheEntries);
        } else if (key == "MaxHashCacheVRAMUsageMB") {
            pack.snapshot_budget = std::min(number, kMaxCacheMiB) * duck_pack::kMiB;
        } else {
            duck_texture_pack_set_decode_budget(&pack, std::min(number, kMaxCacheMiB) * duck_pack::kMiB);
        }
        return;
    }
    duck_pack::note(pack, "unsupported config.yaml option: " + key);
}

}  // namespace

namespace duck_pack {

void read_config(DuckTexturePack& pack) {
    const fs::path path = fs::path(pack.root) / "config.yaml";
    std::error_code ec;
    if (!fs::exists(fs::status(path, ec))) return;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0) return;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!bounded_file_read(path.string(), kMaxConfigBytes, &bytes, &reason)) {
        note(pack, fs::is_regular_file(path, ec) && fs::file_size(path, ec) > kMaxConfigBytes
                       ? "config.yaml exceeds 1 MiB"
                       : "config.yaml cannot be read: " + reason);
        return;
    }
    std::istringstream file(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);

    bool in_aliases = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& raw = lines[i];
        const std::string_view text = trimmed(raw);
        if (text.empty() || text.front() == '#') continue;
        if (raw.size() > kMaxLineBytes) {
            note(pack, "oversized config.yaml line");
            continue;
        }
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            note(pack, "unsupported config.yaml syntax");
            continue;
        }
        const std::string key = unquote(text.substr(0, colon));
        const std::string value = unquote(text.substr(colon + 1));
        if (raw.front() == ' ' || raw.front() == '\t') {
            if (in_aliases) read_alias(pack, key, value, lines, &i);
            else note(pack, "unsupported nested config.yaml option: " + key);
            continue;
        }
        in_aliases = key == "Aliases";
        if (!in_aliases) set_option(pack, key, value);
    }
}

}  // namespace duck_pack
