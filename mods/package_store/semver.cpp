// Semantic versions of mod packages: parsing, ordering and version ranges.
#include "mods/package_store/semver.h"

#include <cerrno>
#include <cstdlib>

namespace PSXZorvV4 {

namespace {

// The digits from `at` up to the next "." or the end as a 64-bit number; `at` moves past them.
bool read_number(const std::string& text, size_t& at, int64_t& out) {
    const size_t end = text.find('.', at);
    const std::string digits = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const long long value = std::strtoll(digits.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    out = value;
    at += digits.size();
    return true;
}

int byte_order(const std::string& a, const std::string& b) {
    const int order = a.compare(b);  // std::string compares as unsigned bytes
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

ParsedSemver parse_semver(const std::string& text) {
    ParsedSemver out;
    std::string core = text;
    const size_t dash = core.find('-');
    if (dash != std::string::npos) {
        out.prerelease = core.substr(dash + 1);
        core.resize(dash);
    }
    size_t at = 0;
    int64_t* const parts[3] = {&out.major, &out.minor, &out.patch};
    for (int i = 0; i < 3; ++i) {
        if (!read_number(core, at, *parts[i])) return out;
        if (i < 2) {
            if (at >= core.size()) return out;
            ++at;  // the "."
        }
    }
    // A trailing "." after the third number is refused: 1.2.3. is not a version.
    out.valid = at == core.size();
    return out;
}

int compare_semver(const std::string& a, const std::string& b) {
    const ParsedSemver left = parse_semver(a);
    const ParsedSemver right = parse_semver(b);
    if (!left.valid || !right.valid) return byte_order(a, b);
    if (left.major != right.major) return left.major < right.major ? -1 : 1;
    if (left.minor != right.minor) return left.minor < right.minor ? -1 : 1;
    if (left.patch != right.patch) return left.patch < right.patch ? -1 : 1;
    // A release orders after its pre-releases.
    if (left.prerelease.empty() != right.prerelease.empty()) return left.prerelease.empty() ? 1 : -1;
    return byte_order(left.prerelease, right.prerelease);
}

bool version_satisfies(const std::string& version, const std::string& range) {
    if (range.empty() || range == "*") return true;
    if (range.rfind(">=", 0) == 0) return compare_semver(version, range.substr(2)) >= 0;
    if (range.rfind("<=", 0) == 0) return compare_semver(version, range.substr(2)) <= 0;
    if (range[0] == '>') return compare_semver(version, range.substr(1)) > 0;
    if (range[0] == '<') return compare_semver(version, range.substr(1)) < 0;
    if (range[0] == '^') {
        const ParsedSemver base = parse_semver(range.substr(1));
        const ParsedSemver have = parse_semver(version);
        return base.valid && have.valid && base.major == have.major && compare_semver(version, range.substr(1)) >= 0;
    }
    return version == range;
}

}  // namespace PSXZorvV4
