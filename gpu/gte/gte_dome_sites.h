// The title's dome call sites: projections called from these guest addresses take the dome path.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {

// Keeps the first min(max(count, 0), 32) addresses, each reduced to 29 bits.
void gte_ws_configure_dome_sites(const uint32_t* sites, int count);

}  // extern "C"

const std::vector<uint32_t>& gte_ws_dome_sites();
// Tests reset the dome sites through it.
void gte_ws_dome_sites_reset();
