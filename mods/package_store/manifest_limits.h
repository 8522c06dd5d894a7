// Bounds a manifest.toml text must keep before the TOML library parses it.
#pragma once

#include <string>

namespace PSXZorvV4 {

// Refuses (std::runtime_error with the line) what the TOML library would take minutes over: an
// inline array or inline table of more than 1,000 entries, a key of more than 64 dotted parts, and
// more than 10,000 [[name]] tables of one name.
void check_manifest_limits(const std::string& text);

}  // namespace PSXZorvV4
