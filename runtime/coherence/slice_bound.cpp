// Slice planning under the reference GPU model: block bounds in the default, stall-aware, facts
// and no-estimate modes, and the GTE value delay.
#include "runtime/coherence/slice_bound.h"

#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/latency.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/icache.h"

namespace {

constexpr uint32_t kLowSpan = 0x200000u;    // the first 2 MiB of physical address space
constexpr uint32_t kMaxWords = 0x80000u;
constexpr uint32_t kIssueCost = 88;         // per word in the quick upper bound
constexpr uint32_t kWordCost = 8;           // per word in the default estimate
constexpr uint32_t kMulDivCost = 37;
constexpr uint32_t kRefillCost = 7;         // per instruction-cache line refilled
constexpr uint32_t kCachedWords = 1024;
constexpr uint32_t kKseg1 = 0xA0000000u;

uint64_t s_facts_uncached = 0;

uint32_t saturate(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

uint32_t remaining(uint64_t ready) {
    const uint64_t now = psx_get_cycle_count();
    return ready > now ? saturate(ready - now) : 0;
}

bool wholly_low(uint32_t block_pc, uint32_t count) {
    const uint32_t p = block_pc & 0x1FFFFFFFu;
    return count <= kMaxWords && p < kLowSpan && uint64_t(p) + 4ull * count <= kLowSpan;
}

bool is_load(uint32_t w) {
    const uint32_t op = w >> 26;
    return (op >= 32 && op <= 38) || op == 0x32;  // LB..LWR and LWC2
}
bool is_gte_command(uint32_t w) { return (w >> 26) == 0x12 && (w & (1u << 25)); }
bool is_muldiv(uint32_t w) { return (w >> 26) == 0 && (w & 0x3F) >= 0x18 && (w & 0x3F) <= 0x1B; }
bool reads_gte_register(uint32_t w) {
    const uint32_t rs = (w >> 21) & 31;
    return (w >> 26) == 0x12 && (rs == 0 || rs == 2) && ((w >> 16) & 31) != 0;
}

struct BlockFacts {
    uint64_t memory_accesses = 0;
    uint64_t busy_cycles = 0;
    bool reads_gte = false;
};

BlockFacts count_facts(uint32_t block_pc, uint32_t count) {
    BlockFacts f;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t w = fetch_word(block_pc + 4 * i);
        if (is_load(w)) ++f.memory_accesses;
        if (is_gte_command(w)) f.busy_cycles += psx_gte_cmd_latency(w);
        if (is_muldiv(w)) f.busy_cycles += kMulDivCost;
        if (reads_gte_register(w)) f.reads_gte = true;
    }
    ++s_facts_uncached;
    return f;
}

// 7 cycles for every 16-byte line of the block whose tag misses; each line is probed at the
// block's first word in it. Every instruction pays when the tags are unknown.
uint64_t refill_cycles(uint32_t block_pc, uint32_t count) {
    if (count > kCachedWords || block_pc >= kKseg1) return uint64_t(kRefillCost) * count;
    if (!g_psx_icache_active) return 0;
    const uint32_t end = block_pc + 4 * count;
    uint64_t cycles = 0;
    for (uint32_t at = block_pc; at < end; at = (at & ~0xFu) + 16) {
        const int hit = psx_icache_probe(at);
        if (hit < 0) return uint64_t(kRefillCost) * count;
        if (hit == 0) cycles += kRefillCost;
    }
    return cycles;
}

uint32_t facts_bound(const CPUState* cpu, uint32_t block_pc, uint32_t count, uint32_t access_cost,
                     bool* gte_value_delay) {
    if (!wholly_low(block_pc, count)) {
        *gte_value_delay = true;
        return 0xFFFFFFFFu;
    }
    const BlockFacts f = count_facts(block_pc, count);
    *gte_value_delay = f.reads_gte;
    const uint64_t bound = uint64_t(remaining(cpu->gte_ready_cycle)) + count + remaining(cpu->muldiv_ready_cycle) +
                           uint64_t(access_cost) * f.memory_accesses + f.busy_cycles +
                           refill_cycles(block_pc, count);
    return saturate(bound);
}

uint32_t word_bound(const CPUState* cpu, uint32_t block_pc, uint32_t count, uint32_t deadline, uint32_t access_cost) {
    const uint64_t busy = uint64_t(remaining(cpu->gte_ready_cycle)) + remaining(cpu->muldiv_ready_cycle);
    const uint64_t quick = busy + uint64_t(count) * (access_cost + kIssueCost);
    if (quick < deadline) return uint32_t(quick);
    if (!wholly_low(block_pc, count)) return 0xFFFFFFFFu;
    uint64_t bound = busy;
    for (uint32_t i = 0; i < count && bound < 0xFFFFFFFFull; ++i) {
        const uint32_t w = fetch_word(block_pc + 4 * i);
        bound += kWordCost;
        if (is_load(w)) bound += access_cost;
        if (is_gte_command(w)) bound += psx_gte_cmd_latency(w);
        if (is_muldiv(w)) bound += kMulDivCost;
    }
    return saturate(bound);
}

}  // namespace

SliceBoundMode slice_bound_mode_from_text(const char* text) {
    if (text == nullptr) return SLICE_BOUND_DEFAULT;
    if (std::strcmp(text, "icache") == 0) return SLICE_BOUND_ICACHE;
    if (std::strcmp(text, "none") == 0) return SLICE_BOUND_NONE;
    if (std::strcmp(text, "nosteal") == 0) return SLICE_BOUND_NOSTEAL;
    return SLICE_BOUND_DEFAULT;
}

uint32_t slice_bound_estimate(const CPUState* cpu, SliceBoundMode mode, uint32_t block_pc, uint32_t count,
                              uint32_t deadline, uint32_t access_cost, bool* gte_value_delay) {
    switch (mode) {
    case SLICE_BOUND_NONE:
        return 0;
    case SLICE_BOUND_ICACHE:
        return facts_bound(cpu, block_pc, count, access_cost, gte_value_delay);
    default:
        return word_bound(cpu, block_pc, count, deadline, access_cost);
    }
}

bool slice_block_reads_gte_value(uint32_t block_pc, uint32_t count) {
    if (!wholly_low(block_pc, count)) return true;
    for (uint32_t i = 0; i < count; ++i) {
        if (reads_gte_register(fetch_word(block_pc + 4 * i))) return true;
    }
    return false;
}

uint64_t slice_bound_facts_uncached(void) { return s_facts_uncached; }

void slice_bound_reset_for_test(void) { s_facts_uncached = 0; }
