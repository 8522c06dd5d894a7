// The committed plan's fingerprint and the savestate scope derived from it.
#pragma once

#include <string>

namespace PSXZorvV4 {

// Empty while no plan is committed.
const std::string& mod_runtime_fingerprint();
// The same as a C text that stays readable during exit, after the runtime state is gone (the
// last-run report is written then).
const char* mod_runtime_fingerprint_at_exit();
// Takes the committed plan's fingerprint into the exit copy.
void note_plan_fingerprint();
// Empty for shared content, the fingerprint when a package isolates its savestates; false with the
// reason in *error (when given).
bool mod_runtime_savestate_scope(std::string& scope, std::string* error);

}  // namespace PSXZorvV4
