// Netplay commits are not part of this build: a match never replaces the plan, so ending one
// leaves nothing to restore.
#include "mods/mod_commit.h"

namespace PSXZorvV4 {

void mod_runtime_end_netplay() {}

}  // namespace PSXZorvV4
