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
int psx_mod_immediate_site_count(void);

}  // extern "C"

const std::vector<PSXModImmediateSite>& psx_mod_immediate_sites();
// Tests reset the sites and the live flag through it.
void psx_mod_immediate_sites_reset();

extern "C" {

// Non-zero while a site exists and some selector chose a variant.
extern uint32_t g_psx_mod_immediate_live;

// The variant (0..15) chosen for a selector; 0 above 63.
int psx_mod_immediate_select(uint32_t index);
int psx_mod_immediate_selector(uint32_t index);
// Plugin interface: chooses a variant during plugin activation only. A non-zero variant in an
// online session is refused and marks the session invalid. 1 when stored and a site exists.
int psx_mod_set_immediate_selector(uint32_t index, uint32_t variant);
// Run start: every selector and flag cleared.
void psx_mod_immediate_reset(void);
// Session start: selectors cleared, `online` recorded.
void psx_mod_immediate_begin_session(int online);
// The window, around plugin activation, in which selectors may be set.
void psx_mod_immediate_begin_activation(void);
void psx_mod_immediate_end_activation(void);
// 0 once an online session asked for a variant.
int psx_mod_immediate_session_valid(void);
// The word to execute at pc: the first site at pc expecting `word` whose selector chose a variant
// within its count gets that variant's immediate in its low 16 bits; any other word is unchanged.
uint32_t psx_mod_immediate_patch(uint32_t pc, uint32_t word);

}  // extern "C"

// Recomputes the live flag after the site table changed.
void psx_mod_immediate_update_live();
