// The dashboard widgets and panel layout maths: tab arrangement, card tiles, the hero's height
// budget, player buttons, pictures and verdicts as tables; the widgets' drawing and clicks in a
// headless GUI context; the artwork folders.
#include <gtest/gtest.h>

#include <imgui.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/setup/artwork_catalogue.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/dashboard/ui_panel_controller.h"
#include "launcher/window/dashboard/ui_panel_disc.h"
#include "launcher/window/dashboard/ui_panel_game.h"
#include "launcher/window/dashboard/ui_panel_save.h"
#include "launcher/window/ui_widgets.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/launcher/model/drawn_text_fixture.h"

namespace dashboard_widgets_test {

namespace {

TEST(DashboardWidgets, TabGridEdges) {
    struct Case {
        const char* name;
        int count, selected, step;
        float widest, width;
        int max_columns;
        int shown, expect_selected, columns;
    };
    const Case cases[] = {
        {"no tabs", 0, 0, 0, 50, 300, 4, 0, 0, 0},
        {"selection past the end", 3, 9, 0, 50, 600, 3, 3, 2, 3},
        {"negative selection", 3, -4, 0, 50, 600, 3, 3, 0, 3},
        {"step +1 on the last wraps", 3, 2, 1, 50, 600, 3, 3, 0, 3},
        {"step -1 on the first wraps", 3, 0, -1, 50, 600, 3, 3, 2, 3},
        {"wide labels fall back to one column", 3, 0, 0, 200, 300, 3, 3, 0, 1},
        {"two columns do not fit", 2, 0, 0, 200, 300, 2, 2, 0, 1},
        {"eight tabs, four columns", 8, 0, 0, 80, 1000, 4, 8, 0, 4},
        {"four too narrow, two fit", 8, 0, 0, 200, 600, 4, 8, 0, 2},
        {"more than eight shows eight", 11, 10, 0, 50, 1000, 4, 8, 7, 4},
        {"one column asked", 4, 1, 0, 50, 1000, 1, 4, 1, 1},
    };
    for (const Case& c : cases) {
        const VuiTabGrid g = vui_tab_grid(c.count, c.selected, c.step, c.widest, c.width, 4.0f, c.max_columns);
        EXPECT_EQ(g.count, c.shown) << c.name;
        EXPECT_EQ(g.selected, c.expect_selected) << c.name;
        EXPECT_EQ(g.columns, c.columns) << c.name;
        if (c.columns > 0) {
            EXPECT_FLOAT_EQ(g.tab_width, (c.width - 4.0f * static_cast<float>(c.columns - 1)) / c.columns) << c.name;
        }
    }
}

TEST(DashboardWidgets, CardTileGrid) {
    struct Case {
        int tiles;
        float width;
        float tile_width;
        int columns;
    };
    const Case cases[] = {
        {3, 620, 300, 2},   // two slots and Quick Mods: two rows
        {3, 250, 250, 1},   // narrow: full-width tiles in one column
        {2, 1000, 300, 2},  // both side by side
        {2, 607, 300, 1},   // 8 short of the second column
        {2, 608, 300, 2},
        {1, 200, 200, 1},
        {0, 500, 300, 1},
    };
    for (const Case& c : cases) {
        const MemcardTileGrid g = memcard_tile_grid(c.tiles, c.width, 8.0f);
        EXPECT_FLOAT_EQ(g.tile_width, c.tile_width) << c.tiles << " tiles in " << c.width;
        EXPECT_EQ(g.columns, c.columns) << c.tiles << " tiles in " << c.width;
    }
}

TEST(DashboardWidgets, CardPictureAndBlocks) {
    EXPECT_FLOAT_EQ(memcard_picture_height(false, 300, 900), 108.0f);
    EXPECT_FLOAT_EQ(memcard_picture_height(true, 300, 180), 92.0f);       // too low: the floor
    EXPECT_FLOAT_EQ(memcard_picture_height(true, 300, 250), 140.0f);      // the height decides
    EXPECT_FLOAT_EQ(memcard_picture_height(true, 1000, 900), 200.0f);     // the ceiling
    EXPECT_NEAR(memcard_picture_height(true, 300, 900), 166.216f, 0.01f);  // the width decides
    EXPECT_EQ(memcard_used_count(0x7FFF), 15);
    EXPECT_EQ(memcard_used_count(0xFFFF), 15);  // bit 15 is no block
    EXPECT_EQ(memcard_used_count(0x0005), 2);
    EXPECT_EQ(memcard_used_count(0), 0);
}

TEST(DashboardWidgets, HeroBudget) {
    struct Case {
        const char* name;
        GameHeroRoom room;
        float reserve;
    };
    GameHeroRoom disc{};
    disc.disc_media = true;
    GameHeroRoom error = disc;
    error.error_note = true;
    GameHeroRoom set_tabbed = disc;
    set_tabbed.disc_count = 2;
    set_tabbed.tabbed = true;
    GameHeroRoom set_plain = disc;
    set_plain.disc_count = 2;
    GameHeroRoom rom{};
    GameHeroRoom rom_set = rom;
    rom_set.disc_count = 3;
    GameHeroRoom everything = rom;
    everything.save = everything.password = everything.bios_note = everything.msu1_offer = true;
    everything.builtin_picker_row = true;
    everything.job_error_height = 30;
    everything.rom_detail_height = 20;
    GameHeroRoom disc_detail = disc;
    disc_detail.rom_detail_height = 20;  // only ROM media keep room for the detail
    GameHeroRoom picker = disc;
    picker.builtin_picker_row = true;
    const Case cases[] = {
        {"disc", disc, 372},
        {"disc with an error note", error, 420},
        {"disc set, tabbed", set_tabbed, 464},
        {"disc set, untabbed", set_plain, 434},
        {"ROM", rom, 198},
        {"ROM set", rom_set, 260},
        {"everything", everything, 198 + 96 + 96 + 110 + 198 + 84 + 30 + 60},
        {"disc ignores ROM detail", disc_detail, 372},
        {"no desktop picker", picker, 456},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(game_hero_reserve(c.room), c.reserve) << c.name;

    EXPECT_FLOAT_EQ(game_hero_height(600, 16, 372), 196.0f);
    EXPECT_FLOAT_EQ(game_hero_height(2000, 16, 372), 368.0f);  // a tall window stops at 368
    EXPECT_FLOAT_EQ(game_hero_height(500, 16, 372), 96.0f);     // 96 still shows
    EXPECT_FLOAT_EQ(game_hero_height(499, 16, 372), 0.0f);     // below 96: no hero
    EXPECT_FLOAT_EQ(game_hero_height(500, 16, 372 - 3), 99.0f);
    // The built-in picker row shrinks the hero by 84.
    EXPECT_FLOAT_EQ(game_hero_height(700, 16, 372) - game_hero_height(700, 16, 456), 84.0f);
}

TEST(DashboardWidgets, ControllerLayout) {
    EXPECT_FLOAT_EQ(controller_player_button_width(1000, 2), 120.0f);
    EXPECT_FLOAT_EQ(controller_player_button_width(500, 8), (500.0f - 28.0f) / 8.0f);  // eight shrink
    EXPECT_EQ(controller_clamp_selection(5, 2), 0);
    EXPECT_EQ(controller_clamp_selection(-1, 2), 0);
    EXPECT_EQ(controller_clamp_selection(1, 2), 1);
    struct Case {
        bool analog_picture;
        int source;
        bool table;
        int mode;
        PadPicture picture;
    };
    const Case cases[] = {
        {false, 2, true, 2, kPadDefault},  // no analog picture: always the default
        {true, 1, false, 1, kPadDigital},  // keyboard without a mode table
        {true, 1, true, 1, kPadAnalog},
        {true, 2, true, 2, kPadDigital},
        {true, 2, false, 3, kPadAnalog},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pad_picture_for(c.analog_picture, c.source, c.table, c.mode), c.picture)
            << c.source << "/" << c.mode;
    }
}

TEST(DashboardWidgets, VerdictHeadlines) {
    struct Case {
        bool image;
        int verdict;
        const char* headline;
        VerdictTone tone;
        int icon;
    };
    const Case cases[] = {
        {false, 1, "No disc selected", kToneMuted, 3},
        {true, 0, "Disc not recognized", kToneWarning, 3},
        {true, 1, "Disc verified", kToneSuccess, 0},
        {true, 2, "Disc verified (warnings)", kToneWarning, 1},
        {true, 3, "Disc verification failed", kToneRefused, 2},
        {true, 7, "Disc not recognized", kToneWarning, 3},
    };
    for (const Case& c : cases) {
        const VerdictLook look = verdict_look(c.image, c.verdict);
        EXPECT_STREQ(look.headline, c.headline);
        EXPECT_EQ(look.tone, c.tone) << c.headline;
        EXPECT_EQ(look.icon, c.icon) << c.headline;
    }
}

TEST(DashboardWidgets, HeroKeepsThePicturesAspect) {
    float w = 0;
    float h = 0;
    hero_boxart_size(LauncherTexture{1, 400, 100}, 300, 200, &w, &h);  // wide picture, narrow column
    EXPECT_FLOAT_EQ(w, 200.0f);
    EXPECT_FLOAT_EQ(h, 50.0f);
    hero_boxart_size(LauncherTexture{1, 100, 200}, 300, 400, &w, &h);
    EXPECT_FLOAT_EQ(w, 150.0f);
    EXPECT_FLOAT_EQ(h, 300.0f);
    hero_boxart_size(LauncherTexture{}, 300, 400, &w, &h);  // placeholder: 0.72 of the height
    EXPECT_FLOAT_EQ(w, 216.0f);
    EXPECT_FLOAT_EQ(h, 300.0f);
    hero_boxart_size(LauncherTexture{1, 0, 10}, 300, 100, &w, &h);  // an empty size is no picture
    EXPECT_FLOAT_EQ(w, 100.0f);
}

// A GUI context without a window: frames of a fixed size, the default font, mouse by hand.
class HeadlessGui : public launcher_drawn_text::ThemedGui {
protected:
    HeadlessGui() : ThemedGui(ImVec2(800, 600)) {}
    void begin(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("t", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        origin_ = ImGui::GetCursorScreenPos();
    }
    void end() {
        ImGui::End();
        ImGui::EndFrame();
    }
    // Colours of every vertex the window drew this frame.
    static std::vector<ImU32> colours() {
        std::vector<ImU32> out;
        const ImDrawList* list = ImGui::GetWindowDrawList();
        for (const ImDrawVert& v : list->VtxBuffer) out.push_back(v.col);
        return out;
    }
    static bool has(const std::vector<ImU32>& all, ImU32 c) {
        for (const ImU32 x : all) {
            if (x == c) return true;
        }
        return false;
    }
    // Runs a widget over three frames with a press and release at a point; its result on release.
    template <typename Draw>
    bool click(ImVec2 at, Draw draw) {
        begin(at, false);
        draw();
        end();
        begin(at, true);
        draw();
        end();
        begin(at, false);
        const bool r = draw();
        end();
        return r;
    }

    ImVec2 origin_{};
};

TEST_F(HeadlessGui, FittedButtonsHoldTheirWholeLabel) {
    ImGui::GetIO().FontGlobalScale = 1.6f;  // the launcher's font at a large size
    begin();
    const float pad = 2.0f * ImGui::GetStyle().FramePadding.x;
    EXPECT_FLOAT_EQ(vui_fit_width("Mods", 110.0f), 110.0f);
    for (const char* label : {"Assist Tools", "Load from file", "Fast-forward toggle"}) {
        const float text = ImGui::CalcTextSize(label).x;
        ASSERT_GT(text + pad, 110.0f) << label;  // the label would be cut at the fixed width
        EXPECT_FLOAT_EQ(vui_fit_width(label, 110.0f), text + pad) << label;
    }
    EXPECT_FLOAT_EQ(vui_fit_width("Mods##hidden part", 0.0f), ImGui::CalcTextSize("Mods").x + pad);
    end();
}

TEST_F(HeadlessGui, TabRowsNothingForNoTabsAndClicksSelect) {
    const char* labels[3] = {"Card 1", "Card 2", "Card 3"};
    const VuiPlayerTabsLook look = dash_tabs_look(&theme_);
    EXPECT_FLOAT_EQ(look.height, 34.0f);
    EXPECT_FLOAT_EQ(look.gap, 4.0f);
    begin();
    const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    EXPECT_EQ(vui_tab_rows("t", 0, 2, labels, nullptr, 300, look, 4, 0), 0);
    EXPECT_EQ(ImGui::GetWindowDrawList()->VtxBuffer.Size, before);
    EXPECT_EQ(vui_tab_rows("t", 3, 9, labels, nullptr, 300, look, 4, 0), 2);
    end();
    // Three tabs of (300 - 8) / 3 in one row: the middle of the second one.
    const float tab = (300.0f - 8.0f) / 3.0f;
    const bool clicked = click(ImVec2(8 + tab + 4 + tab / 2, 8 + 17), [&] {
        return vui_tab_rows("t", 3, 0, labels, nullptr, 300, look, 4, 0) == 1;
    });
    EXPECT_TRUE(clicked);
}

TEST_F(HeadlessGui, PlayerTabsIgnoreShouldersWhileAPopupIsOpen) {
    const VuiPlayerTabsLook look = dash_tabs_look(&theme_);
    ImGuiIO& io = ImGui::GetIO();
    begin();
    end();
    io.NavInputs[ImGuiNavInput_FocusNext] = 1.0f;
    begin();
    EXPECT_EQ(vui_player_tabs(4, 1, nullptr, 600, look, "Player"), 2);  // R1 steps on
    end();
    io.NavInputs[ImGuiNavInput_FocusNext] = 1.0f;
    begin();
    EXPECT_EQ(vui_player_tabs(4, 1, nullptr, 600, look, "Player"), 1);  // held: no repeat
    end();
    io.NavInputs[ImGuiNavInput_FocusNext] = 0.0f;
    begin();
    end();
    begin();
    ImGui::OpenPopup("p");
    ImGui::BeginPopup("p");
    ImGui::EndPopup();
    end();
    io.NavInputs[ImGuiNavInput_FocusPrev] = 1.0f;
    begin();
    EXPECT_EQ(vui_player_tabs(4, 1, nullptr, 600, look, "Player"), 1);
    end();
}

TEST_F(HeadlessGui, DisabledSegmentNeverClicksAndKeepsItsLook) {
    const ImVec2 inside(8 + 40, 8 + 10);
    EXPECT_TRUE(click(inside, [&] { return segment_button("a", "One", 80, 28, false, true, &theme_); }));
    EXPECT_FALSE(click(inside, [&] { return segment_button("b", "One", 80, 28, false, false, &theme_); }));
    begin();
    segment_button("c", "One", 80, 28, false, false, &theme_);
    const std::vector<ImU32> idle = colours();
    segment_button("d", "Two", 80, 28, true, false, &theme_);
    const std::vector<ImU32> selected = colours();
    EXPECT_TRUE(has(idle, vui_packed(theme_.control)));
    EXPECT_TRUE(has(idle, vui_packed(theme_.text_muted)));   // muted label
    EXPECT_TRUE(has(selected, vui_packed(theme_.accent)));   // still accent when selected
    end();
}

TEST_F(HeadlessGui, DisabledCornerButtonGlyphAt45Percent) {
    const ImVec2 inside(8 + 15, 8 + 15);
    EXPECT_FALSE(click(inside, [&] { return corner_button("##dl", 30, false, 0, &theme_); }));
    EXPECT_TRUE(click(inside, [&] { return corner_button("##dl2", 30, true, 1, &theme_); }));
    begin();
    corner_button("##x", 30, false, 0, &theme_);
    ZuzColor faded = theme_.text_muted;
    faded.a *= 0.45f;
    EXPECT_TRUE(has(colours(), vui_packed(faded)));
    end();
}

TEST_F(HeadlessGui, LeftEllipsis) {
    begin();
    char out[128];
    EXPECT_STREQ(elide_left("/games/disc.cue", 1000, out, sizeof out), "/games/disc.cue");
    EXPECT_STREQ(elide_left("/games/disc.cue", 1, out, sizeof out), "\xE2\x80\xA6");
    EXPECT_STREQ(elide_left("x", 0.5f, out, sizeof out), "\xE2\x80\xA6");
    const std::string path = "/home/\xC3\x86r\xC3\xB8/\xE3\x83\x95\xE3\x82\xA1/disc.cue";
    const float whole = ImGui::CalcTextSize(path.c_str()).x;
    for (float w = 10; w < whole; w += 3) {
        elide_left(path.c_str(), w, out, sizeof out);
        ASSERT_EQ(std::strncmp(out, "\xE2\x80\xA6", 3), 0) << w;
        const std::string rest = out + 3;
        EXPECT_TRUE(rest.empty() || (static_cast<unsigned char>(rest[0]) & 0xC0) != 0x80) << w;  // whole characters
        EXPECT_EQ(path.compare(path.size() - rest.size(), rest.size(), rest), 0) << w;
        EXPECT_LE(ImGui::CalcTextSize(out).x, std::max(w, ImGui::CalcTextSize("\xE2\x80\xA6").x)) << w;
    }
    char small[4];
    elide_left("/a/very/long/path", 1000, small, sizeof small);
    EXPECT_STREQ(small, "/a/");  // cut at the buffer, always terminated
    end();
}

TEST_F(HeadlessGui, SaveNameCutAtTheRight) {
    begin();
    char out[128];
    cut_right_to_fit("a-very-long-save-file-name.srm", 80, out, sizeof out);
    const std::string cut = out;
    ASSERT_GE(cut.size(), 4u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(std::string("a-very-long-save-file-name.srm").rfind(cut.substr(0, cut.size() - 3), 0), 0u);
    EXPECT_LE(ImGui::CalcTextSize(out).x, 80.0f);
    cut_right_to_fit("name.srm", 1, out, sizeof out);
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    cut_right_to_fit("\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86.srm", 30, out, sizeof out);
    EXPECT_EQ(std::strlen(out) % 2, 1u);  // two-byte characters plus the three-byte ellipsis
    end();
}

TEST(ArtworkFolders, RankAndSerials) {
    struct Case {
        const char* path;
        int rank;
    };
    const Case cases[] = {{"/x/FrontCover.png", 0}, {"/x/back.jpg", 1},       {"/x/Disc_label.tga", 2},
                          {"/x/other.png", 3},      {"/front/other.png", 3}, {"/x/back-front.png", 0}};
    for (const Case& c : cases) EXPECT_EQ(launcher_artwork::rank(c.path), c.rank) << c.path;
    EXPECT_EQ(launcher_artwork::root("/opt/game/assets/"), "/opt/game/assets/artwork");
    EXPECT_EQ(launcher_artwork::root("/opt/game/./assets"), "/opt/game/assets/artwork");
    for (const char* bad : {"", "..", ".hidden", "a/b", "../up", "SLUS 001", "x\\y"}) {
        EXPECT_EQ(launcher_artwork::folder("/art", bad), "") << bad;
    }
    EXPECT_EQ(launcher_artwork::folder("/art", std::string(65, 'A')), "");
    EXPECT_EQ(launcher_artwork::folder("/art/", "SLUS-00123"), "/art/SLUS-00123");
}

TEST(ArtworkFolders, ScanListsUsablePicturesInOrder) {
    testsupport::ScratchDir dir{"artwork"};
    const std::filesystem::path folder = dir.path() / "SLUS-00123";
    std::filesystem::create_directories(folder / "inside.png");
    for (const char* name : {"zeta.jpeg", "Back.JPG", "front.png", "disc.tga", "alpha.png", "notes.txt", "cover.bmp"}) {
        ASSERT_TRUE(testsupport::write_text((folder / name).string(), "x"));
    }
    std::filesystem::create_symlink(folder / "front.png", folder / "linked.png");
    const std::string big = (folder / "huge.png").string();
    ASSERT_TRUE(testsupport::write_text(big, ""));
    ASSERT_EQ(truncate(big.c_str(), 33554433), 0);
    const std::string limit = (folder / "limit.png").string();
    ASSERT_TRUE(testsupport::write_text(limit, ""));
    ASSERT_EQ(truncate(limit.c_str(), 33554432), 0);

    const std::vector<std::string> found = launcher_artwork::scan(dir.path().string(), "SLUS-00123");
    std::vector<std::string> names;
    for (const std::string& p : found) names.push_back(std::filesystem::path(p).filename().string());
    const std::vector<std::string> expected = {"front.png", "Back.JPG", "disc.tga", "alpha.png", "limit.png",
                                               "zeta.jpeg"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(launcher_artwork::scan(dir.path().string(), "SLUS-99999").empty());
    EXPECT_TRUE(launcher_artwork::scan(dir.path().string(), "../artwork").empty());
}

// A link, an oversized picture and a folder that cannot be listed are skipped with a note each; a
// disc without a folder and files of other kinds are skipped quietly.
TEST(ArtworkFolders, SkippedEntriesAreNoted) {
    testsupport::ScratchDir dir{"artwork-notes"};
    const std::filesystem::path folder = dir.path() / "SLUS-00200";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(testsupport::write_text((folder / "front.png").string(), "x"));
    ASSERT_TRUE(testsupport::write_text((folder / "notes.txt").string(), "x"));
    std::filesystem::create_symlink(folder / "front.png", folder / "linked.png");
    const std::string big = (folder / "big.png").string();
    ASSERT_TRUE(testsupport::write_text(big, ""));
    ASSERT_EQ(truncate(big.c_str(), 40LL * 1024 * 1024), 0);
    // A folder that opens to an error (root reads any folder, so a link loop stands in for one the
    // player may not read).
    std::filesystem::create_symlink("SLUS-00300", dir.path() / "SLUS-00300");

    struct Case {
        const char* serial;
        std::vector<std::string> names;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"SLUS-00200",
         {"front.png"},
         {"launcher: artwork " + (folder / "linked.png").string() + " skipped: a symbolic link\n",
          "launcher: artwork " + big + " skipped: larger than 32 MiB\n"}},
        {"SLUS-00300", {}, {"launcher: cannot read artwork folder " + (dir.path() / "SLUS-00300").string() + " ("}},
        {"SLUS-00400", {}, {}},
        {"bad serial", {}, {}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const std::vector<std::string> found = launcher_artwork::scan(dir.path().string(), c.serial);
        const std::string log = testing::internal::GetCapturedStderr();
        std::vector<std::string> names;
        for (const std::string& p : found) names.push_back(std::filesystem::path(p).filename().string());
        EXPECT_EQ(names, c.names) << c.serial;
        for (const std::string& note : c.notes) EXPECT_NE(log.find(note), std::string::npos) << note << "\n" << log;
        size_t lines = 0;
        for (const char ch : log) lines += ch == '\n' ? 1 : 0;
        EXPECT_EQ(lines, c.notes.size()) << c.serial << ": one line per note\n" << log;
    }
}

}  // namespace

}  // namespace dashboard_widgets_test
