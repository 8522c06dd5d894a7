// Precise geometry on a guest program: a triangle projected by RTPT, and by RTPS vertex by vertex,
// keeps its sub-pixel screen positions through SWC2, LW/SW, MTC2/MFC2 and LWC2/SWC2 and a register
// copy up to the back end's vertex input when DMA draws the packets; an ADDU of two registers drops
// them outside CPU mode. With precise geometry off the guest and the back end see the same as before.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "tests/gpu/fake_backend.h"
#include "gpu/enhancements.h"
#include "gpu/gpu_registers.h"
#include "gpu/gte/gte_interp_ops.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "tests/gpu/gpu_dma_list.h"
#include "guest/guest.h"
#include "guest/video/pgxp_copy.h"
#include "pgxp_fixture.h"
#include "runtime/dma/dma.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "support/machine/guest_machine.h"

namespace pgxp_guest_test {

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
        dma_init();
        gpu_test_reset();
        gpu_register_runtime_hooks();
        reset_pgxp();
        gte_register_interpreter_ops();
    }
    void TearDown() override {
        reset_pgxp();
        interp_set_gte_ops(nullptr);
    }

    static void reset_pgxp() {
        gte_geometry_correction_set(0);
        pgxptest::reset();
    }

    Packets run(const std::array<Vertex, 3>& vertices) {
        testsupport::install_guest_cpu(cpu);
        const testsupport::GuestProgram program = testsupport::load_guest_program("pgxp_copy");
        for (int i = 0; i < 3; ++i) {
            psx_write_word(PGXP_COPY_VERTICES + 8 * i, uint16_t(vertices[i].x) | uint32_t(uint16_t(vertices[i].y)) << 16);
            psx_write_word(PGXP_COPY_VERTICES + 8 * i + 4, uint16_t(vertices[i].z));
        }
        psx_write_word(GUEST_DONE_ADDR, 0);
        testsupport::step_guest_to_done(cpu, program, 100000);
        EXPECT_EQ(guest_word(GUEST_DONE_ADDR), GUEST_DONE_MAGIC);
        Packets out{};
        for (int p = 0; p < PGXP_COPY_PACKET_COUNT; ++p)
            for (int v = 0; v < 3; ++v) out[p][v] = guest_word(vertex_address(p, v));
        return out;
    }

    // DMA channel 2 walks the draw area node and then the packets in order, as the guest's list
    // would; the back end's calls are what it records.
    static void draw() {
        const uint32_t area = 0x80100800u, end = 0x80100810u;
        psx_write_word(area, 3u << 24 | (header(0) & 0xFFFFFF));
        psx_write_word(area + 4, 0xE3000000);
        psx_write_word(area + 8, 0xE407FFFF);
        psx_write_word(area + 12, 0xE5000000);
        for (int p = 0; p < PGXP_COPY_PACKET_COUNT; ++p) {
            const uint32_t next = p + 1 < PGXP_COPY_PACKET_COUNT ? header(p + 1) : end;
            psx_write_word(header(p), 4u << 24 | (next & 0xFFFFFF));
        }
        psx_write_word(end, 0x00FFFFFF);
        fake_calls().clear();
        ASSERT_TRUE(gpu_dma_run_list(area));
    }
    static uint32_t header(int packet) { return PGXP_COPY_PACKETS + packet * PGXP_COPY_PACKET_STRIDE - 4; }

    // What the back end received before the triangle of each packet: enabled, then x and y of the
    // three vertices in 16.16.
    static std::vector<std::vector<double>> vertex_inputs() {
        std::vector<std::vector<double>> out;
        for (const BackendCall& c : fake_calls_of("set_precise_triangle")) out.push_back(c.args);
        return out;
    }
    static std::vector<std::vector<double>> draws() {
        std::vector<std::vector<double>> out;
        for (const BackendCall& c : fake_calls_of("draw_flat_triangle")) out.push_back(c.args);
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
    draw();
    const auto off_draws = draws();
    ASSERT_EQ(off_draws.size(), size_t(PGXP_COPY_PACKET_COUNT));
    for (const auto& input : vertex_inputs()) EXPECT_EQ(input, std::vector<double>(7, 0.0));
    for (int p = 0; p < PGXP_COPY_PACKET_COUNT; ++p)
        for (int v = 0; v < 3; ++v) EXPECT_EQ(precise(p, v).verdict, 0) << p << " " << v;
    gte_geometry_correction_set(1);
    pgxp_set_cpu_mode(1);
    const Packets on = run(kTriangle);
    EXPECT_EQ(on, off);
    draw();
    EXPECT_EQ(draws(), off_draws) << "the integer draws are the same with precise geometry on";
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
        for (int p : {1, 2, 3, 4, 6}) {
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

// The back end's vertex input: every packet but the ADDU sum arrives with the fractions the GTE
// produced (the correction table is off, so only the data flow can give them).
TEST_F(PgxpGuest, PreciseVerticesReachTheBackEndsVertexInput) {
    gte_geometry_correction_set(1);
    pgxp_set_position_fallback(0);
    const Packets words = run(kTriangle);
    draw();
    const auto inputs = vertex_inputs();
    ASSERT_EQ(inputs.size(), size_t(PGXP_COPY_PACKET_COUNT));
    for (int p = 0; p < PGXP_COPY_PACKET_COUNT; ++p) {
        SCOPED_TRACE(p);
        if (p == 5) {
            EXPECT_EQ(inputs[p][0], 0) << "the sum of two registers reaches the back end as integers";
            continue;
        }
        ASSERT_EQ(inputs[p][0], 1);
        for (int v = 0; v < 3; ++v) {
            EXPECT_NEAR(inputs[p][1 + 2 * v] / 65536.0, expected_x(kTriangle[v]), 0.01) << v;
            EXPECT_NEAR(inputs[p][2 + 2 * v] / 65536.0, expected_y(kTriangle[v]), 0.01) << v;
            EXPECT_EQ(int32_t(inputs[p][1 + 2 * v]) >> 16, int16_t(words[p][v])) << v;
        }
    }
    EXPECT_NE(int64_t(inputs[6][1]) & 0xFFFF, 0) << "RTPS gives the first vertex a fraction";
}

// A triangle moving by 0.3 pixels per step: the guest's words stay the same, the back end sees it
// move in the RTPT packet, its copies and the RTPS packet alike. Under the default tolerance of 0.5
// the step to 162.7 is too far from 162 and arrives at the integer.
TEST_F(PgxpGuest, ASlowlyMovingTriangleMovesAtTheBackEnd) {
    gte_geometry_correction_set(1);
    pgxp_set_position_fallback(0);
    const struct {
        float tolerance;
        double x[3];
    } rows[] = {{1.0f, {162.1, 162.4, 162.7}}, {0.5f, {162.1, 162.4, 162.0}}};
    Packets first{};
    for (const auto& row : rows) {
        pgxp_set_tolerance(row.tolerance);
        std::array<Vertex, 3> moving = kTriangle;
        for (int step = 0; step < 3; ++step) {
            moving[0].x = int16_t(kTriangle[0].x + step);
            const Packets words = run(moving);
            if (first[6][0] == 0) first = words;
            draw();
            const auto inputs = vertex_inputs();
            ASSERT_EQ(inputs.size(), size_t(PGXP_COPY_PACKET_COUNT));
            for (int p : {0, 1, 2, 3, 4, 6}) {
                SCOPED_TRACE(::testing::Message() << "tolerance " << row.tolerance << " step " << step << " packet " << p);
                EXPECT_EQ(words[p], first[p]);
                EXPECT_NEAR(inputs[p][1] / 65536.0, row.x[step], 0.01);
            }
        }
    }
}

}  // namespace

}  // namespace pgxp_guest_test
