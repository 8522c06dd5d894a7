// GP0 packets as the widescreen layer sees them: keys, guard hashes and guest words.
#include "gpu/widescreen/ws_packet.h"

#include <cstring>

#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_state.h"
#include "runtime/dma/dma_mod_window.h"
#include "runtime/memory/memory.h"

static bool in_mod_window(uint32_t address, uint32_t length) {
    return psx_mod_gpu_dma_memory_contains(address, length) != 0;
}

extern "C" uint32_t psx_gpu_packet_key(uint32_t address) {
    // The word the address falls in decides, so an unaligned address keys like its word.
    if (in_mod_window(address & ~3u, 4)) return address & 0xFFFFFCu;
    return address & g_psx_ram_mask & 0x7FFFFCu;
}

extern "C" uint64_t ws_prepass_packet_guard(const uint32_t* words, uint32_t n) {
    const uint64_t prime = 0x100000001B3ull;
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint32_t i = 0; i < n; i++)
        for (int b = 0; b < 4; b++) h = (h ^ ((words[i] >> (8 * b)) & 0xFF)) * prime;
    return (h ^ n) * prime;
}

bool ws_guest_words(uint32_t address, uint32_t n, uint32_t* out) {
    if (address & 3) return false;
    if ((address & 0x1FFFFFFFu) < 0x800000u) {
        const uint8_t* ram = memory_get_ram_ptr();
        if (!ram) return false;
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t* at = ram + ((address + 4 * i) & g_psx_ram_mask & 0x7FFFFCu);
            out[i] = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        }
        return true;
    }
    const uint8_t* view = psx_mod_gpu_dma_read_view(address, 4 * n);
    if (!view) return false;
    std::memcpy(out, view, 4 * n);
    return true;
}

extern "C" uint32_t ws_hud_command_words(uint32_t address, uint32_t* words) {
    if ((address & 3) || !ws_guest_words(address, 1, words)) return 0;
    uint32_t op = words[0] >> 24;
    if (op < 0x20 || op > 0x7F) return 0;
    int n = gp0_command_word_count(op);
    if (n < 1 || n > 12 || !ws_guest_words(address, uint32_t(n), words)) return 0;
    return uint32_t(n);
}

uint32_t ws_packet_address(void) { return g_gpu.gp0_cmd_source_addr; }
const uint32_t* ws_packet_words(void) { return g_gpu.gp0_cmd_buf; }
uint32_t ws_packet_word_count(void) {
    // Longer than any drawing packet: callers refuse counts above 12 rather than see 12.
    const uint32_t n = g_gpu.gp0_words_collected;
    return n > 16 ? 16 : n;
}
uint64_t ws_packet_guard(uint32_t n) { return ws_prepass_packet_guard(g_gpu.gp0_cmd_buf, n > 16 ? 16 : n); }
