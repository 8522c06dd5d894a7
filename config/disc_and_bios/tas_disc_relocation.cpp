// Relocation file of a resumed replay: a header, two digests, the disc count and one line per disc.
#include "config/disc_and_bios/tas_disc_relocation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace psx_tas_disc_relocation {

namespace {

constexpr uintmax_t kMaxFileBytes = 67200;
constexpr size_t kMaxDiscs = 8;
constexpr size_t kMaxPathBytes = 4095;
constexpr const char* kHeader = "PSX-ROSTER-RELOCATION-1";

bool valid_path_field(const std::string& text) {
    return !text.empty() && text.size() <= kMaxPathBytes && text.find_first_of("\r\n") == std::string::npos;
}

fs::path normal(const std::string& text) { return fs::u8path(text).lexically_normal(); }

// Splits a disc line into its four tab-separated fields; false for any other shape.
bool split_fields(const std::string& line, std::string fields[4]) {
    if (std::count(line.begin(), line.end(), '\t') != 3 || line.find('\0') != std::string::npos) return false;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t tab = i < 3 ? line.find('\t', start) : line.size();
        fields[i] = line.substr(start, tab - start);
        start = tab + 1;
    }
    return true;
}

}  // namespace

bool hex64(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool load(const std::string& file, const std::string& config_digest, const std::string& route_digest,
          const std::vector<std::string>& roster, const std::string& launch_disc, DigestFn digest,
          std::vector<std::string>* out) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxFileBytes || roster.empty() || roster.size() > kMaxDiscs || !hex64(config_digest) ||
        !hex64(route_digest) || launch_disc.empty() || !digest || !out) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string line;
    const std::string expected_head[4] = {kHeader, config_digest, route_digest, std::to_string(roster.size())};
    for (const std::string& expected : expected_head) {
        if (!std::getline(in, line) || line != expected) return false;
    }
    std::vector<std::string> relocated;
    std::vector<fs::path> recorded_seen;
    std::vector<fs::path> relocated_seen;
    for (size_t i = 0; i < roster.size(); ++i) {
        std::string fields[4];
        if (!std::getline(in, line) || !split_fields(line, fields)) return false;
        if (fields[0] != std::to_string(i + 1) || !hex64(fields[1])) return false;
        if (!valid_path_field(fields[2]) || !valid_path_field(fields[3])) return false;
        const fs::path recorded = normal(fields[2]);
        const fs::path moved = normal(fields[3]);
        if (recorded != normal(roster[i]) || !moved.is_absolute()) return false;
        if (std::find(recorded_seen.begin(), recorded_seen.end(), recorded) != recorded_seen.end() ||
            std::find(relocated_seen.begin(), relocated_seen.end(), moved) != relocated_seen.end()) {
            return false;
        }
        recorded_seen.push_back(recorded);
        relocated_seen.push_back(moved);
        if (digest(fields[3]) != fields[1]) return false;
        relocated.push_back(fields[3]);
    }
    if (in.peek() != std::ifstream::traits_type::eof()) return false;
    if (normal(relocated.front()) != normal(launch_disc)) return false;
    *out = std::move(relocated);
    return true;
}

}  // namespace psx_tas_disc_relocation
