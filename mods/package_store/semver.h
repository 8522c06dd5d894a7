// Semantic versions of mod packages: parsing, ordering and version ranges.
#pragma once

#include <cstdint>
#include <string>

namespace PSXZorvV4 {

struct ParsedSemver {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;
    std::string prerelease;  // everything after the first "-", possibly empty
    bool valid = false;
};

// MAJOR.MINOR.PATCH with an optional "-" and pre-release text; no build metadata. Never throws.
ParsedSemver parse_semver(const std::string& text);
// Negative, 0 or positive as a orders before, with or after b. Texts that do not parse compare
// byte by byte.
int compare_semver(const std::string& a, const std::string& b);
// Whether `version` lies in `range`: "*" or empty, ">=", "<=", ">", "<", "^" followed by a version,
// or else the exact text.
bool version_satisfies(const std::string& version, const std::string& range);

}  // namespace PSXZorvV4
