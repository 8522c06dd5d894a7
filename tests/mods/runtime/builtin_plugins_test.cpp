// The built-in enhancement plugins, the host enhancement request record and its parsers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mods/runtime/builtin_plugins.h"
#include "mods/runtime/host_enhancements.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_services.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "mods/package_store/selection/feature_options.h"
#include "tests/mods/package_store/store_fixture.h"
#include "tests/mods/runtime/mod_run_fixture.h"
#include "support/scratch_dir.h"

namespace builtin_plugins_test {

using namespace PSXZorvV4;
using modtest::package_manifest;

namespace {

TEST(HostEnhParsers, Table) {
    using Parser = int (*)(const char*);
    const struct {
        Parser parse;
        const char* text;
        int expected;
    } cases[] = {
        {psx_host_enh_parse_screen_kind, "trinitron", 3},
        {psx_host_enh_parse_screen_kind, "CRT", -1},
        {psx_host_enh_parse_screen_kind, nullptr, -1},
        {psx_host_enh_parse_tristate, "on", 1},
        {psx_host_enh_parse_tristate, "", -1},
        {psx_host_enh_parse_strength, "100", 100},
        {psx_host_enh_parse_strength, "101", 50},
        {psx_host_enh_parse_strength, "7x", 50},
        {psx_host_enh_parse_smoothing, "sharp", 0},
        {psx_host_enh_parse_dithering, "fine", 2},
        {psx_host_enh_parse_texture_filter, "xbr", 3},
        {psx_host_enh_parse_texture_filter, "sharp", -1},
        {psx_host_enh_parse_fmv_filter, "bicubic", 3},
        {psx_host_enh_parse_rewind_depth, "150", 150},
        {psx_host_enh_parse_rewind_depth, "75", 50},
        {psx_host_enh_parse_rewind_interval, "12", 12},
        {psx_host_enh_parse_rewind_interval, "15", 15},
        {psx_host_enh_parse_rewind_interval, "5", 15},
        {psx_host_enh_parse_internal_resolution, "default", 0},
        {psx_host_enh_parse_internal_resolution, "4k", 2160},
        {psx_host_enh_parse_internal_resolution, "4K", -104},
        {psx_host_enh_parse_internal_resolution, "display", -1},
        {psx_host_enh_parse_internal_resolution, nullptr, -104},
        {psx_host_enh_parse_resolution_min, "4K", 2160},
        {psx_host_enh_parse_resolution_min, "AUTO", 0},
        {psx_host_enh_parse_resolution_min, "8640", 8640},
        {psx_host_enh_parse_resolution_min, "8641", 0},
        {psx_host_enh_parse_resolution_min, "1", 0},
        {psx_host_enh_parse_resolution_min, "12x", -112},
        {psx_host_enh_parse_supersample, "1.25", 1250},
        {psx_host_enh_parse_supersample, "4", 4000},
        {psx_host_enh_parse_supersample, "1.0005", 1001},
        {psx_host_enh_parse_supersample, "4.5", 0},
        {psx_host_enh_parse_supersample, "1.0a", 0},
        {psx_host_enh_parse_supersample, "default", 0},
        {psx_host_enh_parse_post_aa, "fxaa_hq", 2},
        {psx_host_enh_parse_post_aa, "msaa", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.text), c.expected) << (c.text ? c.text : "null");
}

TEST(HostEnhRequests, RecordFieldsAndReset) {
    psx_host_enh_reset();
    psx_host_enh_request_image(1, 3, 2);
    psx_host_enh_request_image_dithering(3);
    const std::string long_path(5000, 'p');
    psx_host_enh_request_post(2, 1, 80, 1, long_path.c_str());
    PsxHostEnhRequests r;
    std::memset(&r, 0x55, sizeof r);
    psx_host_enh_requests(&r);
    EXPECT_EQ(r.image_requested, 1);
    EXPECT_EQ(r.texture_filter, 3);
    EXPECT_EQ(r.dithering, -1) << "3 is not a dithering value";
    EXPECT_EQ(r.crt_requested, 0);
    EXPECT_EQ(std::strlen(r.shader_path), 4095u);
    psx_host_enh_request_post(0, 0, 25, 0, nullptr);
    psx_host_enh_requests(&r);
    EXPECT_STREQ(r.shader_path, "");
    psx_host_enh_reset();
    psx_host_enh_requests(&r);
    EXPECT_EQ(r.image_requested, 0);
    EXPECT_EQ(r.post_requested, 0);
    psx_host_enh_requests(nullptr);
}

TEST(HostEnhRequests, InternalResolutionRange) {
    const struct {
        uint32_t lines;
        int ok;
    } cases[] = {{0, 1}, {119, 0}, {120, 1}, {8192, 1}, {8193, 0}};
    for (const auto& c : cases) {
        psx_mod_internal_resolution_reset();
        EXPECT_EQ(psx_mod_set_internal_resolution(c.lines), c.ok) << c.lines;
        EXPECT_EQ(psx_mod_internal_resolution_request(), c.ok ? c.lines : 0u) << c.lines;
    }
    psx_mod_internal_resolution_reset();
}

TEST(HostEnhRequests, DebugServerDecision) {
    const struct {
        const char* env;
        int plugin;
        int expected;
    } cases[] = {{nullptr, 1, 1}, {nullptr, 0, 0}, {"1", 0, 1}, {"0", 1, 0}, {"yes", 1, 1}, {"yes", 0, 0}};
    testsupport::ScopedEnv env("PSX_DEBUG_SERVER", nullptr);
    for (const auto& c : cases) {
        env.set(c.env);
        debug_server_request(c.plugin);
        EXPECT_EQ(debug_server_requested(), c.expected) << (c.env ? c.env : "unset") << " " << c.plugin;
    }
    debug_server_request(0);
}

int g_live_applied = 0;
int count_live() { return ++g_live_applied; }

std::string option(const std::string& feature, const std::string& id, const std::string& fallback) {
    return "[[option]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"" + id +
           "\"\ntype = \"choice\"\ndefault = \"" + fallback + "\"\nchoices = [{ value = \"" + fallback +
           "\", label = \"a\" }, { value = \"other\", label = \"b\" }, { value = \"on\", label = \"c\" }, "
           "{ value = \"off\", label = \"d\" }, { value = \"fxaa\", label = \"e\" }]\n";
}

std::string feature(const std::string& id) { return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + "\"\n"; }

// The built-in packages' plugins activated from a hand-made plan over a scratch store.
struct BuiltinPlugins : ::testing::Test, modtest::FixtureStore {
    void SetUp() override {
        mod_clear_plugins_for_tests();
        register_builtin_plugins();  // as the program starts: the built-ins only
        put("psx.enhancement.crt-filter", "1.0.0",
            package_manifest("psx.enhancement.crt-filter", "1.0.0", "",
                             feature("crt-filter") + option("crt-filter", "screen_model", "composite") +
                                 option("crt-filter", "scanlines", "on") +
                                 "[[option]]\nfeature = \"crt-filter\"\nid = \"scanline_strength\"\nlabel = \"S\"\n"
                                 "type = \"integer\"\nmin = 1\nmax = 100\ndefault = 70\n"));
        put("psx.feature.rewind", "1.0.0",
            package_manifest("psx.feature.rewind", "1.0.0", "",
                             feature("rewind") + option("rewind", "buffer", "200") + option("rewind", "interval", "8")));
        put("psx.enhancement.post-processing", "1.0.0",
            package_manifest("psx.enhancement.post-processing", "1.0.0", "",
                             feature("post-processing") + option("post-processing", "antialiasing", "fxaa") +
                                 option("post-processing", "bloom", "on") +
                                 option("post-processing", "bloom_strength", "300") +
                                 option("post-processing", "shader", "on")));
        put("psx.enhancement.internal-resolution", "1.0.0",
            package_manifest("psx.enhancement.internal-resolution", "1.0.0", "",
                             feature("internal-resolution") + option("internal-resolution", "resolution", "1080p") +
                                 option("internal-resolution", "supersample", "2.5") +
                                 option("internal-resolution", "dynamic_resolution", "off")));
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(root, "SLUS-00001", 0x80010000u, "", &error)) << error;
        psx_host_enh_reset();
        g_live_applied = 0;
        psx_host_enh_set_live_applier(count_live);
    }
    void TearDown() override {
        modtest::drop_plan_and_plugins();
        psx_host_enh_reset();
        psx_host_enh_set_live_applier(nullptr);
        psx_mod_set_bezel_artwork("");
        debug_server_request(0);
    }
    void use_plan(const std::vector<std::pair<std::string, std::string>>& plugins) {
        ModResolution plan;
        plan.ok = true;
        for (const auto& [id, package] : plugins) {
            const std::string feature = package.substr(package.rfind('.') + 1);
            plan.plugins.push_back({id, package, feature, false, false, false, false});
        }
        ModResolution::Resource shader;
        shader.package = "psx.enhancement.post-processing";
        shader.feature = "post-processing";
        shader.id = "shader";
        shader.path = "/shaders/glow.glsl";
        plan.resources.push_back(shader);
        runtime_mods().plan = plan;
    }
    PsxHostEnhRequests requests() {
        PsxHostEnhRequests r{};
        psx_host_enh_requests(&r);
        return r;
    }
};

TEST_F(BuiltinPlugins, ActivationFillsTheRequestsFromOptions) {
    use_plan({{"psx.crt-filter", "psx.enhancement.crt-filter"},
              {"psx.rewind", "psx.feature.rewind"},
              {"psx.post-processing", "psx.enhancement.post-processing"},
              {"psx.internal-resolution", "psx.enhancement.internal-resolution"},
              {"psx.enhanced-audio", "psx.enhancement.enhanced-audio"},
              {"psx.debug-server", "psx.tools.debug-server"}});
    mod_runtime_activate_plugins();
    ASSERT_EQ(mod_runtime_activation_error(), nullptr);
    const PsxHostEnhRequests r = requests();
    EXPECT_EQ(r.crt_requested, 1);
    EXPECT_EQ(r.screen_kind, 2);
    EXPECT_EQ(r.scanlines, 1);
    EXPECT_EQ(r.scanline_strength, 70);
    EXPECT_EQ(r.rewind_requested, 1);
    EXPECT_EQ(r.rewind_depth, 200);
    EXPECT_EQ(r.rewind_interval, 8);
    EXPECT_EQ(r.post_requested, 1);
    EXPECT_EQ(r.post_aa, 1);
    EXPECT_EQ(r.bloom, 1);
    EXPECT_EQ(r.bloom_strength, 25) << "300 is out of range";
    EXPECT_EQ(r.shader, 1);
    EXPECT_STREQ(r.shader_path, "/shaders/glow.glsl");
    EXPECT_EQ(r.resolution_requested, 1);
    EXPECT_EQ(r.resolution, 1080);
    EXPECT_EQ(r.supersample_milli, 2500);
    EXPECT_EQ(r.dynamic_resolution, 1);
    EXPECT_EQ(r.audio_requested, 1);
    EXPECT_EQ(r.image_requested, 0) << "not in the plan";
    testsupport::ScopedEnv env("PSX_DEBUG_SERVER", nullptr);
    EXPECT_EQ(debug_server_requested(), 1);
    EXPECT_EQ(g_live_applied, 0) << "activation does not apply live";
}

TEST_F(BuiltinPlugins, LiveChangeReissuesTheWholeRequestAndApplies) {
    use_plan({{"psx.crt-filter", "psx.enhancement.crt-filter"}, {"psx.rewind", "psx.feature.rewind"}});
    mod_runtime_activate_plugins();
    EXPECT_EQ(psx_mod_set_option_live("psx.enhancement.crt-filter", "crt-filter", "scanlines", "off"), 1);
    EXPECT_EQ(requests().scanlines, 0);
    EXPECT_EQ(requests().screen_kind, 2);
    EXPECT_EQ(g_live_applied, 1);
    EXPECT_EQ(psx_mod_set_option_live("psx.feature.rewind", "rewind", "buffer", "50"), 0)
        << "rewind changes only at the next session";
    psx_host_enh_set_live_applier(nullptr);
    EXPECT_EQ(psx_mod_set_option_live("psx.enhancement.crt-filter", "crt-filter", "scanlines", "on"), 0)
        << "no applier installed: refused and undone";
    EXPECT_EQ(live_option_values().at(live_option_key("psx.enhancement.crt-filter", "crt-filter", "scanlines")), "off");
}

TEST_F(BuiltinPlugins, BezelWithoutArtworkSaysSo) {
    use_plan({{"psx.bezel", "psx.enhancement.bezel"}});
    testing::internal::CaptureStdout();
    mod_runtime_activate_plugins();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psxzorv: bezel artwork enabled with no image selected\n");
    EXPECT_STREQ(psx_mod_bezel_artwork(), "");
}

TEST_F(BuiltinPlugins, RegisteringTwiceChangesNothing) {
    const std::vector<std::string> before = mod_registered_plugin_ids();
    register_builtin_plugins();
    EXPECT_EQ(mod_registered_plugin_ids(), before);
    EXPECT_TRUE(mod_plugin_registered("psx.crt-filter"));
    EXPECT_NE(mod_option_changed_callback("psx.internal-resolution"), nullptr);
}

}  // namespace

}  // namespace builtin_plugins_test
