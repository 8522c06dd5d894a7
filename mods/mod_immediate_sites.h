// The title's mod-immediate sites: instructions whose 16-bit immediate mods may exchange per group.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {

struct PSXModImmediateSite {
    uint32_t address;
    uint32_t expected;  // the instruction word the title has there
    uint32_t group;     // 0..63
    uint32_t value_count;  // 1..15
    uint16_t values[15];
};

// Keeps the first 4096 valid records, addresses in physical form, sorted by address then word;
// returns how many.
int psx_mod_immediate_set_sites(const PSXModImmediateSite* sites, int count);

}  // extern "C"

const std::vector<PSXModImmediateSite>& psx_mod_immediate_sites();
void psx_mod_immediate_sites_reset();
