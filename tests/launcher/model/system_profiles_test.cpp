// Console profiles: the choice by system name and the shape of every profile's tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/model/system_profiles.h"

namespace system_profiles_test {

namespace {

const LauncherSystemProfile* const kAll[] = {&kSystemProfileCdi,     &kSystemProfilePsx, &kSystemProfileSnes,
                                             &kSystemProfileN64,     &kSystemProfileGenesis, &kSystemProfileGba,
                                             &kSystemProfileNes,     &kSystemProfileGbc, &kSystemProfileGb,
                                             &kSystemProfileNds,     &kSystemProfile_smsgg, &kSystemProfile_vb};

TEST(LauncherSystemProfiles, ChoiceBySystemName) {
    struct Case {
        const char* name;
        int game_present;
        int psx_offers;
        const char* id;
    };
    const Case cases[] = {
        {"PLAYSTATION", 1, 0, "psx"},
        {"playstation", 1, 0, "psx"},
        {"PlayStation", 0, 0, "psx"},
        {"PLAYSTATION 2", 1, 1, "psx"},  // not a whole-name match: the fallback
        {"PLAYSTATION 2", 1, 0, "snes"},
        {"SUPER NINTENDO", 1, 1, "snes"},
        {"Genesis", 1, 0, "genesis"},
        {"SEGA GENESIS", 1, 0, "genesis"},
        {"NINTENDO", 1, 0, "nes"},
        {"famicom disk system", 1, 0, "nes"},
        {"NINTENDO 64", 1, 0, "n64"},
        {"NINTENDO DS", 1, 0, "nds"},
        {"GAME BOY", 1, 0, "gb"},
        {"GAME BOY COLOR", 1, 0, "gbc"},
        {"GAME BOY ADVANCE", 1, 0, "gba"},
        {"PHILIPS CD-I", 1, 0, "cdi"},
        {"MASTER SYSTEM", 1, 0, "smsgg"},
        {"VIRTUAL BOY", 1, 0, "vb"},
        {nullptr, 1, 1, "psx"},  // no name, but a BIOS or another PlayStation offer
        {"", 1, 1, "psx"},
        {nullptr, 1, 0, "snes"},
        {nullptr, 0, 1, "snes"},  // no game record at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const LauncherSystemProfile* p = launcher_system_profile_for(c.name, c.game_present, c.psx_offers);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->id, c.id);
    }
}

TEST(LauncherSystemProfiles, EveryProfileIsWhole) {
    for (const LauncherSystemProfile* p : kAll) {
        SCOPED_TRACE(p->id);
        ASSERT_NE(p->buttons, nullptr);
        EXPECT_GE(p->button_count, 6);
        EXPECT_LE(p->button_count, 24);
        for (int i = 0; i < p->button_count; ++i) EXPECT_NE(p->buttons[i].name, nullptr);
        ASSERT_NE(p->dashboard_panels, nullptr);
        EXPECT_STREQ(p->dashboard_panels[0], "game");
        EXPECT_STREQ(p->dashboard_panels[1], "controller");
        ASSERT_NE(p->controller_panels, nullptr);
        EXPECT_STREQ(p->controller_panels[0], "controller_config");
        EXPECT_EQ(p->controller_panels[1], nullptr);
        int settings = 0;
        while (p->settings_panels[settings] != nullptr) ++settings;
        EXPECT_GE(settings, 2);
        EXPECT_EQ(p->screen_kinds == nullptr, p->screen_kind_count == 0);
        EXPECT_EQ(p->picker_patterns == nullptr, p->picker_pattern_count == 0);
        const std::string noun = p->media_noun;
        EXPECT_EQ(noun, p->media_is_disc ? "Disc" : "ROM");
        EXPECT_EQ(p->flag_pad_variants != 0, p->pad_modes != nullptr);
        EXPECT_GT(p->max_players, 0);
        EXPECT_EQ(launcher_system_profile_for(p->system_name, 1, 0), p);
    }
}

TEST(LauncherSystemProfiles, PlayStationRow) {
    const LauncherSystemProfile& p = kSystemProfilePsx;
    EXPECT_EQ(p.button_count, 24);
    EXPECT_STREQ(p.buttons[4].name, "Triangle");
    EXPECT_STREQ(p.buttons[23].name, "R-Stick Right");
    EXPECT_EQ(p.max_players, 8);
    ASSERT_EQ(p.pad_mode_count, 1);
    EXPECT_EQ(p.pad_modes[0].id, 1);
    EXPECT_STREQ(p.pad_modes[0].name, "Auto");
    EXPECT_EQ(p.card_layout, 2);
    EXPECT_EQ(p.card_tabs, 2);
    EXPECT_TRUE(p.tabbed_dashboard && p.media_is_disc && p.start_from_offered && p.fixed_sample_rate);
    EXPECT_EQ(p.hotkey_mask, 0xFFFC391);
    EXPECT_STREQ(p.dashboard_panels[2], "save");
    EXPECT_STREQ(p.settings_panels[4], "hotkeys");
    ASSERT_EQ(p.picker_pattern_count, 6);
    EXPECT_STREQ(p.picker_patterns[3], "*.iso");
    EXPECT_STREQ(p.picker_patterns[5], "*.chd");
    EXPECT_STREQ(p.brand_image, "brand_psx.tga");
    EXPECT_STREQ(p.pad_image_analog, "pad_analog.tga");
}

TEST(LauncherSystemProfiles, BindOrdersCoverTheirLayout) {
    for (const LauncherSystemProfile* p : {&kSystemProfileSnes, &kSystemProfileN64}) {
        SCOPED_TRACE(p->id);
        ASSERT_NE(p->gamepad_bind_order, nullptr);
        const int cells = p->gamepad_bind_rows * p->gamepad_bind_columns;
        EXPECT_EQ(cells, p->button_count);
        bool seen[24] = {};
        for (int i = 0; i < cells; ++i) {
            const int button = p->gamepad_bind_order[i];
            ASSERT_TRUE(button >= 0 && button < p->button_count);
            EXPECT_FALSE(seen[button]);
            seen[button] = true;
        }
    }
}

}  // namespace

}  // namespace system_profiles_test
