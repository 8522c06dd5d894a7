// The committed plan's fingerprint and the savestate scope derived from it.
#pragma once

#include <string>

namespace PSXZorvV4 {

// Empty while no plan is committed.
const std::string& mod_runtime_fingerprint();
// Empty for shared content, the fingerprint when a package isolates its savestates; false with the
// reason in *error (when given).
bool mod_runtime_savestate_scope(std::string& scope, std::string* error);

}  // namespace PSXZorvV4
