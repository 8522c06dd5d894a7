// Guest-memory peeks for diagnostic reports: scratchpad and RAM only, no bus side effects.
#include "frontend/startup/reports/guest_peek.h"

#include <cstring>

#include "runtime/memory/memory.h"

namespace {
constexpr uint32_t kScratchpadBase = 0x1F800000u;
constexpr uint32_t kScratchpadSize = 1024;
constexpr uint32_t kRamWindow = 0x800000u;
}  // namespace

size_t guest_peek_bytes(uint32_t address, uint8_t* out, size_t count) {
    const uint32_t phys = address & 0x1FFFFFFFu;
    if (phys >= kScratchpadBase && phys < kScratchpadBase + kScratchpadSize) {
        const uint8_t* scratchpad = memory_get_scratchpad_ptr();
        if (scratchpad == nullptr) return 0;
        const size_t n = count < kScratchpadBase + kScratchpadSize - phys ? count : kScratchpadBase + kScratchpadSize - phys;
        std::memcpy(out, scratchpad + (phys - kScratchpadBase), n);
        return n;
    }
    if (phys < kRamWindow) {
        const uint8_t* ram = memory_get_ram_ptr();
        if (ram == nullptr) return 0;
        const uint32_t at = phys & g_psx_ram_mask;
        const size_t room = static_cast<size_t>(g_psx_ram_mask) + 1 - at;
        const size_t n = count < room ? count : room;
        std::memcpy(out, ram + at, n);
        return n;
    }
    return 0;
}

GuestPeekSites guest_peek_sites(const CPUState* cpu) {
    GuestPeekSites sites{0, 0, 0, false};
    if (cpu == nullptr) return sites;
    const uint32_t ra = cpu->r[31];
    const uint32_t s0 = cpu->r[16];
    sites.ra = (ra & ~3u) - (ra > 31 ? 32 : 0);
    sites.s0 = (s0 & ~3u) - (s0 > 15 ? 16 : 0);
    if (ra >= 8) {
        const uint32_t site = (ra & ~3u) - 8;
        uint8_t word[4];
        if (guest_peek_bytes(site, word, 4) == 4) {
            const uint32_t insn = word[0] | (word[1] << 8) | (word[2] << 16) | (static_cast<uint32_t>(word[3]) << 24);
            const uint32_t opcode = insn >> 26;
            if (opcode == 2 || opcode == 3) {
                sites.jal_target = (site & 0xF0000000u) | ((insn & 0x03FFFFFFu) << 2);
                sites.jal_found = true;
            }
        }
    }
    return sites;
}

void guest_peek_member(ReportText* t, const char* name, uint32_t address, size_t count) {
    uint8_t bytes[1024];
    const size_t n = guest_peek_bytes(address, bytes, count < sizeof bytes ? count : sizeof bytes);
    report_put(t, "\"");
    report_put(t, name);
    report_put(t, "\":{\"addr\":\"");
    report_put_hex(t, address, 8);
    report_put(t, "\",\"len\":");
    report_put_u64(t, n);
    report_put(t, ",\"hex\":\"");
    report_put_hex_bytes(t, bytes, n);
    report_put(t, "\"}");
}

void guest_peek_site_members(ReportText* t, const CPUState* cpu) {
    const GuestPeekSites sites = guest_peek_sites(cpu);
    guest_peek_member(t, "ra", sites.ra, 64);
    report_put(t, ",");
    guest_peek_member(t, "s0", sites.s0, 48);
    report_put(t, ",");
    guest_peek_member(t, "jal_target", sites.jal_found ? sites.jal_target : 0, sites.jal_found ? 64 : 0);
    report_put(t, ",");
    guest_peek_member(t, "overlay_80165000", 0x80165000u, 64);
}
