// What plugin activation resets and opens around the activation callbacks (HUD callback,
// projection hook, texture session, immediate-selector window), the disc-request provider and the
// front end's mounted-disc resolver.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gpu/opengl/presenting/host_hud_draw.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/widescreen/ws_gte.h"
#include "mods/runtime/disc/disc_request.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "tests/mods/runtime/mod_run_fixture.h"
#include "runtime/trace/fntrace.h"
#include "support/scratch_dir.h"

namespace session_services_test {

using namespace PSXZorvV4;

namespace {

int g_provider_calls = 0;
int g_hud_draws = 0;

int ask_for_disc_two(int* disc) {
    ++g_provider_calls;
    *disc = 2;
    return 1;
}
int throwing_provider(int*) { throw std::runtime_error("no disc"); }
void install_provider() { psx_mod_set_disc_request_provider(ask_for_disc_two); }
void install_throwing_provider() { psx_mod_set_disc_request_provider(throwing_provider); }
void hud(int32_t, int32_t, void*) { ++g_hud_draws; }
int project(CPUState*, uint32_t) { return 0; }
void choose_variant_three() { psx_mod_set_immediate_selector(5, 3); }
const char* mounted_path() { return "/discs/two.cue"; }
int mounted_number() { return 2; }

struct SessionServices : ::testing::Test {
    testsupport::ScratchDir scratch{"session_services"};

    void SetUp() override {
        mod_clear_plugins_for_tests();
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(scratch.path() / "mods", "SLUS-00001", 0x80010000u, "", &error)) << error;
        g_provider_calls = 0;
        g_hud_draws = 0;
        fntrace_restore_game_started(0);
        psx_mod_immediate_reset();
    }
    void TearDown() override {
        modtest::drop_plan_and_plugins();
        psx_mod_set_disc_request_provider(nullptr);
        mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
        psx_host_set_hud_draw_cb(nullptr, nullptr);
        g_psx_projection_command = nullptr;
        fntrace_restore_game_started(0);
        psx_mod_immediate_reset();
        psx_mod_immediate_sites_reset();
    }
    void use_plan(const std::vector<std::string>& plugins) {
        ModResolution plan;
        plan.ok = true;
        for (const std::string& id : plugins) plan.plugins.push_back({id, "pkg." + id, "feature", false, false, false, false});
        runtime_mods().plan = plan;
    }
};

TEST_F(SessionServices, ActivationDropsWhatTheLastSessionInstalled) {
    psx_host_set_hud_draw_cb(hud, nullptr);
    psx_host_hud_draw(640, 480);
    ASSERT_EQ(g_hud_draws, 1);
    g_psx_projection_command = project;
    char error[128];
    ASSERT_EQ(gpu_hd_textures_configure((scratch.path() / "pack").c_str(), 1, 0, error, sizeof error), 1) << error;
    ASSERT_EQ(gpu_hd_textures_active(), 1);
    mod_runtime_activate_plugins();  // no plan: the resets still run
    psx_host_hud_draw(640, 480);
    EXPECT_EQ(g_hud_draws, 1) << "HUD callback removed";
    EXPECT_EQ(g_psx_projection_command, nullptr);
    EXPECT_EQ(gpu_hd_textures_active(), 0);
}

TEST(HostHudDraw, SizeAndRemoval) {
    g_hud_draws = 0;
    psx_host_set_hud_draw_cb(hud, nullptr);
    psx_host_hud_draw(0, 480);
    psx_host_hud_draw(640, -1);
    EXPECT_EQ(g_hud_draws, 0) << "no draw for a non-positive size";
    psx_host_hud_draw(1, 1);
    EXPECT_EQ(g_hud_draws, 1);
    psx_host_set_hud_draw_cb(nullptr, nullptr);
    psx_host_hud_draw(1, 1);
    EXPECT_EQ(g_hud_draws, 1);
}

TEST_F(SessionServices, ImmediateSelectorsOnlyDuringActivation) {
    const PSXModImmediateSite site = {0x80010000u, 0x24020001u, 5, 2, {7, 8}};
    ASSERT_EQ(psx_mod_immediate_set_sites(&site, 1), 1);
    EXPECT_EQ(psx_mod_set_immediate_selector(5, 1), 0) << "outside the activation window";
    EXPECT_EQ(psx_mod_immediate_select(5), 0);
    mod_register_activation_plugin("test.variant", choose_variant_three);
    use_plan({"test.variant"});
    psx_mod_immediate_begin_session(0);
    mod_runtime_activate_plugins();
    EXPECT_EQ(psx_mod_immediate_select(5), 3);
    EXPECT_EQ(g_psx_mod_immediate_live, 1u);
    EXPECT_EQ(psx_mod_immediate_session_valid(), 1);
    EXPECT_EQ(psx_mod_set_immediate_selector(5, 0), 0) << "the window closed with activation";
    // An online session refuses the variant and becomes invalid.
    psx_mod_immediate_begin_session(1);
    EXPECT_EQ(g_psx_mod_immediate_live, 0u);
    mod_runtime_activate_plugins();
    EXPECT_EQ(psx_mod_immediate_select(5), 0);
    EXPECT_EQ(psx_mod_immediate_session_valid(), 0);
}

TEST(ImmediateSelectors, RangesInsideTheWindow) {
    psx_mod_immediate_reset();
    psx_mod_immediate_sites_reset();
    psx_mod_immediate_begin_activation();
    EXPECT_EQ(psx_mod_set_immediate_selector(64, 1), 0);
    EXPECT_EQ(psx_mod_set_immediate_selector(3, 16), 0);
    EXPECT_EQ(psx_mod_set_immediate_selector(3, 15), 0) << "stored, but no site is configured";
    EXPECT_EQ(psx_mod_immediate_selector(3), 15);
    EXPECT_EQ(g_psx_mod_immediate_live, 0u) << "not live without a site";
    EXPECT_EQ(psx_mod_immediate_select(200), 0);
    psx_mod_immediate_end_activation();
    psx_mod_immediate_reset();
    EXPECT_EQ(psx_mod_immediate_selector(3), 0);
}

TEST_F(SessionServices, DiscRequestProviderComesFromActivationOnly) {
    int disc = 7;
    EXPECT_EQ(mod_runtime_disc_request(&disc), 0);
    EXPECT_EQ(disc, 0) << "zeroed even without a provider";
    EXPECT_EQ(mod_runtime_disc_request(nullptr), 0);
    psx_mod_set_disc_request_provider(ask_for_disc_two);  // outside activation: ignored
    use_plan({"test.disc"});
    fntrace_restore_game_started(1);
    EXPECT_EQ(mod_runtime_disc_request(&disc), 0);
    EXPECT_EQ(g_provider_calls, 0);

    mod_register_activation_plugin("test.disc", install_provider);
    mod_runtime_activate_plugins();
    fntrace_restore_game_started(0);
    disc = 5;
    EXPECT_EQ(mod_runtime_disc_request(&disc), 0) << "not before the game started";
    EXPECT_EQ(disc, 0);
    EXPECT_EQ(g_provider_calls, 0);
    fntrace_restore_game_started(1);
    EXPECT_EQ(mod_runtime_disc_request(&disc), 1);
    EXPECT_EQ(disc, 2);
    EXPECT_EQ(g_provider_calls, 1);

    runtime_mods().netplay_view = true;
    EXPECT_EQ(mod_runtime_disc_request(&disc), 0);
    runtime_mods().netplay_view = false;
    // Null clears at any time; the next activation forgets it too.
    psx_mod_set_disc_request_provider(nullptr);
    EXPECT_EQ(mod_runtime_disc_request(&disc), 0);
    mod_runtime_activate_plugins();
    EXPECT_EQ(mod_runtime_disc_request(&disc), 1);
    runtime_mods().plan = ModResolution{};
    mod_runtime_activate_plugins();
    use_plan({"test.disc"});
    EXPECT_EQ(mod_runtime_disc_request(&disc), 0) << "an activation without the plugin forgot it";
}

TEST_F(SessionServices, ThrowingProviderIsSwitchedOff) {
    mod_register_activation_plugin("test.throws", install_throwing_provider);
    use_plan({"test.throws"});
    mod_runtime_activate_plugins();
    fntrace_restore_game_started(1);
    int disc = 9;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mod_runtime_disc_request(&disc), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("test.throws"), std::string::npos) << err;
    EXPECT_NE(err.find("no disc"), std::string::npos) << err;
    EXPECT_EQ(runtime_mods().current_plugin, nullptr) << "context restored";
    EXPECT_EQ(mod_runtime_disc_request(&disc), 0);
}

TEST_F(SessionServices, MountedDiscResolver) {
    EXPECT_EQ(psx_mod_mounted_disc(), 0);
    mod_runtime_set_mounted_disc_resolver(mounted_path, mounted_number);
    EXPECT_EQ(psx_mod_mounted_disc(), 2);
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(scratch.path() / "mods", "SLUS-00001", 0x80010000u, "", &error)) << error;
    EXPECT_EQ(psx_mod_mounted_disc(), 0) << "initialisation removes the resolver";
}

}  // namespace

}  // namespace session_services_test
