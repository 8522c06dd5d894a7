// "pgxp_tri_ring": the precise-geometry triangle ring selected by frame, pass, box and count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/pgxp/pgxp_checkpoint.h"

namespace pgxp_tri_ring_command_test {

namespace {

struct Vertex {
    int x, y;
};

uint64_t ring_total() { return pgxp_tri_ring(nullptr, nullptr); }

// Appends one record; pass 1 is written inside a checkpoint, as for a replayed pass.
void note(uint32_t frame, int pass, Vertex a, Vertex b, Vertex c) {
    const Vertex v[3] = {a, b, c};
    PgxpTriangleVertexDetail d[3] = {};
    for (int i = 0; i < 3; ++i) d[i] = {1, i + 1, v[i].x, v[i].y, 0u, v[i].x * 65536, v[i].y * 65536, 0u};
    if (pass) pgxp_checkpoint_begin();
    pgxp_note_triangle_detail(frame, 0x80100000u, 0x20, d);
    if (pass) pgxp_checkpoint_rollback();
}

// The "seq" values of a reply, in the order listed.
std::vector<uint64_t> seqs(const std::string& reply) {
    std::vector<uint64_t> out;
    for (size_t at = reply.find("\"seq\":"); at != std::string::npos; at = reply.find("\"seq\":", at + 1))
        out.push_back(std::strtoull(reply.c_str() + at + 6, nullptr, 10));
    return out;
}

std::string request(const std::string& members) {
    return run_debug_request("{\"cmd\":\"pgxp_tri_ring\",\"id\":5" + members + "}");
}

std::string head(uint64_t total, size_t count) {
    return "{\"id\":5,\"ok\":true,\"total\":" + std::to_string(total) + ",\"count\":" + std::to_string(count) +
           ",\"tris\":[";
}

TEST(PgxpTriRingCommand, SelectsByFramePassBoxAndCount) {
    // Frames unique to this run, so records of earlier runs never match.
    const uint32_t f = 0x40000000u + uint32_t(ring_total());
    const uint64_t s = ring_total();
    note(f, 0, {0, 0}, {10, 0}, {0, 10});                      // r0
    note(f, 1, {3000, 3000}, {3000, 3000}, {-2048, -2048});    // r1: one vertex on the default box's low corner
    note(f + 1, 1, {100, 100}, {110, 100}, {100, 110});        // r2
    note(f, 0, {3000, 3000}, {3000, 3000}, {3000, 3000});      // r3: outside the default box
    note(f, 1, {2047, 2047}, {-3000, -3000}, {-3000, -3000});  // r4: one vertex on the high corner
    const std::string fr = ",\"frame\":" + std::to_string(f);
    struct Case {
        std::string members;
        std::vector<uint64_t> records;
    };
    const Case cases[] = {
        {fr, {0, 1, 3, 4}},
        {",\"frame\":" + std::to_string(f + 1), {2}},
        {",\"frame\":" + std::to_string(f + 2), {}},
        {",\"frame\":" + std::to_string(f + 1) + ",\"pass\":0", {}},
        {fr + ",\"pass\":1", {1, 4}},
        {fr + ",\"pass\":0", {0, 3}},
        {fr + ",\"pass\":257", {1, 4}},  // compared as a byte
        {fr + ",\"pass\":256", {0, 3}},
        {fr + ",\"pass\":-7", {0, 1, 3, 4}},
        {fr + ",\"x0\":-2048", {0, 1, 4}},  // y0, x1, y1 take their defaults
        {fr + ",\"x0\":-2047", {0, 4}},
        {fr + ",\"x0\":0,\"y0\":0,\"x1\":10,\"y1\":0", {0}},  // inclusive edges
        {fr + ",\"x0\":1,\"y0\":1,\"x1\":9,\"y1\":9", {}},
        {fr + ",\"x1\":-5000,\"y1\":-5000", {0, 1, 3, 4}},  // no box without "x0"
        {fr + ",\"count\":2", {3, 4}},                      // the newest, listed oldest first
        {fr + ",\"count\":0", {4}},
        {fr + ",\"count\":-3", {4}},
        {",\"count\":3", {2, 3, 4}},  // any frame
        {fr + ",\"pass\":1,\"x0\":2000,\"count\":1", {4}},
    };
    const uint64_t total = ring_total();
    for (const Case& c : cases) {
        const std::string reply = request(c.members);
        std::vector<uint64_t> want;
        for (uint64_t r : c.records) want.push_back(s + r);
        EXPECT_EQ(reply.rfind(head(total, want.size()), 0), 0u) << c.members << "\n" << reply;
        EXPECT_EQ(seqs(reply), want) << c.members;
    }
    EXPECT_EQ(request(",\"frame\":" + std::to_string(f + 2)), head(total, 0) + "]}\n");
}

TEST(PgxpTriRingCommand, ListsEveryFieldOfTheRecord) {
    const uint32_t f = 0x50000000u + uint32_t(ring_total());
    const uint64_t s = ring_total();
    const PgxpTriangleVertexDetail d[3] = {
        {1, 1, -5, 7, 0x0007FFFBu, -5 * 65536 + 16384, 7 * 65536 + 32768, 300},
        {0, 2, 16, 0, 0x00000010u, 16 * 65536, 0, 0},
        {1, 3, 0, -16, 0xFFF00000u, -1, -16 * 65536, 65535},
    };
    pgxp_checkpoint_begin();
    pgxp_note_triangle_detail(f, 0x801FFF0Cu, 0x2C, d);
    pgxp_checkpoint_rollback();
    EXPECT_EQ(request(",\"frame\":" + std::to_string(f)),
              head(ring_total(), 1) + "{\"seq\":" + std::to_string(s) + ",\"f\":" + std::to_string(f) +
                  ",\"a\":\"0x801FFF0C\",\"op\":\"0x2C\",\"pass\":1,\"v\":[[1,\"0x0007FFFB\",-5,7,-311296,491520,1,300],"
                  "[0,\"0x00000010\",16,0,1048576,0,2,0],[1,\"0xFFF00000\",0,-16,-1,-1048576,3,65535]]}]}\n");
}

TEST(PgxpTriRingCommand, CountStopsAt16384AndOverwrittenRecordsAreGone) {
    const uint32_t f = 0x60000000u + uint32_t(ring_total());
    note(f, 0, {1, 1}, {2, 2}, {3, 3});  // the oldest of this test, overwritten below
    for (int i = 0; i < 16400; ++i) note(f + 1, 0, {1, 1}, {2, 2}, {3, 3});
    const uint64_t newest = ring_total() - 1;
    const std::string all = request(",\"frame\":" + std::to_string(f + 1) + ",\"count\":100000");
    const std::vector<uint64_t> got = seqs(all);
    ASSERT_EQ(got.size(), 16384u);
    EXPECT_EQ(got.front(), newest - 16383);
    EXPECT_EQ(got.back(), newest);
    EXPECT_EQ(seqs(request(",\"frame\":" + std::to_string(f))).size(), 1u);
    for (int i = 0; i < 65536; ++i) note(f + 2, 0, {1, 1}, {2, 2}, {3, 3});
    EXPECT_EQ(request(",\"frame\":" + std::to_string(f)), head(ring_total(), 0) + "]}\n")
        << "only the last 65,536 records are held";
}

TEST(PgxpTriRingCommand, DrawnTrianglesReachTheRing) {
    gpu_reset_state(1);
    gpu_write_gp0(0xE3000000);
    gpu_write_gp0(0xE4000000 | 511u << 10 | 1023u);
    gpu_write_gp0(0xE5000000);
    gte_geometry_correction_set(1);
    const uint64_t before = ring_total();
    gpu_set_gp0_source(0x80123450u);
    for (uint32_t w : {0x20FFFFFFu, 0x00050004u, 0x00050014u, 0x00150004u}) gpu_write_gp0(w);
    gte_geometry_correction_set(0);
    gpu_reset_state(1);
    ASSERT_EQ(ring_total(), before + 1);
    const std::string reply = request(",\"count\":1");
    EXPECT_EQ(reply.rfind(head(before + 1, 1) + "{\"seq\":" + std::to_string(before) + ",\"f\":" +
                              std::to_string(uint32_t(gpu_frame_count())) +
                              ",\"a\":\"0x80123450\",\"op\":\"0x20\",\"pass\":0,\"v\":[[",
                          0),
              0u)
        << reply;
    for (const char* v : {",\"0x00050004\",4,5,", ",\"0x00050014\",20,5,", ",\"0x00150004\",4,21,"})
        EXPECT_NE(reply.find(v), std::string::npos) << v << "\n" << reply;
}

// A fresh process has never allocated the ring: it answers an empty list.
TEST(PgxpTriRingCommandDeathTest, NeverFilledRingAnswersEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool empty = ring_total() == 0 &&
                               request(",\"frame\":2,\"x0\":0") == "{\"id\":5,\"ok\":true,\"total\":0,\"count\":0,\"tris\":[]}\n";
            std::exit(empty ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace pgxp_tri_ring_command_test
