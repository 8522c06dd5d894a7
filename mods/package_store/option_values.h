// Option values of mod packages: which texts each option kind accepts.
#pragma once

#include <cstdint>
#include <string>

#include "mods/package_store/package_model.h"

namespace PSXZorvV4 {

// True when `text` converts to a signed 64-bit value whose own decimal rendering is exactly
// `text` (no "+", no leading zeros, no spaces, no "-0"). `value` is set whenever the conversion
// itself succeeds.
bool parse_canonical_int64(const std::string& text, int64_t& value);

// Whether `text` is an acceptable value of `option` by its kind.
bool valid_option_value(const ModOption& option, const std::string& text);

}  // namespace PSXZorvV4
