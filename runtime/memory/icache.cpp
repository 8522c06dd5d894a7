// Instruction-cache model: tags, filled words, refill charges, isolated stores, shadow copies
// and the savestate section.
#include "runtime/memory/icache.h"

#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/env_switch.h"
#include "runtime/trace/lockstep.h"

extern "C" {
uint32_t g_psx_icache_tv[1024];
uint32_t g_psx_icache_data[1024];
uint8_t g_psx_icache_held[1024];
int g_psx_icache_active = 0;
uint64_t g_psx_icache_tag_serial = 1;
}

namespace {

enum : uint32_t {
    TAG_NOT_VALID = 2,
    TAG_NEVER_FILLED = 1,
    CACHED_END = 0x9FFFFFFF,  // KUSEG and KSEG0 are cached, KSEG1 is not
    UNCACHED_FETCH_COST = 4,
    LINE_REFILL_COST = 7,  // at word 0 of the line; one less for each later word
    RAM_SPAN = 0x00800000,
};

struct IcacheArrays {
    uint32_t tv[1024];
    uint32_t data[1024];
    uint8_t held[1024];
};

enum ShadowState { SHADOW_IDLE = 0, SHADOW_RECORDED = 1, SHADOW_REPLAYING = 2 };

}  // namespace

static uint8_t* s_icache_ram = nullptr;
static uint32_t s_icache_ram_size = 0;
static int s_shadow_state = SHADOW_IDLE;
static IcacheArrays s_recorded;
static IcacheArrays s_suspended;

// PSX_ICACHE, read once per process.
static int s_enabled = -1;

extern "C" int psx_icache_enabled(void) {
    if (s_enabled < 0) {
        s_enabled = env_switch_starts("PSX_ICACHE", '0') ? 0 : 1;
    }
    return s_enabled;
}

extern "C" void psx_icache_env_reset_for_test(void) { s_enabled = -1; }

extern "C" void psx_icache_reset(void) {
    for (uint32_t& tag : g_psx_icache_tv) tag = TAG_NEVER_FILLED;
    ++g_psx_icache_tag_serial;
    std::memset(g_psx_icache_data, 0, sizeof g_psx_icache_data);
    std::memset(g_psx_icache_held, 0, sizeof g_psx_icache_held);
    g_psx_icache_active = psx_icache_enabled();
}

extern "C" void psx_icache_attach_ram(uint8_t* ram, uint32_t size) {
    s_icache_ram = ram;
    s_icache_ram_size = size;
}

// The host bytes of the RAM line holding the guest address; nullptr when the address is not RAM.
static inline const uint8_t* icache_ram_line(uint32_t address) {
    const uint32_t p = address & 0x1FFFFFF0u;
    if (s_icache_ram == nullptr || s_icache_ram_size == 0 || p >= RAM_SPAN) return nullptr;
    return s_icache_ram + (p & (s_icache_ram_size - 1));
}

// The RAM word behind a guest address into `out`; false when the address is not RAM.
static bool icache_ram_word(uint32_t address, uint32_t* out) {
    const uint32_t p = address & 0x1FFFFFFCu;
    if (s_icache_ram == nullptr || s_icache_ram_size == 0 || p >= RAM_SPAN) return false;
    std::memcpy(out, s_icache_ram + (p & (s_icache_ram_size - 1)), 4);
    return true;
}

extern "C" void psx_icache_rederive_data(void) {
    for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) {
        const uint32_t tag = g_psx_icache_tv[i];
        uint32_t word = 0;
        if (tag <= CACHED_END && (tag & 3) == 0 && icache_ram_word(tag, &word)) {
            g_psx_icache_data[i] = word;
            g_psx_icache_held[i] = 1;
        } else {
            g_psx_icache_held[i] = 0;
        }
    }
}

// The model acts in lockstep replay only while a shadow replay runs.
static inline bool icache_live(void) {
    return g_psx_icache_active != 0 && (g_ls_replay_active == 0 || s_shadow_state == SHADOW_REPLAYING);
}

// A fetch from memory ends the load in flight, then costs `cost` cycles.
static inline void fetch_from_memory(CPUState* cpu, uint32_t cost) {
    uint32_t which = cpu->read_absorb_which;
    cpu->read_absorb[which > 32 ? 32 : which] = 0;
    cpu->read_absorb_which = 0;
    clock_inline::advance(cost);
}

// The refill of the line holding the cached word at pc, from that word on.
static __attribute__((noinline)) void icache_refill(CPUState* cpu, uint32_t pc) {
    const uint32_t w = (pc >> 2) & 3;
    const uint32_t line = pc & ~0xFu;
    const uint32_t first = ((pc >> 2) & 0x3FF) & ~3u;
    const uint8_t* ram = icache_ram_line(pc);
    ++g_psx_icache_tag_serial;
    for (uint32_t i = 0; i < 4; ++i) {
        g_psx_icache_tv[first + i] = (line + 4 * i) | (i < w ? static_cast<uint32_t>(TAG_NOT_VALID) : 0u);
        if (i < w) continue;
        if (ram != nullptr) std::memcpy(&g_psx_icache_data[first + i], ram + 4 * i, 4);
        g_psx_icache_held[first + i] = ram != nullptr ? 1 : 0;
    }
    fetch_from_memory(cpu, LINE_REFILL_COST - w);
}

extern "C" void psx_icache_fetch_miss(CPUState* cpu, uint32_t pc) {
    if (!icache_live()) return;
    if (g_psx_icache_tv[(pc >> 2) & 0x3FF] == pc) return;
    // An uncached word is read alone and fills nothing.
    if (pc > CACHED_END) {
        fetch_from_memory(cpu, UNCACHED_FETCH_COST);
        return;
    }
    icache_refill(cpu, pc);
}

extern "C" int psx_icache_probe(uint32_t pc) {
    if (!icache_live()) return -1;
    return g_psx_icache_tv[(pc >> 2) & 0x3FF] == pc ? 1 : 0;
}

extern "C" void psx_icache_fetch(CPUState* cpu, uint32_t pc) {
    if (g_psx_cpu_step_boundary_callback != nullptr) psx_cpu_step_boundary_fn(cpu, pc);
    if (g_input_instruction_histogram_active != 0) input_instruction_histogram_sample(pc);
    psx_icache_fetch_miss(cpu, pc);
}

extern "C" void psx_icache_fetch_fn(CPUState* cpu, uint32_t pc) { psx_icache_fetch(cpu, pc); }

extern "C" void psx_icache_isc_store(uint32_t cache_control, uint32_t address, uint32_t value) {
    if (!icache_live()) return;
    if (!(cache_control & 0x800) || !(cache_control & 0x7)) return;
    const uint32_t first = ((address >> 4) & 0xFF) * 4;
    const uint32_t base = address & ~0xFu;
    const uint32_t valid_bits = value << (8 * (address & 3));
    ++g_psx_icache_tag_serial;
    for (uint32_t i = 0; i < 4; ++i) {
        g_psx_icache_held[first + i] = 0;
        uint32_t tag = base + 4 * i;
        // Tag-test mode writes the valid bits; a plain isolated store invalidates the line.
        if (!(cache_control & 0x4) || !((valid_bits >> i) & 1)) tag |= TAG_NOT_VALID;
        g_psx_icache_tv[first + i] = tag;
    }
}

extern "C" void psx_icache_isolated_store(uint32_t address, uint32_t cache_control) {
    if ((cache_control & 0x804) != 0x804) return;
    const uint32_t first = ((address >> 4) & 0xFF) * 4;
    ++g_psx_icache_tag_serial;
    for (uint32_t i = 0; i < 4; ++i) {
        g_psx_icache_tv[first + i] = TAG_NOT_VALID;
        g_psx_icache_held[first + i] = 0;
    }
}

// ---- Shadow copies ----

static void icache_save(IcacheArrays* to) {
    std::memcpy(to->tv, g_psx_icache_tv, sizeof to->tv);
    std::memcpy(to->data, g_psx_icache_data, sizeof to->data);
    std::memcpy(to->held, g_psx_icache_held, sizeof to->held);
}

static void icache_load(const IcacheArrays* from) {
    std::memcpy(g_psx_icache_tv, from->tv, sizeof from->tv);
    ++g_psx_icache_tag_serial;
    std::memcpy(g_psx_icache_data, from->data, sizeof from->data);
    std::memcpy(g_psx_icache_held, from->held, sizeof from->held);
}

extern "C" int psx_icache_shadow_record_begin(void) {
    if (s_shadow_state != SHADOW_IDLE) return 0;
    icache_save(&s_recorded);
    s_shadow_state = SHADOW_RECORDED;
    return 1;
}

extern "C" int psx_icache_shadow_replay_begin(void) {
    if (s_shadow_state != SHADOW_RECORDED) return 0;
    icache_save(&s_suspended);
    icache_load(&s_recorded);
    s_shadow_state = SHADOW_REPLAYING;
    return 1;
}

extern "C" int psx_icache_shadow_replay_end(void) {
    if (s_shadow_state != SHADOW_REPLAYING) return 0;
    icache_load(&s_suspended);
    s_shadow_state = SHADOW_IDLE;
    return 1;
}

extern "C" int psx_icache_shadow_abort(void) {
    const bool restored = s_shadow_state == SHADOW_REPLAYING;
    if (restored) icache_load(&s_suspended);
    const bool acted = s_shadow_state != SHADOW_IDLE;
    s_shadow_state = SHADOW_IDLE;
    return acted ? 1 : 0;
}

// ---- Savestate section ----

static inline void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

static inline uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

extern "C" uint32_t psx_icache_snapshot_bytes(void) { return PSX_ICACHE_SNAPSHOT_BYTES; }

extern "C" void psx_icache_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return;
    for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) {
        put_u32(buffer + 4 * i, g_psx_icache_tv[i]);
        put_u32(buffer + 4096 + 4 * i, g_psx_icache_data[i]);
    }
    std::memcpy(buffer + 8192, g_psx_icache_held, PSX_ICACHE_WORDS);
}

extern "C" int psx_icache_snapshot_validate(const uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr) return 0;
    if (size == PSX_ICACHE_SNAPSHOT_TAGS_BYTES) return 1;
    if (size != PSX_ICACHE_SNAPSHOT_BYTES) return 0;
    for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) {
        if (buffer[8192 + i] > 1) return 0;
    }
    return 1;
}

extern "C" int psx_icache_snapshot_read(const uint8_t* buffer, uint32_t size) {
    if (!psx_icache_snapshot_validate(buffer, size)) return 0;
    for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) g_psx_icache_tv[i] = get_u32(buffer + 4 * i);
    ++g_psx_icache_tag_serial;
    if (size == PSX_ICACHE_SNAPSHOT_TAGS_BYTES) {
        psx_icache_rederive_data();
        return 1;
    }
    for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) g_psx_icache_data[i] = get_u32(buffer + 4096 + 4 * i);
    std::memcpy(g_psx_icache_held, buffer + 8192, PSX_ICACHE_WORDS);
    return 1;
}
