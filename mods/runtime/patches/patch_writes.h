// Turning a package version's patches into guarded writes of a plan.
#pragma once

#include "mods/package_store/selection/resolution.h"

namespace PSXZorvV4 {

// Appends the writes of the applying patches of `package` under `selection` to plan.writes, in
// patch order, and one line to plan.errors for each option value that cannot be encoded.
void append_patch_writes(const ModPackage& package, const ModSelection& selection, ModResolution& plan);

}  // namespace PSXZorvV4
