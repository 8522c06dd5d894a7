// Instruction-cache model: reset, RAM attachment and the cache-isolated store.
#include "runtime/icache.h"

#include <cstdlib>
#include <cstring>

#include "runtime/lockstep.h"

extern "C" {
uint32_t g_psx_icache_tv[1024];
uint32_t g_psx_icache_data[1024];
uint8_t g_psx_icache_held[1024];
int g_psx_icache_active = 0;
}

static uint8_t* s_icache_ram = nullptr;
static uint32_t s_icache_ram_size = 0;

extern "C" int psx_icache_enabled(void) {
    static const int enabled = [] {
        const char* v = std::getenv("PSX_ICACHE");
        return (v && v[0] == '0') ? 0 : 1;
    }();
    return enabled;
}

extern "C" void psx_icache_reset(void) {
    for (uint32_t& tag : g_psx_icache_tv) tag = 1;
    std::memset(g_psx_icache_data, 0, sizeof g_psx_icache_data);
    std::memset(g_psx_icache_held, 0, sizeof g_psx_icache_held);
    g_psx_icache_active = psx_icache_enabled();
}

extern "C" void psx_icache_attach_ram(uint8_t* ram, uint32_t size) {
    s_icache_ram = ram;
    s_icache_ram_size = size;
}

extern "C" void psx_icache_isc_store(uint32_t cache_control, uint32_t address, uint32_t value) {
    // Lockstep replay reaches the cache only through a shadow replay, which this model does not keep.
    if (g_ls_replay_active) return;
    if (!g_psx_icache_active) return;
    if (!(cache_control & 0x800) || !(cache_control & 0x7)) return;
    const uint32_t line = (address >> 4) & 0xFF;
    const uint32_t base = address & ~0xFu;
    const uint32_t valid_bits = value << (8 * (address & 3));
    for (uint32_t i = 0; i < 4; ++i) {
        g_psx_icache_held[line * 4 + i] = 0;
        uint32_t tag = base + 4 * i;
        // Tag-test mode writes the valid bits; a plain isolated store invalidates the line.
        if (!(cache_control & 0x4) || !((valid_bits >> i) & 1)) tag |= 2;
        g_psx_icache_tv[line * 4 + i] = tag;
    }
}
