// The first-run setup wizard and its progress window drawn in a GUI context without a window: the
// texts each frame draws are read back from the glyphs of its draw data, and buttons are pressed
// where their labels were drawn. Also the wording families, the continue button's reasons, the
// progress line's cut and its warning form.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/prep_job.h"
#include "launcher/setup_wizard/setup_wizard.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_browser.h"
#include "tests/launcher/model/drawn_text_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace setup_wizard_test {

namespace {

TEST(SetupWizardFamily, SystemNamesPickTheWording) {
    const std::pair<const char*, SetupFamily> cases[] = {
        {"PLAYSTATION", kFamilyPlayStation}, {"Sony PlayStation", kFamilyPlayStation}, {"psx", kFamilyPlayStation},
        {"ps1", kFamilyPlayStation},         {"Game Boy Advance", kFamilyGba},          {"gba", kFamilyGba},
        {"Super Nintendo", kFamilySnes},     {"snes", kFamilySnes},                     {"NES", kFamilyOther},
        {"", kFamilyOther},                  {nullptr, kFamilyOther},
    };
    for (const auto& [name, family] : cases) EXPECT_EQ(setup_family(name), family) << (name ? name : "(null)");
}

TEST(SetupProgress, WarningForm) {
    const std::pair<const char*, bool> cases[] = {
        {"WARNING: the disc is slow", true}, {"Copying. DO NOT unplug.", true}, {"Building. Do not close it.", true},
        {"do not close", false},             {"Warning: lower case", false},   {"", false},
        {nullptr, false},
    };
    for (const auto& [text, warning] : cases) EXPECT_EQ(setup_progress_is_warning(text), warning) << (text ? text : "");
}

TEST(SetupProgress, ALongLineIsCutWithoutSplittingACharacter) {
    // "ä" is two bytes; a slot of 10 bytes holds at most 7 bytes and the three of "…".
    const auto fits = [](const std::string& s) { return s.size() <= 10; };
    EXPECT_EQ(setup_progress_fit("short", fits), "short");
    EXPECT_EQ(setup_progress_fit("", fits), "Working\xE2\x80\xA6");
    EXPECT_EQ(setup_progress_fit(nullptr, fits), "Working\xE2\x80\xA6");
    EXPECT_EQ(setup_progress_fit("abcdefghijkl", fits), "abcdefg\xE2\x80\xA6");
    // The 7-byte cut falls inside the fourth "ä": the cut moves back to its start.
    EXPECT_EQ(setup_progress_fit("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", fits),
              "\xC3\xA4\xC3\xA4\xC3\xA4\xE2\x80\xA6");
    EXPECT_EQ(setup_progress_fit("abcdefghijkl", [](const std::string&) { return false; }), "\xE2\x80\xA6");
    // Texts past the 260-byte slot are first cut before a split character.
    const std::string long_text = std::string(258, 'x') + "\xC3\xA4" + "tail";
    EXPECT_EQ(setup_progress_fit(long_text.c_str(), [](const std::string&) { return true; }), std::string(258, 'x'));
}

// A setup-host PlayStation game; the model as the wizard sees it at a first run.
struct Game {
    ZorvLauncherCGameInfo info{};
    Game() {
        info.title = "Quarrelmoor, The";
        info.system_name = "PLAYSTATION";
        info.platform_id = "psx";
        info.media_noun = "Disc";
        info.setup_host = 1;
        info.setup_required = 1;
    }
};

std::unique_ptr<LauncherModel> model_of(const ZorvLauncherCGameInfo* game) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, game, nullptr);
    m->image_path[0] = '\0';
    copy_str(m->image_size_text, sizeof m->image_size_text, "--");
    m->setup_open = true;
    m->setup_stage = 1;
    return m;
}

TEST(SetupWizardContinue, ReasonsOfTheDisabledButton) {
    struct Case {
        const char* name;
        void (*change)(ZorvLauncherCGameInfo&, LauncherModel*);
        const char* reason;
    };
    const Case cases[] = {
        {"no image", [](ZorvLauncherCGameInfo&, LauncherModel*) {}, "Select a Disc first"},
        {"job running",
         [](ZorvLauncherCGameInfo&, LauncherModel* m) {
             copy_str(m->image_path, sizeof m->image_path, "/d/q.cue");
             m->job_busy = true;
         },
         "Wait for the current job to finish"},
        {"BIOS to rebuild with",
         [](ZorvLauncherCGameInfo& g, LauncherModel* m) {
             g.bios_required = 1;
             copy_str(m->image_path, sizeof m->image_path, "/d/q.cue");
             m->bios_needs_regen = true;
         },
         "Generate & rebuild with this BIOS first, or switch to OpenBIOS"},
        {"BIOS not checked",
         [](ZorvLauncherCGameInfo& g, LauncherModel* m) {
             g.bios_required = 1;
             copy_str(m->image_path, sizeof m->image_path, "/d/q.cue");
             m->bios_ready = false;
         },
         "BIOS check required"},
        {"no reason",
         [](ZorvLauncherCGameInfo&, LauncherModel* m) { copy_str(m->image_path, sizeof m->image_path, "/d/q.cue"); },
         ""},
    };
    for (const Case& c : cases) {
        Game g;
        auto m = model_of(&g.info);
        c.change(g.info, m.get());
        EXPECT_EQ(setup_continue_blocker(m.get()), c.reason) << c.name;
    }
    EXPECT_EQ(setup_continue_blocker(nullptr), "");
}

// The wizard drawn for some frames; its texts read back.
class WizardGui : public launcher_drawn_text::DrawnTextGui {
protected:
    std::string frames(LauncherModel* m, int count, ImVec2 mouse = ImVec2(-1, -1), bool press = false) {
        return DrawnTextGui::frames([&] { draw_setup_wizard_modal(m, &theme_); }, count, mouse, press);
    }
    std::string press(LauncherModel* m, const std::string& label) {
        return DrawnTextGui::press([&] { draw_setup_wizard_modal(m, &theme_); }, label);
    }
};

TEST_F(WizardGui, NothingOutsideSetup) {
    Game g;
    auto m = model_of(&g.info);
    m->setup_open = false;
    EXPECT_FALSE(shows(frames(m.get(), 3), "First-run setup"));
    g.info.setup_host = 0;
    m->setup_open = true;
    EXPECT_FALSE(shows(frames(m.get(), 3), "First-run setup")) << "only a setup host shows the wizard";
}

TEST_F(WizardGui, BuildToolsPageThenMainPageAndBack) {
    Game g;
    g.info.toolchain_step = 1;
    g.info.toolchain_ready = []() -> int { return 1; };
    auto m = model_of(&g.info);
    m->setup_stage = 0;
    m->toolchain_ready = true;
    std::string seen = frames(m.get(), 4);
    EXPECT_TRUE(shows(seen, "First-run setup")) << seen;
    EXPECT_TRUE(shows(seen, "Build tools")) << seen;
    EXPECT_TRUE(shows(seen, "1. Native build tools")) << seen;
    // The catalogue title "Quarrelmoor, The" reads as a sentence names it.
    EXPECT_TRUE(shows(seen, "The Quarrelmoor builds game sources on your machine.")) << seen;
    EXPECT_FALSE(shows(seen, "Setup required")) << seen;
    // Ready tools: the main page follows without a job.
    seen = press(m.get(), "Check tools");
    EXPECT_FALSE(m->job_busy);
    EXPECT_EQ(m->setup_stage, 1);
    EXPECT_STREQ(m->progress_text, "Using the build tools installed on your system.");
    seen = frames(m.get(), 3);
    EXPECT_TRUE(shows(seen, "Setup required")) << seen;
    EXPECT_TRUE(shows(seen, "The Quarrelmoor needs a playable Disc before you can launch.")) << seen;
    seen = press(m.get(), "Back");
    EXPECT_EQ(m->setup_stage, 0);
    EXPECT_TRUE(shows(frames(m.get(), 3), "1. Native build tools"));
}

TEST_F(WizardGui, MainPageWordingByCase) {
    struct Case {
        const char* name;
        void (*change)(ZorvLauncherCGameInfo&, LauncherModel*);
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"a PlayStation disc, no BIOS needed", [](ZorvLauncherCGameInfo&, LauncherModel*) {},
         {"Setup required", "1. Disc image", "Open redumper", "Needed", "(none selected)", "Browse Disc", ".iso image"},
         {"PlayStation BIOS", "Generate from disc"}},
        {"an upper-case track file",
         [](ZorvLauncherCGameInfo&, LauncherModel* m) { copy_str(m->image_path, sizeof m->image_path, "/d/TRACK.BIN"); },
         {"You picked a track image (.BIN)."},
         {}},
        {"a .cue is no track file",
         [](ZorvLauncherCGameInfo&, LauncherModel* m) { copy_str(m->image_path, sizeof m->image_path, "/d/q.cue"); },
         {"/d/q.cue"},
         {"You picked a track image"}},
        {"a game that needs a BIOS",
         [](ZorvLauncherCGameInfo& g, LauncherModel*) { g.bios_required = 1; },
         {"1. PlayStation BIOS (optional)", "OpenBIOS is used unless you browse for a retail dump", "Browse BIOS",
          "Use OpenBIOS", "2. Disc image", "The Quarrelmoor needs a Disc to launch."},
         {}},
        {"another console",
         [](ZorvLauncherCGameInfo& g, LauncherModel*) {
             g.system_name = "Game Boy Advance";
             g.media_noun = "ROM";
         },
         {"Select your verified Game Boy Advance ROM (.gba).", "1. ROM image"},
         {"Open redumper"}},
        {"a retail BIOS the build was not made with",
         [](ZorvLauncherCGameInfo& g, LauncherModel* m) {
             g.bios_required = 1;
             copy_str(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/scph5552.bin");
             m->bios_needs_regen = true;
         },
         {"Rebuild required for this BIOS", "The Quarrelmoor was built against a different BIOS.",
          "Generate & rebuild", "/bios/scph5552.bin"},
         {"Setup required"}},
        {"sources missing: no continue button",
         [](ZorvLauncherCGameInfo& g, LauncherModel*) { g.sources_missing = 1; },
         {"Quit"},
         {"Continue to launcher"}},
        {"a preparation step",
         [](ZorvLauncherCGameInfo& g, LauncherModel*) {
             g.prepare_disc_progress = [](const char*, char*, size_t, char*, size_t, ZorvLauncherCProgressFn,
                                          void*) -> int { return 0; };
             g.generate_offered = 1;
             g.sources_missing = 1;
         },
         {"2. Generate from disc", "Prepare disc"},
         {"Continue to launcher"}},
    };
    for (const Case& c : cases) {
        Game g;
        auto m = model_of(&g.info);
        c.change(g.info, m.get());
        const std::string seen = frames(m.get(), 4);
        for (const std::string& text : c.shown) EXPECT_TRUE(shows(seen, text)) << c.name << ": " << text << "\n" << seen;
        for (const std::string& text : c.absent) EXPECT_FALSE(shows(seen, text)) << c.name << ": " << text;
    }
}

TEST_F(WizardGui, ADiscRosterCountsTheLocatedDiscs) {
    testsupport::ScratchDir dir("wizard-roster");
    // Disc 3 never exists.
    const std::string one = dir.file("Quarrel (Disc 1).cue"), two = dir.file("Quarrel (Disc 2).cue");
    const ZorvLauncherCDisc discs[3] = {{1, nullptr, "Quarrel (Disc 1).cue"},
                                        {2, nullptr, "Quarrel (Disc 2).cue"},
                                        {3, nullptr, "Quarrel (Disc 3).cue"}};
    Game g;
    g.info.discs = discs;
    g.info.disc_count = 3;
    auto m = model_of(&g.info);
    ASSERT_EQ(m->roster_count, 3);
    std::string seen = frames(m.get(), 4);
    for (const char* text : {"1. Disc images (3)", "0 of 3 located", "- all discs are required.", "Find other discs"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    press(m.get(), "Find other discs");
    EXPECT_STREQ(m->progress_text, "") << "disabled while no disc is located";
    // One located: 1 of 3, and the others are found beside it.
    ASSERT_TRUE(testsupport::write_text(one, "FILE \"a.bin\" BINARY\n"));
    ASSERT_TRUE(testsupport::write_text(two, "FILE \"b.bin\" BINARY\n"));
    launcher_model_set_disc_path(m.get(), 0, one.c_str());
    seen = frames(m.get(), 4);
    EXPECT_TRUE(shows(seen, "1 of 3 located")) << seen;
    press(m.get(), "Find other discs");
    EXPECT_STREQ(m->progress_text, "Located 1 more disc image(s).");
    EXPECT_TRUE(shows(frames(m.get(), 3), "2 of 3 located"));
    press(m.get(), "Find other discs");
    EXPECT_STREQ(m->progress_text, "No sibling disc images found next to the one you picked -- browse for them.");
}

// With sources to generate there is no continue button: the wizard closes by itself once the
// generation and build succeeded, unless the launcher is about to relaunch.
TEST_F(WizardGui, GeneratedSourcesCloseTheWizardUnlessARelaunchFollows) {
    for (const int exit_request : {0, 3}) {
        Game g;
        g.info.sources_missing = 1;
        g.info.setup_persisted_by_product = 1;  // no setup files written by the test
        auto m = model_of(&g.info);
        copy_str(m->image_path, sizeof m->image_path, "/d/q.cue");
        m->disc.verdict = 1;
        m->exit_request = exit_request;
        const std::string seen = frames(m.get(), 3);
        EXPECT_FALSE(shows(seen, "Continue to launcher")) << seen;
        EXPECT_TRUE(m->setup_open) << "the sources are still missing";
        m->prepared_ok = true;
        frames(m.get(), 3);
        EXPECT_EQ(m->setup_open, exit_request == 3) << "exit request " << exit_request;
    }
}

TEST_F(WizardGui, QuitAsksToClose) {
    Game g;
    auto m = model_of(&g.info);
    frames(m.get(), 3);
    press(m.get(), "Quit");
    EXPECT_EQ(m->exit_request, 2);
}

TEST_F(WizardGui, TheBrowserOfAWizardRequestIsDrawnInsideTheWizard) {
    Game g;
    auto m = model_of(&g.info);
    PickRequest r;
    r.title = "Select Disc (.cue/.bin/.iso/.car/.chd)";
    r.in_wizard = true;
    open_builtin_picker(m.get(), std::move(r));
    const std::string seen = frames(m.get(), 3);
    EXPECT_TRUE(shows(seen, "First-run setup")) << seen;
    EXPECT_TRUE(shows(seen, "Built-in browser (no desktop file-picker service required)")) << seen;
    EXPECT_FALSE(shows(seen, "Setup required")) << "the browser takes the page's place";
    press(m.get(), "Cancel");
    EXPECT_FALSE(g_builtin_picker.open);
    EXPECT_TRUE(shows(frames(m.get(), 3), "Setup required"));
}

TEST_F(WizardGui, ARunningJobShowsTheProgressWindowInstead) {
    Game g;
    auto m = model_of(&g.info);
    m->job_busy = true;  // no job thread: the poll leaves the flags as they are
    copy_str(m->job_title, sizeof m->job_title, "Generating sources");
    copy_str(m->progress_text, sizeof m->progress_text, "WARNING: keep the window open");
    copy_str(m->job_error, sizeof m->job_error, "The SDK said no.");
    const std::string seen = frames(m.get(), 3);
    EXPECT_TRUE(shows(seen, "Setup progress")) << seen;
    EXPECT_TRUE(shows(seen, "Generating sources")) << seen;
    EXPECT_TRUE(shows(seen, "Do not close this window.")) << seen;
    EXPECT_TRUE(shows(seen, "WARNING: keep the window open")) << seen;
    EXPECT_TRUE(shows(seen, "The SDK said no.")) << seen;
    EXPECT_FALSE(shows(seen, "First-run setup")) << seen;
    // Outside setup the job's window shows all the same.
    m->setup_open = false;
    g.info.setup_host = 0;
    EXPECT_TRUE(shows(frames(m.get(), 3), "Setup progress"));
}

TEST_F(WizardGui, TheProgressSlotKeepsItsHeight) {
    Game g;
    auto m = model_of(&g.info);
    m->job_busy = true;
    float heights[2] = {};
    const char* texts[2] = {"One line", "A progress line long enough to take two rows of the window: "
                                        "building the game sources and the BIOS backends now"};
    for (int i = 0; i < 2; ++i) {
        copy_str(m->progress_text, sizeof m->progress_text, texts[i]);
        frames(m.get(), 4);
        ImGuiWindow* w = ImGui::FindWindowByName("Setup progress");
        ASSERT_NE(w, nullptr);
        heights[i] = w->Size.y;
    }
    EXPECT_EQ(heights[0], heights[1]);
}

}  // namespace

}  // namespace setup_wizard_test
