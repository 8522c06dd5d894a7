// Guest memory buffers and peeks, the least the interpreter needs: 2 MiB of live RAM in an
// 8 MiB buffer, the scratchpad and an empty BIOS ROM.
#include "runtime/memory.h"

#include <cstring>

static uint8_t ram[0x800000];
static uint8_t scratchpad[0x400];
static uint8_t bios_rom[0x80000];

extern "C" {
uint32_t g_psx_ram_mask = 0x1FFFFF;
uint32_t g_psx_ram_size = 0x200000;
}

static inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

extern "C" int psx_peek_word(uint32_t address, uint32_t* out) {
    if (address >= 0xC0000000u || (address & 3) != 0) return 0;
    const uint32_t p = address & 0x1FFFFFFCu;
    uint32_t v = 0;
    if (p < 0x00800000u)
        v = load32(ram + (p & g_psx_ram_mask));
    else if (p >= 0x1F800000u && p <= 0x1F8003FCu)
        v = load32(scratchpad + (p - 0x1F800000u));
    else if (p >= 0x1FC00000u && p <= 0x1FC7FFFCu)
        v = load32(bios_rom + (p - 0x1FC00000u));
    if (out) *out = v;
    return 1;
}

extern "C" uint32_t psx_peek_word_untraced(uint32_t address) {
    uint32_t v = 0;
    psx_peek_word(address & ~3u, &v);
    return v;
}

extern "C" uint8_t* memory_get_ram_ptr(void) { return ram; }
extern "C" uint8_t* memory_get_scratchpad_ptr(void) { return scratchpad; }
