// Instruction-cache model: tags, filled words, attached RAM and cache-isolated stores.
#pragma once

#include <cstdint>

extern "C" {

extern uint32_t g_psx_icache_tv[1024];  // per word: its address; bit 1 = not valid; 1 = never filled
extern uint32_t g_psx_icache_data[1024];
extern uint8_t g_psx_icache_held[1024];
extern int g_psx_icache_active;

// The PSX_ICACHE switch (on unless it starts with "0"), read once.
int psx_icache_enabled(void);
// All tags 1, data and held 0, active flag from the switch.
void psx_icache_reset(void);
void psx_icache_attach_ram(uint8_t* ram, uint32_t size);
// A store made while the cache is isolated (SR.IsC) with the given cache control word.
void psx_icache_isc_store(uint32_t cache_control, uint32_t address, uint32_t value);

}  // extern "C"
