// Precise geometry on a guest program: a triangle projected by RTPT keeps its sub-pixel screen
// positions through SWC2, LW/SW, MTC2/MFC2 and LWC2/SWC2 and a register copy; an ADDU of two
// registers drops them outside CPU mode. With precise geometry off the guest sees the same words.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "gpu/gte/gte_interp_ops.h"
#include "gpu/pgxp/pgxp.h"
#include "guest/guest.h"
#include "guest/pgxp_copy.h"
#include "memory_fixture.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"

namespace {

using testsupport::guest_word;

struct Vertex {
    int16_t x, y, z;
};

struct Precise {
    int verdict;
    int32_t x, y;
};

using Packets = std::array<std::array<uint32_t, 3>, PGXP_COPY_PACKET_COUNT>;

class PgxpGuest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        memtest::boot();
        reset_pgxp();
        gte_register_interpreter_ops();
    }
    void TearDown() override {
        reset_pgxp();
        interp_set_gte_ops(nullptr);
    }

    static void reset_pgxp() {
        pgxp_set_enabled(0);
        pgxp_set_cpu_mode(0);
        pgxp_set_tolerance(0.5f);
        pgxp_set_position_fallback(1);
        pgxp_set_preserve_projection(0);
        pgxp_invalidate_all();
    }

    Packets run(const std::array<Vertex, 3>& vertices) {
        testsupport::install_guest_cpu(cpu);
        const testsupport::GuestProgram program = testsupport::load_guest_program("pgxp_copy");
        for (int i = 0; i < 3; ++i) {
            psx_write_word(PGXP_COPY_VERTICES + 8 * i, uint16_t(vertices[i].x) | uint32_t(uint16_t(vertices[i].y)) << 16);
            psx_write_word(PGXP_COPY_VERTICES + 8 * i + 4, uint16_t(vertices[i].z));
        }
        psx_write_word(GUEST_DONE_ADDR, 0);
        uint32_t pc = program.entry;
        for (int i = 0; i < 100000 && guest_word(GUEST_DONE_ADDR) != GUEST_DONE_MAGIC; ++i) {
            uint32_t next = 0;
            pc = exec_one(&cpu, pc, &next) ? cpu.pc : next;
            if (interp_unsupported()) {
                ADD_FAILURE() << std::hex << interp_unsupported_pc();
                break;
            }
        }
        EXPECT_EQ(guest_word(GUEST_DONE_ADDR), GUEST_DONE_MAGIC);
        Packets out{};
        for (int p = 0; p < PGXP_COPY_PACKET_COUNT; ++p)
            for (int v = 0; v < 3; ++v) out[p][v] = guest_word(vertex_address(p, v));
        return out;
    }

    static uint32_t vertex_address(int packet, int v) {
        return PGXP_COPY_PACKETS + packet * PGXP_COPY_PACKET_STRIDE + 4 + 4 * v;
    }

    // What the GPU gets for the vertex word at this address.
    static Precise precise(int packet, int v) {
        const uint32_t a = vertex_address(packet, v), w = guest_word(a);
        Precise p{};
        uint32_t z = 0;
        p.verdict = pgxp_get_precise_vertex(a, w, int16_t(w), int16_t(w >> 16), &p.x, &p.y, &z);
        return p;
    }

    CPUState cpu{};
};

// A triangle at depth 1000 with distance 300: screen = 0.3 * model + offset.
constexpr std::array<Vertex, 3> kTriangle = {{{7, 4, 1000}, {100, 4, 1000}, {7, 90, 1000}}};

double expected_x(const Vertex& v) { return v.x * 0.3 + 160; }
double expected_y(const Vertex& v) { return v.y * 0.3 + 120; }

TEST_F(PgxpGuest, OffGivesTheSameWordsAndNoPreciseVertices) {
    const Packets off = run(kTriangle);
    for (int p = 0; p < PGXP_COPY_PACKET_COUNT; ++p)
        for (int v = 0; v < 3; ++v) EXPECT_EQ(precise(p, v).verdict, 0) << p << " " << v;
    pgxp_set_enabled(1);
    pgxp_set_cpu_mode(1);
    const Packets on = run(kTriangle);
    EXPECT_EQ(on, off);
    EXPECT_EQ(off[0][0], uint32_t(162 | 121 << 16));
    for (int p = 1; p < PGXP_COPY_PACKET_COUNT; ++p) EXPECT_EQ(off[p], off[0]) << p;
}

TEST_F(PgxpGuest, PreciseVerticesSurviveEveryCopyAndAnAluSumDropsThem) {
    pgxp_set_enabled(1);
    run(kTriangle);
    for (int v = 0; v < 3; ++v) {
        const Precise first = precise(0, v);
        ASSERT_EQ(first.verdict, 2) << v;
        EXPECT_NEAR(first.x / 65536.0, expected_x(kTriangle[v]), 0.01) << v;
        EXPECT_NEAR(first.y / 65536.0, expected_y(kTriangle[v]), 0.01) << v;
        for (int p = 1; p <= 4; ++p) {
            const Precise copy = precise(p, v);
            EXPECT_EQ(copy.verdict, 2) << p << " " << v;
            EXPECT_EQ(copy.x, first.x) << p << " " << v;
            EXPECT_EQ(copy.y, first.y) << p << " " << v;
        }
        // ADDU of two registers outside CPU mode: a plain result, the integer position.
        const Precise sum = precise(5, v);
        EXPECT_EQ(sum.verdict, 0) << v;
        EXPECT_EQ(sum.x, int32_t(guest_word(vertex_address(5, v)) << 16)) << v;
    }
    // The first vertex has a fraction on both axes.
    EXPECT_NE(precise(0, 0).x & 0xFFFF, 0);
    EXPECT_NE(precise(0, 0).y & 0xFFFF, 0);
}

TEST_F(PgxpGuest, CpuModeCarriesTheSumOfAPreciseAndAnExactRegister) {
    pgxp_set_enabled(1);
    pgxp_set_cpu_mode(1);
    run(kTriangle);
    for (int v = 0; v < 3; ++v) {
        const Precise sum = precise(5, v), first = precise(0, v);
        EXPECT_EQ(sum.verdict, 2) << v;
        EXPECT_EQ(sum.x, first.x) << v;
        EXPECT_EQ(sum.y, first.y) << v;
    }
}

TEST_F(PgxpGuest, ASlowlyMovingTriangleMovesBySubPixelsOnTheSameIntegerWords) {
    pgxp_set_enabled(1);
    const Packets a = run(kTriangle);
    const int32_t before = precise(1, 0).x;
    std::array<Vertex, 3> moved = kTriangle;
    moved[0].x = 8;  // 162.1 -> 162.4: the same screen pixel
    const Packets b = run(moved);
    EXPECT_EQ(a[1][0], b[1][0]);
    const Precise after = precise(1, 0);
    EXPECT_EQ(after.verdict, 2);
    EXPECT_NEAR((after.x - before) / 65536.0, 0.3, 0.01);
}

}  // namespace
