// Precise geometry in tests: every setting back at its default and every shadow dead, and helpers
// that give a memory word or a register a shadow the way the guest would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "gpu/pgxp/pgxp.h"
#include "gpu/pgxp/pgxp_checkpoint.h"
#include "gpu/pgxp/pgxp_cpu.h"
#include "gpu/pgxp/pgxp_internal.h"

namespace pgxptest {

inline void reset() {
    while (pgxp_test_suppress_depth() != 0) pgxp_suppress_end();
    pgxp_set_enabled(0);
    pgxp_set_cpu_mode(0);
    pgxp_set_projection_tracking(0);
    pgxp_set_tolerance(0.5f);
    pgxp_set_position_fallback(1);
    pgxp_set_preserve_projection(0);
    pgxp_set_culling(0);
    // A checkpoint a test left open is rolled back first, so that it cannot restore the old
    // generation over the wrap below.
    while (pgxp::checkpoint_open()) pgxp_checkpoint_rollback();
    // A generation above 0xFFFF0000 (a test ran it up to its wrap) is wrapped now, which clears
    // every table, so the next test counts generations from 1.
    if (pgxp_test_generation() > 0xFFFF0000u) pgxp_test_set_generation(0xFFFFFFFFu);
    pgxp_invalidate_all();
}

constexpr uint32_t fx(double v) { return uint32_t(int32_t(v * 65536.0)); }
constexpr uint32_t word(int16_t x, int16_t y) { return uint16_t(x) | uint32_t(uint16_t(y)) << 16; }

// Instruction words.
constexpr uint32_t i_type(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr uint32_t r_type(uint32_t fn, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}

// The memory word at address gets the shadow {x, y, z} through SXY2 and an SWC2.
inline void store_precise(uint32_t address, uint32_t value, int32_t x, int32_t y, uint32_t z = 0) {
    pgxp_test_seed_gte_sxy(2, value, x, y, z, 1);
    psx_pgxp_cop2(nullptr, i_type(0x3A, 0, 14, 0), value, address);
}

// Register r loads the word at address with LW.
inline void load_word(uint32_t r, uint32_t address, uint32_t value) {
    psx_pgxp_load(nullptr, i_type(0x23, 0, r, 0), address, value);
}

// A word stored from SXY2 after the GTE clamped its depth to 0xFFFF: the shadow keeps the unclamped depth.
inline void store_unclamped(uint32_t address, uint32_t value, int32_t x, int32_t y, uint32_t depth) {
    pgxp_test_seed_gte_sxy(2, value, x, y, 0xFFFF, 1);
    pgxp_gte_mark_unclamped(depth);
    psx_pgxp_cop2(nullptr, i_type(0x3A, 0, 14, 0), value, address);
}

// Counters by their place in the block of pgxp_get_stats.
enum StatIndex {
    kStatLookups = 0,
    kStatTriPrecise = 13,
    kStatTriMixed = 14,
    kStatTriNative = 15,
    kStatRectBypass = 16,
    kStatRectPartial = 17
};

inline uint64_t stat(int index) {
    uint64_t s[27] = {};
    pgxp_get_stats(s);
    return s[index];
}

// The newest record of the triangle ring, decoded; false while the ring is empty.
struct TriangleRecord {
    uint64_t sequence = 0;
    uint32_t frame = 0, packet = 0;
    uint8_t opcode = 0, pass = 0;
    PgxpTriangleVertexDetail v[3] = {};
};

inline bool newest_triangle(TriangleRecord* out) {
    const void* base = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_tri_ring(&base, &capacity);
    if (total == 0 || base == nullptr || capacity == 0) return false;
    const uint8_t* r = static_cast<const uint8_t*>(base) + 80 * ((total - 1) % capacity);
    const auto le = [](const uint8_t* p, int bytes) {
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
        return v;
    };
    out->sequence = le(r, 8);
    out->frame = uint32_t(le(r + 8, 4));
    out->packet = uint32_t(le(r + 12, 4));
    out->opcode = r[16];
    out->pass = r[17];
    for (int i = 0; i < 3; ++i) {
        const uint8_t* p = r + 20 + 20 * i;
        PgxpTriangleVertexDetail& v = out->v[i];
        v.precise = p[0];
        v.word = uint32_t(le(p + 1, 4));
        v.x = int16_t(le(p + 5, 2));
        v.y = int16_t(le(p + 7, 2));
        v.precise_x = int32_t(le(p + 9, 4));
        v.precise_y = int32_t(le(p + 13, 4));
        v.word_index = p[17];
        v.z = uint32_t(le(p + 18, 2));
    }
    return true;
}

struct Shadow {
    int live = 0;
    uint32_t value = 0, flags = 0, z = 0;
    int32_t x = 0, y = 0;
};

inline Shadow shadow(int kind, uint32_t key) {
    Shadow s;
    EXPECT_EQ(pgxp_debug_shadow(kind, key, &s.live, &s.value, &s.flags, &s.x, &s.y, &s.z), 1);
    return s;
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
    }
};

}  // namespace pgxptest
