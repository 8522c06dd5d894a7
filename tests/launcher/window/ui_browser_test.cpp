// Picker requests and the built-in browser's rules without a window: the filter, the listing, the
// start folder, the confirm steps of each kind, and the hand-over when no desktop dialog exists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/ui_browser.h"
#include "support/files.h"
#include "support/permission_bound.h"
#include "support/scratch_dir.h"

namespace ui_browser_test {

namespace {

using testsupport::ScopedEnv;
using testsupport::ScratchDir;

class BuiltinBrowser : public ::testing::Test {
protected:
    void SetUp() override { g_builtin_picker = BuiltinPickerState(); }
    void TearDown() override { g_builtin_picker = BuiltinPickerState(); }
    // Opens the browser on a request of the kind and patterns; the completion records its calls.
    void open(int kind, std::vector<std::string> patterns, const std::string& start, const char* description = "") {
        PickRequest r;
        r.kind = kind;
        r.patterns = std::move(patterns);
        r.start_path = start;
        r.description = description;
        r.on_pick = [this](const char* path) { picks_.push_back(path != nullptr ? path : "<null>"); };
        open_builtin_picker(nullptr, std::move(r));
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const PickerEntry& e : builtin_picker_listing()) {
            out.push_back((e.is_dir ? "[D] " : "") + e.path.substr(e.path.rfind('/') + 1));
        }
        return out;
    }
    ScratchDir dir_{"builtin_browser"};
    std::vector<std::string> picks_;
    ScopedEnv appimage_{"ZORV_APPIMAGE_PATH", nullptr};
    ScopedEnv hint_{"ZORV_DISC_HINT", nullptr};
};

TEST_F(BuiltinBrowser, FilterTestOnTheLoweredFileName) {
    struct Case {
        std::vector<std::string> patterns;
        const char* path;
        bool match;
    };
    const Case cases[] = {
        {{}, "/x/anything", true},
        {{"*.cue"}, "/x/disc.CUE", true},
        {{"*.cue"}, "/x/a.b.cue", true},
        {{"*.cue"}, "/x/disc.cue.bak", false},
        {{"*.CUE"}, "/x/disc.cue", true},
        {{"*"}, "/x/noext", true},
        {{"*.*"}, "/x/noext", true},
        {{""}, "/x/noext", true},
        {{"SCPH1001.BIN"}, "/x/scph1001.bin", true},
        {{"scph1001.bin"}, "/x/scph1001.bin.old", false},
        {{"*.bin", "*.img"}, "/dir.img/disc", false},
        {{"*.bin", "*.img"}, "/x/disc.IMG", true},
    };
    for (const Case& c : cases) {
        g_builtin_picker.patterns = c.patterns;
        EXPECT_EQ(builtin_picker_matches(c.path), c.match) << c.path;
    }
}

TEST_F(BuiltinBrowser, ListingShowsFoldersFirstThenMatchingFilesByLowerCaseName) {
    ASSERT_TRUE(testsupport::write_text(dir_.file("b.CUE"), "x"));
    ASSERT_TRUE(testsupport::write_text(dir_.file("A.cue"), "x"));
    ASSERT_TRUE(testsupport::write_text(dir_.file("notes.txt"), "x"));
    ASSERT_TRUE(std::filesystem::create_directory(dir_.file("Zeta")));
    open(0, {"*.cue"}, dir_.path());
    EXPECT_EQ(names(), (std::vector<std::string>{"[D] Zeta", "A.cue", "b.CUE"}));
    open(2, {"*.cue"}, dir_.path());
    EXPECT_EQ(names(), (std::vector<std::string>{"[D] Zeta"}));
    EXPECT_STREQ(builtin_picker_confirm_label(), "Use this folder");
}

TEST_F(BuiltinBrowser, PrefixNamesSortFirst) {
    for (const char* n : {"ab.cue", "a.cue", "AB.cue.cue", "a"}) ASSERT_TRUE(testsupport::write_text(dir_.file(n), "x"));
    open(0, {}, dir_.path());
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "a.cue", "ab.cue", "AB.cue.cue"}));
}

TEST_F(BuiltinBrowser, StartPathAndTitleDefaults) {
    const std::string file = dir_.file("game.cue");
    ASSERT_TRUE(testsupport::write_text(file, "x"));
    open(0, {"*.cue"}, file);
    EXPECT_TRUE(g_builtin_picker.open);
    EXPECT_STREQ(g_builtin_picker.directory, dir_.path().c_str());
    EXPECT_STREQ(g_builtin_picker.name, file.c_str());  // preselected
    EXPECT_STREQ(g_builtin_picker.title, "Select file");
    EXPECT_TRUE(g_builtin_picker.focus_name);
    open(2, {}, file);
    EXPECT_STREQ(g_builtin_picker.name, "");
    EXPECT_STREQ(g_builtin_picker.title, "Select folder");
    open(1, {}, dir_.path());
    EXPECT_STREQ(g_builtin_picker.title, "Save file");
    EXPECT_STREQ(g_builtin_picker.directory, dir_.path().c_str());
    ScopedEnv home("HOME", dir_.path().c_str());
    open(0, {}, "/nonexistent/place");
    EXPECT_STREQ(g_builtin_picker.directory, dir_.path().c_str());
    ScopedEnv appimage("ZORV_APPIMAGE_PATH", file.c_str());
    open(0, {}, "");
    EXPECT_STREQ(g_builtin_picker.directory, dir_.path().c_str());
}

TEST_F(BuiltinBrowser, OpenFileConfirmNeedsAnExistingMatchingFile) {
    const std::string cue = dir_.file("a.cue");
    const std::string txt = dir_.file("a.txt");
    ASSERT_TRUE(testsupport::write_text(cue, "x"));
    ASSERT_TRUE(testsupport::write_text(txt, "x"));
    open(0, {"*.cue"}, dir_.path(), "PlayStation discs");
    EXPECT_STREQ(builtin_picker_confirm_label(), "Use selected file");
    EXPECT_FALSE(builtin_picker_confirm(false));
    EXPECT_STREQ(g_builtin_picker.message, "Select an existing file matching: PlayStation discs");
    builtin_picker_click({txt, false});
    EXPECT_STREQ(g_builtin_picker.message, "");
    EXPECT_FALSE(builtin_picker_confirm(false));
    open(0, {"*.cue"}, dir_.path());
    EXPECT_FALSE(builtin_picker_confirm(false));
    EXPECT_STREQ(g_builtin_picker.message, "Select an existing file of the right type.");
    builtin_picker_click({cue, false});
    EXPECT_TRUE(builtin_picker_confirm(false));
    EXPECT_FALSE(g_builtin_picker.open);
    EXPECT_EQ(picks_.back(), cue);
}

TEST_F(BuiltinBrowser, SaveAsksOnceBeforeOverwriting) {
    const std::string existing = dir_.file("card.mcd");
    ASSERT_TRUE(testsupport::write_text(existing, "x"));
    open(1, {}, dir_.path());
    EXPECT_FALSE(builtin_picker_confirm(false));
    EXPECT_STREQ(g_builtin_picker.message, "Type a file name to save as.");
    std::snprintf(g_builtin_picker.name, sizeof g_builtin_picker.name, "%s", "card.mcd");
    EXPECT_FALSE(builtin_picker_confirm(false));
    EXPECT_STREQ(g_builtin_picker.message, "That file already exists. Press Overwrite to replace it.");
    EXPECT_STREQ(builtin_picker_confirm_label(), "Overwrite");
    EXPECT_TRUE(builtin_picker_confirm(false));
    ASSERT_EQ(picks_.size(), 1u);
    EXPECT_EQ(picks_[0], existing);
}

TEST_F(BuiltinBrowser, SaveTargetsRelativeNamesInTheFolderAndChecksTheParent) {
    open(1, {}, dir_.path());
    std::snprintf(g_builtin_picker.name, sizeof g_builtin_picker.name, "%s", "new.mcd");
    EXPECT_TRUE(builtin_picker_confirm(false));
    EXPECT_EQ(picks_.back(), dir_.file("new.mcd"));
    open(1, {}, dir_.path());
    std::snprintf(g_builtin_picker.name, sizeof g_builtin_picker.name, "%s", "/nonexistent/dir/new.mcd");
    EXPECT_FALSE(builtin_picker_confirm(false));
    EXPECT_STREQ(g_builtin_picker.message, "That folder does not exist.");
    std::snprintf(g_builtin_picker.name, sizeof g_builtin_picker.name, "%s", "sub/");
    EXPECT_FALSE(builtin_picker_confirm(false));
    EXPECT_STREQ(g_builtin_picker.message, "Type a file name to save as.");
}

TEST_F(BuiltinBrowser, FolderNavigationAndItsMessages) {
    ASSERT_TRUE(std::filesystem::create_directory(dir_.file("inner")));
    open(2, {}, dir_.path());
    builtin_picker_click({dir_.file("inner"), true});
    EXPECT_STREQ(g_builtin_picker.directory, dir_.file("inner").c_str());
    builtin_picker_up();
    EXPECT_STREQ(g_builtin_picker.directory, dir_.path().c_str());
    std::snprintf(g_builtin_picker.directory, sizeof g_builtin_picker.directory, "%s", "/nonexistent/folder");
    builtin_picker_enter_directory();
    EXPECT_STREQ(g_builtin_picker.message, "That folder does not exist or cannot be opened.");
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(builtin_picker_confirm(false));
    EXPECT_STREQ(g_builtin_picker.message, "Open an existing folder first.");
    g_builtin_picker.message[0] = '\0';
    EXPECT_TRUE(names().empty());
    EXPECT_STREQ(g_builtin_picker.message, "Unable to open this folder.");
    ScopedEnv home("HOME", dir_.path().c_str());
    builtin_picker_home();
    EXPECT_STREQ(g_builtin_picker.message, "");
    EXPECT_TRUE(builtin_picker_confirm(false));
    EXPECT_EQ(picks_.back(), dir_.path());
}

TEST_F(BuiltinBrowser, AFolderClosedToUsSaysSoInsteadOfListingNothing) {
    ASSERT_TRUE(std::filesystem::create_directory(dir_.file("locked")));
    ASSERT_TRUE(testsupport::write_text(dir_.file("locked/inside.cue"), "x"));
    testsupport::ScopedNoPermissions closed(dir_.file("locked"));
    ASSERT_TRUE(closed.locked());
    open(0, {"*.cue"}, dir_.path());
    testsupport::PermissionBoundScope bound;
    if (getuid() == 0 && !bound.active()) GTEST_SKIP() << "cannot drop the permission-override capabilities";
    builtin_picker_click({dir_.file("locked"), true});
    EXPECT_TRUE(names().empty());
    EXPECT_STREQ(g_builtin_picker.message, "Unable to open this folder.");
    builtin_picker_up();
    EXPECT_EQ(names(), (std::vector<std::string>{"[D] locked"}));
    EXPECT_STREQ(g_builtin_picker.message, "");
}

TEST_F(BuiltinBrowser, FinishCallsTheCompletionOnceAfterTheReset) {
    open(0, {"*.cue"}, dir_.path());
    bool open_inside = true;
    g_builtin_picker.on_pick = [&](const char* path) {
        picks_.push_back(path != nullptr ? path : "<null>");
        open_inside = g_builtin_picker.open;
    };
    builtin_picker_finish(nullptr);
    builtin_picker_finish(nullptr);
    EXPECT_EQ(picks_, (std::vector<std::string>{"<null>"}));
    EXPECT_FALSE(open_inside);
    EXPECT_STREQ(g_builtin_picker.title, "Select file");
    EXPECT_TRUE(g_builtin_picker.patterns.empty());
}

TEST_F(BuiltinBrowser, WithoutADesktopDialogTheRequestOpensTheBrowser) {
    ScopedEnv path("PATH", dir_.path().c_str());  // no zenity here
    ScopedEnv hint("ZORV_DISC_HINT", nullptr);
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    const char* patterns[] = {"*.cue", nullptr, "*.bin"};
    request_rom_picker(m.get(), nullptr, patterns, 3, "Discs", false);
    EXPECT_TRUE(native_picker_failed);
    ASSERT_TRUE(g_builtin_picker.open);
    EXPECT_STREQ(g_builtin_picker.title, "Select game file");
    EXPECT_EQ(g_builtin_picker.patterns, (std::vector<std::string>{"*.cue", "*.bin"}));
    const std::string disc = dir_.file("game.cue");
    ASSERT_TRUE(testsupport::write_text(disc, "x"));
    builtin_picker_click({disc, false});
    EXPECT_TRUE(builtin_picker_confirm(false));
    EXPECT_STREQ(m->image_path, disc.c_str());
}

TEST_F(BuiltinBrowser, RomRequestStartsAtTheGameOrTheHint) {
    const std::string disc = dir_.file("hint.cue");
    ASSERT_TRUE(testsupport::write_text(disc, "x"));
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(rom_pick_request(m.get(), "", nullptr, 0, nullptr, true).start_path, "");
    ScopedEnv hint("ZORV_DISC_HINT", disc.c_str());
    PickRequest r = rom_pick_request(m.get(), "Pick", nullptr, 0, nullptr, true);
    EXPECT_EQ(r.start_path, disc);
    EXPECT_EQ(r.title, "Pick");
    EXPECT_TRUE(r.in_wizard);
    copy_str(m->image_path, sizeof m->image_path, "/nonexistent/game.cue");
    EXPECT_EQ(rom_pick_request(m.get(), "", nullptr, 0, nullptr, false).start_path, disc);
}

}  // namespace

}  // namespace ui_browser_test
