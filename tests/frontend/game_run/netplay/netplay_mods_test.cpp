// The mod commit of a netplay match: the aspect index offered to a title profile from the lobby's
// picture size or the title's, and the plan each kind of match commits.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/game_run/netplay/netplay_mods.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/netplay/netplay_commit.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/runtime_mods.h"
#include "state/netplay.h"

namespace netplay_mods_test {

namespace {

PsxLobbyMatchCaps s_caps;
const PsxLobbyMatchCaps* supplied_caps() { return &s_caps; }

struct NetplayMods : ::testing::Test {
    bool initialized = false;
    void SetUp() override {
        initialized = PSXZorvV4::runtime_mods().initialized;
        PSXZorvV4::runtime_mods().initialized = false;
        std::memset(&s_caps, 0, sizeof(s_caps));
        PSXZorvV4::mod_runtime_set_lobby_caps_source_for_tests(supplied_caps);
        PSXZorvV4::mod_clear_netplay_profiles_for_tests();
        game_run_values_reset();
    }
    void TearDown() override {
        PSXZorvV4::mod_runtime_set_lobby_caps_source_for_tests(nullptr);
        PSXZorvV4::mod_clear_netplay_profiles_for_tests();
        PSXZorvV4::mod_runtime_set_netplay_content_negotiation(false);
        PSXZorvV4::mod_runtime_set_session_plan_fp("");
        game_run_values_reset();
        PSXZorvV4::runtime_mods().initialized = initialized;
    }
};

TEST_F(NetplayMods, AspectCodes) {
    const struct {
        int32_t w, h;
        uint32_t code;
    } cases[] = {{21, 9, 2}, {2520, 1080, 2}, {1920, 1080, 1}, {16, 9, 1}, {3440, 1440, 0},
                 {4, 3, 0},  {0, 0, 0},       {-16, -9, 0},    {16, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(netplay_aspect_code(c.w, c.h), c.code) << c.w << "x" << c.h;
}

TEST_F(NetplayMods, TheProfileTakesTheLobbysOrTheTitlesAspect) {
    DEZEvuNetplayProfile profile{};
    profile.plugin_id = "np.sim";
    profile.id = "1";
    profile.aspects = 5;  // 4:3 and 21:9
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
    std::string error;

    s_caps.valid = 1;
    s_caps.peer_width = 2520;
    s_caps.peer_height = 1080;
    EXPECT_FALSE(netplay_commit_mods("", &error));
    EXPECT_EQ(error, "Title netplay simulation plugin is not registered") << "the profile's plan was chosen";
    EXPECT_EQ(psx_mod_netplay_aspect(), 2u);

    s_caps.peer_width = 1920;  // 16:9 is not among the profile's aspects
    netplay_commit_mods("", &error);
    EXPECT_EQ(psx_mod_netplay_aspect(), 0u);

    std::memset(&s_caps, 0, sizeof(s_caps));
    game_run_values().aspect_width = 21;
    game_run_values().aspect_height = 9;
    netplay_commit_mods("", &error);
    EXPECT_EQ(psx_mod_netplay_aspect(), 2u) << "no lobby data: the title's aspect";
}

TEST_F(NetplayMods, WithoutAProfileTheContentSettingChoosesThePlan) {
    std::string error;
    // Mods are not initialised here: the own-view plan and the direct plan both succeed empty.
    EXPECT_TRUE(netplay_commit_mods("", &error));
    PSXZorvV4::mod_runtime_set_netplay_content_negotiation(true);
    s_caps.valid = 1;
    s_caps.offer_count = 1;
    EXPECT_FALSE(netplay_commit_mods("", &error));
    EXPECT_EQ(error, "Netplay mod plan is missing its fingerprint.");
    std::memset(&s_caps, 0, sizeof(s_caps));
    EXPECT_TRUE(netplay_commit_mods("", &error)) << "the direct plan";
}

}  // namespace

}  // namespace netplay_mods_test
