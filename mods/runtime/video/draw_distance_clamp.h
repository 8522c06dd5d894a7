// The title's draw-distance clamp sites: instructions whose loaded distance is capped at a maximum.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {

struct PSXDrawDistanceClampSite {
    uint32_t address;
    uint32_t expected;  // the instruction word the title has there
    int32_t reg;
    int32_t max;
};

// Keeps the first 256 records, addresses in physical form, sorted by address; returns how many.
int psx_draw_distance_set_clamp_sites(const PSXDrawDistanceClampSite* sites, int count);

}  // extern "C"

const std::vector<PSXDrawDistanceClampSite>& psx_draw_distance_clamp_sites();
void psx_draw_distance_clamp_sites_reset();
