// Mod commit without mod packages: the plan is always empty, so there is nothing to commit
// or to end.
#include "mods/mod_commit.h"

namespace PSXZorvV4 {

bool mod_runtime_commit(const std::string&, std::string*, bool) { return true; }

void mod_runtime_end_netplay() {}

}  // namespace PSXZorvV4
