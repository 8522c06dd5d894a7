// Core device digests: CPU, clock, counters, RAM, dirty bitmap, scratchpad.
#include "state/netplay_digest.h"

#include <cstring>
#include <initializer_list>

#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/crc32.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"

namespace {

int (*s_title_has_digest)(void) = nullptr;
uint64_t (*s_title_digest)(void) = nullptr;

constexpr uint32_t kPageBits = 4096 * 32;  // RAM bytes covered by one dirty-bitmap word

// A running CRC register fed values as their little-endian bytes.
struct Crc {
    uint32_t reg = 0xFFFFFFFFu;
    void bytes(const void* p, size_t n) { reg = crc32_update(reg, p, n); }
    void u32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void u16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        bytes(b, 2);
    }
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    uint32_t done() const { return ~reg; }
};

uint32_t cpu_part(const CPUState* cpu) {
    Crc c;
    for (uint32_t r : cpu->r) c.u32(r);
    c.u32(cpu->pc);
    c.u32(cpu->hi);
    c.u32(cpu->lo);
    c.u32(cpu->cop0[12]);
    c.u32(cpu->cop0[13]);
    c.u32(cpu->cop0[14]);
    for (uint32_t v : cpu->gte_data) c.u32(v);
    for (uint32_t v : cpu->gte_ctrl) c.u32(v);
    return c.done();
}

uint32_t clock_part() {
    Crc c;
    c.u64(psx_get_cycle_count());
    c.u32(i_stat);
    c.u32(i_mask);
    c.u32(interrupts_get_cycles_since_vblank());
    for (uint32_t tag : g_psx_icache_tv) c.u32(tag);
    return c.done();
}

uint32_t timers_part() {
    uint16_t counts[3], targets[3];
    uint32_t modes[3], first[3], second[3];
    timers_get_snapshot(counts, modes, targets, first, second);
    Crc c;
    for (uint16_t v : counts) c.u16(v);
    for (uint32_t v : modes) c.u32(v);
    for (uint16_t v : targets) c.u16(v);
    for (uint32_t v : first) c.u32(v);
    for (uint32_t v : second) c.u32(v);
    return c.done();
}

uint32_t ram_part() {
    const uint8_t* ram = memory_get_ram_ptr();
    const uint32_t size = memory_get_ram_bytes();
    if (ram == nullptr || size < 16) return 0;
    const uint8_t* low = memory_low_ram_view();
    Crc c;
    c.bytes(low != nullptr ? low : ram, 16);
    c.bytes(ram + 16, size - 16);
    return c.done();
}

uint32_t dirty_part() {
    Crc c;
    const uint32_t words = memory_get_ram_bytes() / kPageBits;
    for (uint32_t i = 0; i < words; ++i) c.u32(dirty_ram_get_bitmap_word(i));
    return c.done();
}

}  // namespace

void netplay_core_digest_parts(const CPUState* cpu, CoreDigestParts* parts) {
    if (parts == nullptr) return;
    std::memset(parts, 0, sizeof *parts);
    if (cpu == nullptr) return;
    parts->cpu = cpu_part(cpu);
    parts->clock = clock_part();
    parts->timers = timers_part();
    parts->ram = ram_part();
    parts->dirty = dirty_part();
    Crc c;
    for (uint32_t v : {parts->cpu, parts->clock, parts->timers, parts->ram, parts->dirty}) c.u32(v);
    if (s_title_has_digest != nullptr && s_title_digest != nullptr && s_title_has_digest() != 0) {
        parts->mod = uint32_t(s_title_digest());
        c.u32(parts->mod);
    }
    parts->combined = c.done();
}

void netplay_digest_set_title_provider(int (*has_digest)(void), uint64_t (*digest)(void)) {
    s_title_has_digest = has_digest;
    s_title_digest = digest;
}

uint32_t netplay_core_digest(const CPUState* cpu) {
    CoreDigestParts parts;
    netplay_core_digest_parts(cpu, &parts);
    return parts.combined;
}

uint32_t netplay_spad_digest(void) {
    const uint8_t* spad = memory_get_scratchpad_ptr();
    return spad != nullptr ? crc32_compute(spad, 1024) : 0;
}
