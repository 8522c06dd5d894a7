// GTE fast paths against the general path: every command over random register states, all 64
// stored words compared bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "gpu/gte/gte_fast.h"
#include "gpu/gte/gte_hooks.h"
#include "gte_test_support.h"
#include "runtime/clock/clock.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"

namespace gte_fast_test {

namespace {

constexpr uint32_t kCommands[] = {0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1B, 0x1C,
                                  0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F};

// A register word drawn from ranges that reach the overflow and saturation edges as well as the
// ordinary cases: full words, small signed values, 16-bit edges and zero.
uint32_t draw_word(std::mt19937& rng) {
    switch (rng() % 6) {
    case 0: return rng();
    case 1: return static_cast<uint32_t>(static_cast<int32_t>(rng() % 0x2001) - 0x1000);
    case 2: return (rng() & 0x7FFF) | ((rng() & 0x7FFF) << 16);
    case 3: return rng() & 1 ? 0x7FFF7FFFu : 0x80008000u;
    case 4: return rng() & 0xFFFF;
    default: return 0;
    }
}

// Canonical state built through the move instructions, as a guest builds it.
CPUState random_state(std::mt19937& rng) {
    CPUState cpu{};
    for (uint32_t n = 0; n < 32; ++n) gte_write_ctrl(&cpu, n, draw_word(rng));
    for (uint32_t n = 0; n < 32; ++n) gte_write_data(&cpu, n, draw_word(rng));
    if (rng() & 1) gte_write_ctrl(&cpu, 26, rng() & 0x3FF);  // a small H keeps the divider in range
    return cpu;
}

uint32_t random_command(std::mt19937& rng, uint32_t op) { return op | (rng() & 0x1FFFFC0u); }

// The 256-bit projection on (where the CPU has AVX2) or off for one test; back on after.
class VectorProjection {
public:
    explicit VectorProjection(bool on) { PSXZorv::GTE::gte_set_avx2(on ? 1 : 0); }
    ~VectorProjection() { PSXZorv::GTE::gte_set_avx2(1); }
};

void run(CPUState* cpu, uint32_t command, bool exact) {
    gte_set_exact_only(exact ? 1 : 0);
    psx_hle_gte_execute(cpu, command);
    gte_set_exact_only(0);
}

// Runs the command from one state through the general path and the fast path; the stored data
// and control words must be equal bit for bit.
::testing::AssertionResult paths_agree(const CPUState& start, uint32_t command) {
    CPUState exact = start, fast = start;
    run(&exact, command, true);
    run(&fast, command, false);
    if (std::memcmp(exact.gte_data, fast.gte_data, sizeof exact.gte_data) != 0) {
        return ::testing::AssertionFailure() << "data words differ after command 0x" << std::hex << command;
    }
    if (std::memcmp(exact.gte_ctrl, fast.gte_ctrl, sizeof exact.gte_ctrl) != 0) {
        return ::testing::AssertionFailure() << "control words differ after command 0x" << std::hex << command;
    }
    return ::testing::AssertionSuccess();
}

class GteFastPathVector : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Avx2, GteFastPathVector, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

TEST_P(GteFastPathVector, EveryCommandMatchesTheGeneralPathOnRandomStates) {
    const VectorProjection vector(GetParam());
    std::mt19937 rng(25);
    for (uint32_t op : kCommands) {
        for (int round = 0; round < 4000; ++round) {
            const CPUState start = random_state(rng);
            ASSERT_TRUE(paths_agree(start, random_command(rng, op))) << "op " << op << " round " << round;
        }
    }
}

// Projections with every translation word inside -2^30 .. 2^30 - 1, the range of the vector
// rows, from both ends of it: MAC, IR and SZ3 saturations of both signs under sf and lm.
TEST_P(GteFastPathVector, ProjectionsWithASmallTranslationMatch) {
    const VectorProjection vector(GetParam());
    std::mt19937 rng(29);
    for (uint32_t op : {kRTPS, kRTPT}) {
        for (int round = 0; round < 4000; ++round) {
            CPUState start = random_state(rng);
            for (uint32_t n = 5; n < 8; ++n) {
                const uint32_t edge = rng() & 1 ? 0x3FFF'FFFFu - (rng() & 0xFFFF) : 0xC000'0000u + (rng() & 0xFFFF);
                gte_write_ctrl(&start, n, rng() & 1 ? edge : (rng() & 0x7FFF'FFFFu) - 0x4000'0000u);
            }
            ASSERT_TRUE(paths_agree(start, random_command(rng, op))) << "op " << op << " round " << round;
        }
    }
}

// Data words stored by other means than the move instructions (control words as CTC2 stores
// them) read back the same through both paths.
TEST_P(GteFastPathVector, RawDataWordsReadTheSameThroughBothPaths) {
    const VectorProjection vector(GetParam());
    std::mt19937 rng(26);
    for (uint32_t op : {0x01u, 0x06u, 0x12u, 0x13u, 0x16u, 0x1Bu, 0x1Eu, 0x20u, 0x2Du, 0x2Eu, 0x30u, 0x3Fu}) {
        for (int round = 0; round < 4000; ++round) {
            CPUState exact = random_state(rng);
            for (uint32_t& w : exact.gte_data) w = draw_word(rng);
            const uint32_t command = random_command(rng, op);
            CPUState fast = exact;
            run(&exact, command, true);
            run(&fast, command, false);
            for (uint32_t n = 0; n < 32; ++n)
                ASSERT_EQ(gte_read_data(&exact, n), gte_read_data(&fast, n)) << "op " << op << " data " << n;
            ASSERT_EQ(0, std::memcmp(exact.gte_ctrl, fast.gte_ctrl, sizeof exact.gte_ctrl)) << "op " << op;
        }
    }
}

// The edges the random draw rarely meets: the divider at H = 2 x SZ3 - 1 and H = 2 x SZ3, and
// every sign of the screen and depth saturations.
TEST_P(GteFastPathVector, ProjectionEdgesMatch) {
    const VectorProjection vector(GetParam());
    for (uint32_t sz : {1u, 2u, 0x7FFFu, 0x8000u, 0xFFFFu}) {
        for (uint32_t h : {2 * sz - 1, 2 * sz, sz}) {
            for (int32_t x : {-0x8000, -1, 0, 1, 0x7FFF}) {
                GteRig g;
                g.identity_view(static_cast<uint16_t>(h));
                g.ctrl(24, static_cast<uint32_t>(x) << 16);
                g.vertex(0, static_cast<int16_t>(x), static_cast<int16_t>(-x), static_cast<int16_t>(sz));
                ASSERT_TRUE(paths_agree(g.cpu, gte_command(kRTPS, 0))) << "sz " << sz << " h " << h << " x " << x;
            }
        }
    }
}

// Every combination of enhancement-layer bits, inside and outside a replay bracket: the fast
// paths (with or without their hook calls) and the general path leave the same words.
TEST(GteFastPath, EveryHookCombinationMatchesTheGeneralPath) {
    std::mt19937 rng(28);
    for (uint32_t hooks = 0; hooks < 8; ++hooks) {
        for (bool replay : {false, true}) {
            gte_hooks_set(~0u, 0);
            gte_hooks_set(hooks, 1);
            if (replay) {
                ASSERT_EQ(1, gte_replay_side_effects_begin());
            }
            for (uint32_t op : kCommands) {
                for (int round = 0; round < 300; ++round) {
                    const CPUState start = random_state(rng);
                    ASSERT_TRUE(paths_agree(start, random_command(rng, op)))
                        << "hooks " << hooks << " replay " << replay << " op " << op;
                }
            }
            if (replay) gte_replay_side_effects_end();
        }
    }
    gte_hooks_set(~0u, 0);
}

// The four screen shadows as precise geometry holds them after a command.
struct ScreenShadows {
    uint32_t value[4], z[4];
    int32_t x[4], y[4];
    int live[4];
    bool operator==(const ScreenShadows& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

ScreenShadows project_with_shadows(CPUState cpu, uint32_t command, bool exact) {
    for (int i = 0; i < 4; ++i) pgxp_test_seed_gte_sxy(i, 0, 0, 0, 0, 0);
    run(&cpu, command, exact);
    ScreenShadows s{};
    for (int i = 0; i < 4; ++i) pgxp_test_get_gte_sxy(i, &s.value[i], &s.x[i], &s.y[i], &s.z[i], &s.live[i]);
    return s;
}

// With precise geometry on and widescreen off or on, RTPS and RTPT on the fast path (vector lanes or
// scalar) hand the same precise screen positions to the shadows as the general path.
TEST_P(GteFastPathVector, ProjectionsGivePreciseGeometryTheGeneralPathsPositions) {
    const VectorProjection vector(GetParam());
    pgxptest::reset();
    pgxp_set_enabled(1);
    std::mt19937 rng(GetParam() ? 41 : 42);
    for (const bool widescreen : {false, true}) {
        gte_hooks_set(GTE_HOOKS_WIDESCREEN, widescreen ? 1 : 0);
        for (const uint32_t op : {0x01u, 0x30u}) {
            for (int round = 0; round < 300; ++round) {
                const CPUState start = random_state(rng);
                const uint32_t command = random_command(rng, op);
                ASSERT_TRUE(paths_agree(start, command)) << "op " << op;
                const ScreenShadows general = project_with_shadows(start, command, true);
                const ScreenShadows fast = project_with_shadows(start, command, false);
                EXPECT_TRUE(fast == general) << "op " << op << " round " << round << " widescreen " << widescreen;
                EXPECT_EQ(general.live[2], 1);
            }
        }
    }
    gte_hooks_set(GTE_HOOKS_WIDESCREEN, 0);
    pgxptest::reset();
}

TEST(GteHooks, BitsAreSetAndClearedOneLayerAtATime) {
    gte_hooks_set(GTE_HOOKS_PGXP | GTE_HOOKS_FG_SOURCE, 1);
    EXPECT_EQ(g_gte_hooks, GTE_HOOKS_PGXP | GTE_HOOKS_FG_SOURCE);
    gte_hooks_set(GTE_HOOKS_FG_SOURCE, 0);
    EXPECT_EQ(g_gte_hooks, GTE_HOOKS_PGXP);
    gte_hooks_set(~0u, 0);
    EXPECT_EQ(g_gte_hooks, 0u);
}

// The translation words at the edge where the projection stops checking its partial sums
// (|TR| < 2^30), with the largest products the rotation can make, both signs, sf and lm.
TEST_P(GteFastPathVector, TranslationEdgesMatch) {
    const VectorProjection vector(GetParam());
    const uint32_t translations[] = {0x8000'0000u, 0xBFFF'FFFFu, 0xC000'0000u, 0xC000'0001u, 0xFFFF'FFFFu, 0,
                                     0x3FFF'FFFFu, 0x4000'0000u, 0x7FFF'FFFFu};
    for (uint32_t tr : translations) {
        for (uint32_t element : {0x8000u, 0x7FFFu}) {
            for (uint32_t component : {0x8000u, 0x7FFFu}) {
                for (uint32_t sf : {0u, 1u}) {
                    for (uint32_t lm : {0u, 1u}) {
                        GteRig g;
                        for (uint32_t n = 0; n < 4; ++n) g.ctrl(n, element | (element << 16));
                        g.ctrl(4, element);
                        for (uint32_t n = 5; n < 8; ++n) g.ctrl(n, tr);
                        g.ctrl(26, 0x200);
                        for (uint32_t i = 0; i < 3; ++i) {
                            g.data(2 * i, component | (component << 16));
                            g.data(2 * i + 1, component);
                        }
                        for (uint32_t op : {kRTPS, kRTPT}) {
                            ASSERT_TRUE(paths_agree(g.cpu, gte_command(op, sf, lm)))
                                << std::hex << "tr " << tr << " element " << element << " component " << component
                                << " sf " << sf << " lm " << lm << " op " << op;
                        }
                    }
                }
            }
        }
    }
}

// The busy time: commands issued while the previous one runs wait for it; the inline start
// agrees with the charged one on every ready cycle and on the clock.
TEST(GteFastPath, BusyTimeMatchesTheChargedPath) {
    std::vector<uint64_t> trace[2];
    for (int exact = 0; exact < 2; ++exact) {
        std::mt19937 rng(27);
        psx_cycles_reset_for_boot();
        CPUState cpu = random_state(rng);
        gte_set_exact_only(exact);
        for (int i = 0; i < 2000; ++i) {
            gte_execute(&cpu, random_command(rng, kCommands[rng() % std::size(kCommands)]));
            trace[exact].push_back(cpu.gte_ready_cycle);
            trace[exact].push_back(psx_get_cycle_count());
            psx_advance_cycles(rng() % 40);
        }
        gte_set_exact_only(0);
    }
    EXPECT_EQ(trace[0], trace[1]);
    psx_cycles_reset_for_boot();
}

}  // namespace

}  // namespace gte_fast_test
