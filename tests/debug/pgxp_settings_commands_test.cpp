// "geom_correction" and "pgxp": the corrections' and the precise-geometry engine's settings and
// counters, and the settings "pgxp" applies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "gpu/enhancements.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"

namespace pgxp_settings_commands_test {

namespace {

class PgxpSettingsCommands : public ::testing::Test {
protected:
    void SetUp() override { off(); }
    void TearDown() override { off(); }
    static void off() {
        gpu_texture_correction_set(0);
        gte_geometry_correction_set(0);
        pgxptest::reset();
    }
};

// The member names of a reply, in order, nested ones included.
std::vector<std::string> keys(const std::string& reply) {
    std::vector<std::string> out;
    static const std::regex key("\"([a-z_0-9]+)\":");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), key); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// The number of the member reached by opening each of `path`'s objects in turn ("pgxp", "word", "hit").
long long member(const std::string& reply, const std::vector<std::string>& path) {
    size_t at = 0;
    for (const std::string& name : path) {
        at = reply.find("\"" + name + "\":", at);
        if (at == std::string::npos) return -1;
        at += name.size() + 3;
    }
    return std::strtoll(reply.c_str() + at, nullptr, 10);
}

std::string geom() { return run_debug_request(R"({"cmd":"geom_correction","id":3})"); }

const std::vector<std::string> kPgxpCounters = {
    "lookups",     "dataflow_hit", "fallback_hit",        "native",      "value_mismatch", "trunc_reject",
    "tolerance_reject", "depth_only", "w_valid",          "produced",    "swc2_stores",    "ppp_produced",
    "ppp_window_fallback", "tri_precise", "tri_mixed",    "tri_native",  "rect_bypass",    "rect_partial",
    "nclip_precise", "nclip_disagree", "nclip_corrected"};
const std::vector<std::string> kWordCounters = {"lookups", "hit", "untracked", "mismatch", "partial", "no_z"};

TEST_F(PgxpSettingsCommands, GeomCorrectionListsItsMembersInOrder) {
    std::vector<std::string> want = {"id", "ok", "geometry_correction", "texture_correction", "geometry_vertex_hits",
                                     "perspective_triangles", "texcorr", "attempts", "armed", "no_correction",
                                     "no_source", "no_depth", "lookups", "miss_unrecorded", "miss_ambiguous", "pgxp",
                                     "enabled", "cpu_mode", "tolerance", "position_fallback", "preserve_projection",
                                     "culling"};
    want.insert(want.end(), kPgxpCounters.begin(), kPgxpCounters.end());
    want.push_back("word");
    want.insert(want.end(), kWordCounters.begin(), kWordCounters.end());
    const std::string reply = geom();
    EXPECT_EQ(keys(reply), want) << reply;
    EXPECT_EQ(reply.rfind("{\"id\":3,\"ok\":true,\"geometry_correction\":0,\"texture_correction\":0,", 0), 0u) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 4), "}}}\n");
}

TEST_F(PgxpSettingsCommands, GeomCorrectionReadsTheCorrectionTable) {
    gte_geometry_correction_set(1);  // zeroes the table's counters
    gte_geometry_correction_record(10, 20, 0x000A8000, 0x00140000);
    gte_geometry_correction_record(30, 40, 0x001E0000, 0x00280000);
    gte_geometry_correction_record(30, 40, 0x001E4000, 0x00280000);  // a second position: ambiguous
    for (uint32_t sxy : {20u << 16 | 10u, 20u << 16 | 10u, 40u << 16 | 30u, 6u << 16 | 5u, 7u << 16 | 5u, 8u << 16 | 5u})
        gte_geometry_correction_lookup(int32_t(sxy), nullptr, nullptr);
    const std::string reply = geom();
    EXPECT_EQ(member(reply, {"geometry_correction"}), 1);
    EXPECT_EQ(member(reply, {"geometry_vertex_hits"}), 2);
    EXPECT_EQ(member(reply, {"miss_ambiguous"}), 1);
    EXPECT_EQ(member(reply, {"miss_unrecorded"}), 3);
    EXPECT_EQ(member(reply, {"lookups"}), 6);
    EXPECT_EQ(member(reply, {"pgxp", "enabled"}), 1) << "geometry correction arms the engine";
}

TEST_F(PgxpSettingsCommands, GeomCorrectionReadsTheTextureCounters) {
    const GpuTextureCounter order[5] = {GPU_TEX_CALLS, GPU_TEX_WEIGHTED, GPU_TEX_SKIP_OFF, GPU_TEX_SKIP_NO_PACKET,
                                        GPU_TEX_SKIP_NO_PRECISE};
    const char* const names[5] = {"attempts", "armed", "no_correction", "no_source", "no_depth"};
    const std::string before = geom();
    for (int i = 0; i < 5; ++i)
        for (int n = 0; n <= i; ++n) gpu_texture_correction_count(order[i]);
    gpu_texture_correction_set(1);
    const std::string after = geom();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(member(after, {"texcorr", names[i]}) - member(before, {"texcorr", names[i]}), i + 1) << names[i];
    EXPECT_EQ(member(after, {"texture_correction"}), 1);
    EXPECT_EQ(member(after, {"perspective_triangles"}), (long long)gpu_texture_correction_hits());
}

TEST_F(PgxpSettingsCommands, GeomCorrectionReadsTheEngine) {
    pgxp_set_enabled(1);
    pgxp_set_cpu_mode(1);
    pgxp_set_tolerance(0.25f);
    pgxp_set_position_fallback(0);
    pgxp_set_preserve_projection(1);
    pgxp_set_culling(1);
    EXPECT_NE(geom().find("\"pgxp\":{\"enabled\":1,\"cpu_mode\":1,\"tolerance\":0.250,\"position_fallback\":0,"
                          "\"preserve_projection\":1,\"culling\":1,\"lookups\":"),
              std::string::npos);
    pgxp_set_tolerance(-1.0f);
    EXPECT_NE(geom().find("\"tolerance\":-1.000,"), std::string::npos);

    // Each driven counter moves by a different amount, so a member reading the wrong counter shows.
    pgxp_set_preserve_projection(0);
    const std::string before = geom();
    for (int n = 0; n < 1; ++n) pgxp_note_rect_bypass(1);
    for (int n = 0; n < 2; ++n) pgxp_note_rect_bypass(0);
    for (int n = 0; n < 3; ++n) pgxp_note_nclip(1, 0);
    for (int n = 0; n < 4; ++n) pgxp_note_nclip(0, 1);
    for (int n = 0; n < 5; ++n) pgxp_note_triangle(3);
    for (int n = 0; n < 6; ++n) pgxp_note_triangle(1);
    for (int n = 0; n < 7; ++n) pgxp_note_triangle(0);
    pgxptest::store_precise(0x80020000u, pgxptest::word(3, 4), pgxptest::fx(3.5), pgxptest::fx(4.25), 100);
    pgxptest::store_precise(0x80020004u, pgxptest::word(5, 6), pgxptest::fx(5.5), pgxptest::fx(6.25), 0);
    uint64_t stats[27] = {};
    pgxp_get_stats(stats);
    const uint64_t swc2 = stats[10];
    for (int n = 0; n < 1; ++n) pgxp_load_precise_word(0x01000000u, 0, nullptr, nullptr, nullptr);  // untracked
    for (int n = 0; n < 2; ++n) pgxp_load_precise_word(0x80020000u, 0x12345678u, nullptr, nullptr, nullptr);
    for (int n = 0; n < 3; ++n) pgxp_load_precise_word(0x80020004u, pgxptest::word(5, 6), nullptr, nullptr, nullptr);
    for (int n = 0; n < 4; ++n) pgxp_load_precise_word(0x80020000u, pgxptest::word(3, 4), nullptr, nullptr, nullptr);
    const std::string after = geom();
    pgxp_get_stats(stats);
    for (size_t i = 0; i < kPgxpCounters.size(); ++i)
        EXPECT_EQ(member(after, {"pgxp", kPgxpCounters[i]}), (long long)stats[i]) << kPgxpCounters[i];
    for (size_t i = 0; i < kWordCounters.size(); ++i)
        EXPECT_EQ(member(after, {"pgxp", "word", kWordCounters[i]}), (long long)stats[21 + i]) << kWordCounters[i];
    const struct {
        std::vector<std::string> path;
        long long delta;
    } moved[] = {
        {{"pgxp", "rect_bypass"}, 1},      {{"pgxp", "rect_partial"}, 2},  {{"pgxp", "nclip_disagree"}, 3},
        {{"pgxp", "nclip_corrected"}, 4},  {{"pgxp", "tri_precise"}, 5},   {{"pgxp", "tri_mixed"}, 6},
        {{"pgxp", "tri_native"}, 7},       {{"pgxp", "word", "lookups"}, 10}, {{"pgxp", "word", "hit"}, 4},
        {{"pgxp", "word", "untracked"}, 1}, {{"pgxp", "word", "mismatch"}, 2}, {{"pgxp", "word", "partial"}, 0},
        {{"pgxp", "word", "no_z"}, 3},
    };
    for (const auto& m : moved)
        EXPECT_EQ(member(after, m.path) - member(before, m.path), m.delta) << m.path.back();
    EXPECT_EQ(member(after, {"pgxp", "swc2_stores"}), (long long)swc2);
}

std::string pgxp(const std::string& members) {
    return run_debug_request("{\"cmd\":\"pgxp\",\"id\":4" + members + "}");
}

struct Settings {
    int geometry, texture, cpu_mode, position_fallback, preserve_projection, culling;
    float tolerance;
};

Settings now() {
    return {gte_geometry_correction_enabled(), gpu_texture_correction_enabled(), pgxp_cpu_mode(),
            pgxp_position_fallback(), pgxp_preserve_projection(), pgxp_culling(), pgxp_tolerance()};
}

void expect_settings(const Settings& want, const std::string& request) {
    const Settings got = now();
    EXPECT_EQ(got.geometry, want.geometry) << request;
    EXPECT_EQ(got.texture, want.texture) << request;
    EXPECT_EQ(got.cpu_mode, want.cpu_mode) << request;
    EXPECT_EQ(got.position_fallback, want.position_fallback) << request;
    EXPECT_EQ(got.preserve_projection, want.preserve_projection) << request;
    EXPECT_EQ(got.culling, want.culling) << request;
    EXPECT_FLOAT_EQ(got.tolerance, want.tolerance) << request;
}

// Each request runs on the settings the previous one left.
TEST_F(PgxpSettingsCommands, PgxpAppliesTheGivenSettings) {
    const struct {
        std::string members;
        Settings after;
    } steps[] = {
        {"", {0, 0, 0, 1, 0, 0, 0.5f}},
        {",\"geometry\":1", {1, 0, 0, 1, 0, 0, 0.5f}},
        {",\"texture\":-1,\"geometry\":-3", {1, 0, 0, 1, 0, 0, 0.5f}},
        {",\"texture\":7", {1, 1, 0, 1, 0, 0, 0.5f}},
        {",\"geometry\":0", {0, 1, 0, 1, 0, 0, 0.5f}},
        {",\"cpu_mode\":1,\"position_fallback\":0,\"preserve_projection\":2,\"culling\":1",
         {0, 1, 1, 0, 1, 1, 0.5f}},
        {",\"cpu_mode\":\"0\",\"culling\":0", {0, 1, 0, 0, 1, 0, 0.5f}},  // a quoted number is read
        {",\"tolerance\":0.125", {0, 1, 0, 0, 1, 0, 0.125f}},
        {",\"tolerance\":\"0.25\"", {0, 1, 0, 0, 1, 0, 0.25f}},
        {",\"tolerance\" : \" .75\"", {0, 1, 0, 0, 1, 0, 0.75f}},
        {",\"tolerance\":\"abc\"", {0, 1, 0, 0, 1, 0, 0.75f}},
        {",\"tolerance\":-2", {0, 1, 0, 0, 1, 0, -2.0f}},
        {",\"texture\":0,\"position_fallback\":1,\"preserve_projection\":0", {0, 0, 0, 1, 0, 0, -2.0f}},
    };
    for (const auto& s : steps) {
        const std::string reply = pgxp(s.members);
        EXPECT_EQ(reply.rfind("{\"id\":4,\"ok\":true,", 0), 0u) << reply;
        expect_settings(s.after, s.members);
    }
}

TEST_F(PgxpSettingsCommands, PgxpGeometryOrTextureArmsAndReleasesTheEngine) {
    pgxp(",\"geometry\":1");
    EXPECT_EQ(pgxp_enabled(), 1);
    pgxp(",\"geometry\":0");
    EXPECT_EQ(pgxp_enabled(), 0);
    pgxp(",\"texture\":1");
    EXPECT_EQ(pgxp_enabled(), 1);
    pgxp(",\"geometry\":0");
    EXPECT_EQ(pgxp_enabled(), 1) << "texture correction still needs it";
    pgxp(",\"texture\":0");
    EXPECT_EQ(pgxp_enabled(), 0);
}

TEST_F(PgxpSettingsCommands, PgxpRepliesWithTheEngineState) {
    pgxp_set_enabled(1);
    pgxp_suppress_begin();
    pgxp_suppress_begin();
    const std::string reply = pgxp(",\"cpu_mode\":1,\"tolerance\":1.5");
    EXPECT_EQ(reply.rfind("{\"id\":4,\"ok\":true,\"enabled\":1,\"cpu_mode\":1,\"tolerance\":1.500,\"position_fallback\":1,"
                          "\"preserve_projection\":0,\"culling\":0,\"suppress\":2,\"active\":0,\"depth_buffer\":",
                          0),
              0u)
        << reply;
    EXPECT_EQ(keys(reply), (std::vector<std::string>{"id", "ok", "enabled", "cpu_mode", "tolerance",
                                                     "position_fallback", "preserve_projection", "culling",
                                                     "suppress", "active", "depth_buffer", "depth_tris",
                                                     "depth_clears", "seam_tris", "depth_clear_reasons", "config",
                                                     "area", "fill", "threshold", "present"}));
    pgxp_suppress_end();
    pgxp_suppress_end();
    EXPECT_NE(pgxp("").find("\"suppress\":0,\"active\":1,"), std::string::npos);
}

// Setting values that are not numbers leave their settings alone; a request the field scan cannot
// read is refused before any setting changes.
TEST_F(PgxpSettingsCommands, WrongTypedFields) {
    pgxp(",\"cpu_mode\":1,\"tolerance\":0.25");
    const Settings kept = now();
    for (const char* members : {",\"cpu_mode\":\"off\"", ",\"cpu_mode\":true,\"culling\":[1]", ",\"geometry\":null",
                                ",\"tolerance\":{\"v\":1}", ",\"texture\":\"yes\",\"tolerance\":false"}) {
        EXPECT_EQ(pgxp(members).rfind("{\"id\":4,\"ok\":true,", 0), 0u) << members;
        expect_settings(kept, members);
    }
    EXPECT_EQ(run_debug_request(R"({"cmd":"pgxp","id":4,"culling":1,"geometry":"1})"),
              "{\"id\":4,\"ok\":false,\"error\":\"invalid JSON\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"geom_correction","id":4,"x":[1})"),
              "{\"id\":4,\"ok\":false,\"error\":\"invalid JSON\"}\n");
    expect_settings(kept, "after the refused requests");
}

}  // namespace

}  // namespace pgxp_settings_commands_test
