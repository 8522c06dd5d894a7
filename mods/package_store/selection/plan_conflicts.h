// Conflict checks of a plan: plugins, writes and overlays against the entries accepted before them.
#pragma once

#include "mods/package_store/selection/resolution.h"

namespace PSXZorvV4 {

// Drops repeats silently and contradictions with an error line and a diagnostic naming both
// parties; the plan keeps the accepted entries in order.
void check_plan_conflicts(ModResolution& plan);

}  // namespace PSXZorvV4
