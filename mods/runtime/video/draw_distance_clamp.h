// The title's draw-distance clamp sites: instructions whose loaded distance is capped at a maximum.
#pragma once

#include <cstdint>

extern "C" {

struct PSXDrawDistanceClampSite {
    uint32_t address;
    uint32_t expected;  // the instruction word the title has there
    int32_t reg;
    int32_t max;
};

// Keeps the first 256 records, addresses in physical form, sorted by address; returns how many.
int psx_draw_distance_set_clamp_sites(const PSXDrawDistanceClampSite* sites, int count);
int psx_draw_distance_clamp_site_count(void);
// The site at pc (any segment) whose expected word is `word`, or null.
const PSXDrawDistanceClampSite* psx_draw_distance_clamp_find(uint32_t pc, uint32_t word);

// Mods switch the clamps on; live while switched on with at least one site.
extern uint32_t g_psx_draw_distance_clamp;
extern uint32_t g_psx_draw_distance_clamp_live;
// Stores the switch; returns whether any site is configured.
int psx_mod_set_draw_distance_clamp(int enable);
int psx_mod_draw_distance_clamp_enabled(void);

}  // extern "C"

// Tests reset the sites through it.
void psx_draw_distance_clamp_sites_reset();
