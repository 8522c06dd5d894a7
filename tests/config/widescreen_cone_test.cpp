// game.toml [widescreen.cull.aspect_cone]: settings, draw queues and compare sites.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/config/widescreen_fixture.h"

namespace widescreen_cone_test {

namespace {

using namespace wstest;
using Keys = std::map<std::string, std::string>;  // key -> TOML value text; "" drops the key
using U3 = std::array<std::uint32_t, 3>;

constexpr std::uint32_t SLTI = 10, SLTIU = 11, SLT = 0x2A, SLTU = 0x2B;

Keys valid_settings() {
    return {
        {"forward_addr", "\"0x800B0010\""},
        {"object_type_offset", "36"},
        {"object_reg", "16"},
        {"x_reg", "8"},
        {"z_reg", "9"},
        {"y_reg", "10"},
        {"queue_count_addrs", "[\"800C0000\", \"800C0002\", \"800C0004\"]"},
        {"queue_capacities", "[64, 32, 16]"},
        {"queue_type_masks", "[\"1\", \"6\", \"0x18\"]"},
    };
}

Keys valid_site(std::uint32_t address = 0x80040000) {
    return {{"address", hex(address)}, {"expected", hex(i_type(SLTI, 2, 3, 0x200))}};
}

std::string body(const Keys& keys) {
    std::string s;
    for (const auto& [key, value] : keys) {
        if (!value.empty()) s += key + " = " + value + "\n";
    }
    return s;
}

std::string cone(const Keys& settings, const std::vector<Keys>& sites = {valid_site()}) {
    std::string s = "[widescreen.cull.aspect_cone]\n" + body(settings);
    for (const Keys& site : sites) s += "[[widescreen.cull.aspect_cone.sites]]\n" + body(site);
    return s;
}

Keys with(Keys keys, const std::string& key, const std::string& value) {
    keys[key] = value;
    return keys;
}

std::string cone_error(const std::string& text) { return at_path("[widescreen.cull.aspect_cone] " + text); }
std::string site_error(const std::string& text) { return at_path("[[widescreen.cull.aspect_cone.sites]] " + text); }

TEST(WidescreenAspectCone, ValidConfiguration) {
    Keys second = valid_site(0x80040010);
    second["expected"] = hex(r_type(4, 5, 2, SLT));
    second["cosine_threshold"] = "900";
    second["x_reg"] = "20";
    second["queue_guard"] = "false";
    const Read r = read_widescreen(cone(valid_settings(), {valid_site(), second}));
    ASSERT_EQ(r.error, "");
    const PSXZorvV4::WidescreenAspectConeSettings& s = r.config.aspect_cone;
    EXPECT_EQ(s.forward_addr, 0x800B0010u);
    EXPECT_EQ(s.forward_offsets, (U3{0, 2, 4}));
    EXPECT_EQ(s.object_type_offset, 36);
    EXPECT_EQ(s.object_reg, 16);
    EXPECT_EQ(s.x_reg, 8);
    EXPECT_EQ(s.z_reg, 9);
    EXPECT_EQ(s.y_reg, 10);
    EXPECT_EQ(s.hysteresis_pixels, 0);
    EXPECT_EQ(s.queue_reserve, 0);
    EXPECT_EQ(s.queue_count_addrs, (U3{0x800C0000, 0x800C0002, 0x800C0004}));
    EXPECT_EQ(s.queue_capacities, (U3{64, 32, 16}));
    EXPECT_EQ(s.queue_type_masks, (U3{1, 6, 0x18}));

    ASSERT_EQ(r.config.aspect_cone_sites.size(), 2u);
    const PSXZorvV4::WidescreenAspectConeSite& a = r.config.aspect_cone_sites[0];
    EXPECT_EQ(a.address, 0x80040000u);
    EXPECT_EQ(a.cosine_threshold, 0x200);  // the SLTI's immediate
    EXPECT_EQ(a.object_reg, 16);           // the group's registers
    EXPECT_EQ(a.x_reg, 8);
    EXPECT_EQ(a.z_reg, 9);
    EXPECT_EQ(a.y_reg, 10);
    EXPECT_TRUE(a.queue_guard);
    const PSXZorvV4::WidescreenAspectConeSite& b = r.config.aspect_cone_sites[1];
    EXPECT_EQ(b.cosine_threshold, 900);
    EXPECT_EQ(b.x_reg, 20);
    EXPECT_EQ(b.object_reg, 16);
    EXPECT_FALSE(b.queue_guard);
}

TEST(WidescreenAspectCone, SettingsAccepted) {
    struct Case {
        Keys settings;
        void (*check)(const PSXZorvV4::WidescreenConfig&);
    };
    const Case cases[] = {
        // Kept in the order written.
        {with(valid_settings(), "forward_offsets", "[4, 2, 0]"),
         [](const auto& c) { EXPECT_EQ(c.aspect_cone.forward_offsets, (U3{4, 2, 0})); }},
        {with(with(valid_settings(), "queue_reserve", "0"), "queue_capacities", "[1, 1, 1]"),
         [](const auto& c) { EXPECT_EQ(c.aspect_cone.queue_capacities, (U3{1, 1, 1})); }},
        {with(with(valid_settings(), "queue_reserve", "15"), "hysteresis_pixels", "256"),
         [](const auto& c) {
             EXPECT_EQ(c.aspect_cone.queue_reserve, 15);
             EXPECT_EQ(c.aspect_cone.hysteresis_pixels, 256);
         }},
        // An optional integer of another type counts as absent.
        {with(with(valid_settings(), "queue_reserve", "\"999\""), "hysteresis_pixels", "true"),
         [](const auto& c) {
             EXPECT_EQ(c.aspect_cone.queue_reserve, 0);
             EXPECT_EQ(c.aspect_cone.hysteresis_pixels, 0);
         }},
        {with(valid_settings(), "queue_type_masks", "[\"1\", \"2\", \"4\"]"),
         [](const auto& c) { EXPECT_EQ(c.aspect_cone.queue_type_masks, (U3{1, 2, 4})); }},
        {with(with(valid_settings(), "object_type_offset", "65535"), "y_reg", "31"),
         [](const auto& c) { EXPECT_EQ(c.aspect_cone.object_type_offset, 65535); }},
        {with(valid_settings(), "queue_capacities", "[32767, 1, 2]"),
         [](const auto& c) { EXPECT_EQ(c.aspect_cone.queue_capacities[0], 32767u); }},
    };
    for (const Case& c : cases) {
        const Read r = read_widescreen(cone(c.settings));
        ASSERT_EQ(r.error, "") << body(c.settings);
        c.check(r.config);
    }
}

TEST(WidescreenAspectCone, SettingsRefused) {
    struct Case {
        Keys settings;
        std::string error;
    };
    const std::string three = " must contain exactly three values";
    const Case cases[] = {
        {with(valid_settings(), "queue_capacities", ""), at_path("widescreen.cull.aspect_cone.queue_capacities is required")},
        {with(valid_settings(), "forward_addr", ""), at_path("widescreen.cull.aspect_cone.forward_addr is required")},
        {with(valid_settings(), "y_reg", ""), at_path("widescreen.cull.aspect_cone.y_reg is required")},
        {with(valid_settings(), "object_type_offset", "65536"), cone_error("object_type_offset must be in [0, 65535]")},
        {with(valid_settings(), "object_type_offset", "-1"), cone_error("object_type_offset must be in [0, 65535]")},
        {with(valid_settings(), "z_reg", "32"), cone_error("register indices must be in [0, 31]")},
        {with(valid_settings(), "object_reg", "-1"), cone_error("register indices must be in [0, 31]")},
        {with(valid_settings(), "hysteresis_pixels", "257"), cone_error("hysteresis_pixels and queue_reserve must be in [0, 256]")},
        {with(valid_settings(), "queue_reserve", "-1"), cone_error("hysteresis_pixels and queue_reserve must be in [0, 256]")},
        {with(valid_settings(), "forward_addr", "\"800B0011\""), cone_error("forward_addr must be halfword-aligned")},
        // Step order: the type offset before the forward address.
        {with(with(valid_settings(), "forward_addr", "\"1\""), "object_type_offset", "70000"),
         cone_error("object_type_offset must be in [0, 65535]")},
        {with(valid_settings(), "forward_offsets", "[0, 2, 2]"),
         cone_error("forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)")},
        {with(valid_settings(), "forward_offsets", "[0, 2, 6]"),
         cone_error("forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)")},
        // 2^32 must not pass for 0.
        {with(valid_settings(), "forward_offsets", "[4294967296, 2, 4]"),
         cone_error("forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)")},
        {with(valid_settings(), "forward_offsets", "[0, 2]"), cone_error("forward_offsets" + three)},
        {with(valid_settings(), "forward_offsets", "[0, 2, 4, 6]"), cone_error("forward_offsets" + three)},
        {with(valid_settings(), "forward_offsets", "[0, \"2\", 4]"), cone_error("forward_offsets" + three)},
        {with(valid_settings(), "forward_offsets", "[-2, 2, 4]"), cone_error("forward_offsets values must be non-negative")},
        {with(valid_settings(), "queue_count_addrs", "\"800C0000\""), cone_error("queue_count_addrs" + three)},
        {with(valid_settings(), "queue_type_masks", "[1, 2, 4]"), cone_error("queue_type_masks" + three)},
        {with(valid_settings(), "queue_capacities", "[64, 32]"), cone_error("queue_capacities" + three)},
        {with(valid_settings(), "queue_capacities", "[64, -1, 16]"), cone_error("queue_capacities values must be non-negative")},
        {with(valid_settings(), "queue_capacities", "[0, 0, 0]"), cone_error("queue_capacities values must be in [1, 32767]")},
        {with(valid_settings(), "queue_capacities", "[64, 32768, 16]"),
         cone_error("queue_capacities values must be in [1, 32767]")},
        {with(valid_settings(), "queue_count_addrs", "[\"800C0000\", \"800C0003\", \"800C0004\"]"),
         cone_error("queue_count_addrs values must be halfword-aligned")},
        {with(valid_settings(), "queue_reserve", "16"), cone_error("queue_reserve must be smaller than every queue capacity")},
        {with(valid_settings(), "queue_type_masks", "[\"1\", \"3\", \"4\"]"), cone_error("queue_type_masks must not overlap")},
        {with(valid_settings(), "queue_type_masks", "[\"1\", \"2\", \"3\"]"), cone_error("queue_type_masks must not overlap")},
        // Queue by queue: queue 1's masks are checked before queue 2's capacity.
        {with(with(valid_settings(), "queue_type_masks", "[\"1\", \"3\", \"4\"]"), "queue_capacities", "[5, 5, 0]"),
         cone_error("queue_type_masks must not overlap")},
        {with(with(valid_settings(), "queue_type_masks", "[\"1\", \"2\", \"3\"]"), "queue_capacities", "[5, 5, 0]"),
         cone_error("queue_capacities values must be in [1, 32767]")},
    };
    for (const Case& c : cases) EXPECT_EQ(read_widescreen(cone(c.settings)).error, c.error) << body(c.settings);
}

TEST(WidescreenAspectCone, SiteChecks) {
    struct Case {
        const char* what;
        std::vector<Keys> sites;
        std::string error;  // empty: accepted
    };
    const std::string threshold = site_error("cosine_threshold must be in [1, 1023] (and is required for SLT)");
    const Case cases[] = {
        {"no sites", {}, cone_error("requires at least one [[...sites]] entry")},
        {"SLTI with immediate 0xFFF0", {with(valid_site(), "expected", hex(i_type(SLTI, 2, 3, 0xFFF0)))}, threshold},
        {"the same with a threshold", {with(with(valid_site(), "expected", hex(i_type(SLTI, 2, 3, 0xFFF0))), "cosine_threshold", "1023")}, ""},
        {"SLTI with immediate 0", {with(valid_site(), "expected", hex(i_type(SLTI, 2, 3, 0)))}, threshold},
        {"SLT without threshold", {with(valid_site(), "expected", hex(r_type(4, 5, 2, SLT)))}, threshold},
        {"SLT with threshold 1", {with(with(valid_site(), "expected", hex(r_type(4, 5, 2, SLT))), "cosine_threshold", "1")}, ""},
        {"threshold of another type", {with(with(valid_site(), "expected", hex(r_type(4, 5, 2, SLT))), "cosine_threshold", "\"5\"")},
         threshold},
        {"threshold 1024", {with(valid_site(), "cosine_threshold", "1024")}, threshold},
        {"SLTIU", {with(valid_site(), "expected", hex(i_type(SLTIU, 2, 3, 5)))}, site_error("expected must be signed SLTI or SLT")},
        {"SLTU", {with(valid_site(), "expected", hex(r_type(4, 5, 2, SLTU)))}, site_error("expected must be signed SLTI or SLT")},
        {"SLT with a shamt", {with(with(valid_site(), "expected", hex(r_type(4, 5, 2, SLT, 3))), "cosine_threshold", "5")},
         site_error("expected must be signed SLTI or SLT")},
        {"x_reg 32", {with(valid_site(), "x_reg", "32")}, site_error("x_reg must be in [0, 31]")},
        {"y_reg -1", {with(valid_site(), "y_reg", "-1")}, site_error("y_reg must be in [0, 31]")},
        {"register of another type", {with(valid_site(), "z_reg", "\"9\"")},
         at_path("widescreen.cull.aspect_cone.sites.z_reg must be an integer, got a string")},
        {"misaligned", {valid_site(0x80040002)}, at_path("aspect-cone address 0x80040002 is not instruction-aligned")},
        {"KSEG0 and KUSEG of one word", {valid_site(), valid_site(0x00040000)}, at_path("duplicate aspect-cone address 0x00040000")},
        {"missing expected", {with(valid_site(), "expected", "")},
         at_path("widescreen.cull.aspect_cone.sites.expected is required")},
    };
    for (const Case& c : cases) EXPECT_EQ(read_widescreen(cone(valid_settings(), c.sites)).error, c.error) << c.what;
}

TEST(WidescreenAspectCone, SitesMustBeANonEmptyArrayOfTables) {
    const std::string refused = cone_error("requires at least one [[...sites]] entry");
    const std::string settings = "[widescreen.cull.aspect_cone]\n" + body(valid_settings());
    EXPECT_EQ(read_widescreen(settings).error, refused);
    EXPECT_EQ(read_widescreen(settings + "sites = []\n").error, refused);
    EXPECT_EQ(read_widescreen(settings + "sites = \"x\"\n").error, refused);
    EXPECT_EQ(read_widescreen(settings + "sites = [1]\n").error, refused);
}

TEST(WidescreenAspectCone, QueueGuardOfAnotherTypeIsTrue) {
    const Read r = read_widescreen(cone(valid_settings(), {with(valid_site(), "queue_guard", "\"no\"")}));
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.config.aspect_cone_sites[0].queue_guard);
}

TEST(WidescreenAspectCone, HexTriplesNameTheirKey) {
    const std::string error =
        read_widescreen(cone(with(valid_settings(), "queue_type_masks", "[\"1\", \"2\", \"zz\"]"))).error;
    EXPECT_EQ(error.rfind("config field 'widescreen.cull.aspect_cone.queue_type_masks': expected hex string, got 'zz' (", 0), 0u)
        << error;
    const std::string site = read_widescreen(cone(valid_settings(), {with(valid_site(), "address", "\"g\"")})).error;
    EXPECT_EQ(site.rfind("config field 'widescreen.cull.aspect_cone.sites.address'", 0), 0u) << site;
}

}  // namespace

}  // namespace widescreen_cone_test
