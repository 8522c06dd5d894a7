// The save panel's New card in the launcher window under Xvfb, through the built-in browser: a
// free card name offered in the card folder, and a refusal that says why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/setup/card_new_name.h"
#include "launcher/model/launcher_model.h"
#include "launcher/setup/memcard_format.h"
#include "launcher/window/ui_browser.h"
#include "tests/launcher/window/launcher_window_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace card_new_window_test {

namespace {

using launcher_window_test::LauncherWindowTest;
using testsupport::ScopedEnv;

class CardNewWindow : public LauncherWindowTest {
protected:
    CardNewWindow() : LauncherWindowTest("card_new_window") {}
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (HasFatalFailure()) return;
        g_builtin_picker = BuiltinPickerState();
        settings_path_ = dir_.file("config.ini");
        game_.title = "Card Test";
        game_.system_name = "PLAYSTATION";
        game_.media_noun = "Disc";
        game_.settings_path = settings_path_.c_str();
        std::filesystem::create_directories(dir_.file("cards"));
        card1_ = dir_.file("cards/card1.mcd");
        ASSERT_EQ(zorvui_memcard_format_file(card1_.c_str()), 0);
    }
    void TearDown() override {
        g_builtin_picker = BuiltinPickerState();
        LauncherWindowTest::TearDown();
    }
    std::unique_ptr<LauncherModel> model() {
        auto m = std::make_unique<LauncherModel>();
        ZorvLauncherCSettings settings{};
        std::snprintf(settings.memcard_path[0], sizeof settings.memcard_path[0], "%s", card1_.c_str());
        settings.memcard_enabled[0] = 1;
        launcher_model_init(m.get(), &settings, &game_, nullptr);
        return m;
    }
    int run(LauncherModel* model, const std::string& script) { return LauncherWindowTest::run(model, script, "psx"); }

    std::string settings_path_;
    std::string card1_;
    ZorvLauncherCGameInfo game_{};
    ScopedEnv path_{"PATH", dir_.path().c_str()};  // no zenity: the built-in browser
};

// Screen places in the 1,100 x 880 window: the first card's New, the browser's first row and its
// confirm button.
constexpr const char* kNew = "click:811,575;wait:3;";
constexpr const char* kRow1 = "click:300,360;wait:2;";
constexpr const char* kConfirm = "click:304,708;wait:2;";

TEST_F(CardNewWindow, NewOffersAFreeNameInTheCardFolder) {
    auto m = model();
    ASSERT_EQ(run(m.get(), std::string("wait:3;") + kNew + kConfirm), 2);
    const std::string made = dir_.file("cards/card1-2.mcd");
    EXPECT_EQ(std::string(m->settings.memcard_path[0]), made);
    EXPECT_EQ(std::filesystem::file_size(made), 131072u);
    EXPECT_STREQ(m->card_note[0], "");
}

TEST_F(CardNewWindow, AnExistingCardIsNeverReplacedAndTheRefusalIsShown) {
    const std::string before = testsupport::read_text(card1_);
    auto m = model();
    const std::string shot = dir_.file("refused.png");
    // The existing card chosen, then Save here and Overwrite.
    ASSERT_EQ(run(m.get(), std::string("wait:3;") + kNew + kRow1 + kConfirm + kConfirm + "wait:2;shot:" + shot), 2);
    EXPECT_EQ(std::string(m->settings.memcard_path[0]), card1_);
    EXPECT_EQ(testsupport::read_text(card1_), before);
    EXPECT_STREQ(m->card_note[0], "No card created: card1.mcd already exists and is never replaced. Choose a new name.");
    // The note under the card's buttons, in the warning colour.
    const launcher_window_test::Shot s = launcher_window_test::load_shot(shot);
    EXPECT_GT(launcher_window_test::count_colour(s, 450, 592, 1040, 660, theme_.warn, 30), 40);
}

// With the desktop's dialog the offered name is its starting file name.
TEST_F(CardNewWindow, TheDesktopDialogStartsAtTheOfferedName) {
    testsupport::ScratchDir bin("card_new_zenity");
    const std::string log = bin.file("zenity.log");
    const std::string made = dir_.file("cards/chosen.mcd");
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log +
                               "'; done\nprintf '%s\\n' '" + made + "'\n";
    ASSERT_TRUE(testsupport::write_text(bin.file("zenity"), script));
    ASSERT_EQ(chmod(bin.file("zenity").c_str(), 0755), 0);
    path_.set(bin.path().c_str());
    auto m = model();
    ASSERT_EQ(run(m.get(), std::string("wait:3;") + kNew + "wait:2"), 2);
    EXPECT_NE(testsupport::read_text(log).find("--save\n--confirm-overwrite\n--title=Create new memory card\n--filename=" +
                                               dir_.file("cards/card1-2.mcd") + "\n"),
              std::string::npos)
        << testsupport::read_text(log);
    EXPECT_EQ(std::string(m->settings.memcard_path[0]), made);
}

TEST(CardNewName, AFreeNameBesideTheCardOrInTheFallbackFolder) {
    testsupport::ScratchDir dir("card_new_name");
    const std::string folder = dir.path().string() + "/";
    ASSERT_TRUE(testsupport::write_text(folder + "card1-2.mcd", "taken"));
    struct Case {
        const char* name;
        std::string card;
        std::string fallback;
        int slot;
        size_t size;
        int result;
        std::string expected;
    };
    const Case cases[] = {
        {"beside the card, the taken name skipped", folder + "card1.mcd", "", 0, 512, 1, folder + "card1-3.mcd"},
        {"the second slot", folder + "card2.mcd", "/elsewhere/", 1, 512, 1, folder + "card2-2.mcd"},
        {"no card: the fallback folder", "", folder, 1, 512, 1, folder + "card2-2.mcd"},
        {"no folder known", "", "", 0, 512, 0, ""},
        {"a card path without a folder", "card1.mcd", folder, 0, 512, 0, ""},
        {"too small for the name", folder + "card1.mcd", "", 0, 8, 0, ""},
    };
    for (const Case& c : cases) {
        char out[512] = "untouched";
        EXPECT_EQ(launcher_card_new_name(c.card.c_str(), c.fallback.c_str(), c.slot, out, c.size), c.result) << c.name;
        EXPECT_EQ(std::string(out), c.expected) << c.name;
    }
}

}  // namespace

}  // namespace card_new_window_test
