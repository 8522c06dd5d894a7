// File pickers: the filter check, dialogs through a fake zenity on PATH, and the built-in browser
// fallback when zenity is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/window/file_pickers.h"
#include "launcher/window/ui_browser.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace file_pickers_test {

namespace {

using testsupport::read_text;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

TEST(LauncherPickFilter, PatternsAcceptByExtension) {
    struct Case {
        const char* path;
        std::vector<const char*> patterns;
        bool accepted;
    };
    const Case cases[] = {
        {"/games/Disc.CUE", {"*.cue", "*.bin"}, true},
        {"/games/disc.cue.bak", {"*.cue"}, false},
        {"/games/release1.2/disc", {"*.cue"}, false},
        {"/games/release1.2/disc", {"*.*"}, true},
        {"/games/any.thing", {"*"}, true},
        {"/games/disc1.bin", {"disc?.bin"}, false},
        {"/games/disc.bin", {nullptr, "", "*.BIN"}, true},
        {"/games/.cue", {"*."}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_pick_filter_accepts(c.path, c.patterns.data(), static_cast<int>(c.patterns.size())),
                  c.accepted)
            << c.path;
    }
}

// A zenity that logs its arguments and answers with the text of ZENITY_ANSWER (exit 1 when empty).
class FakeZenity : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = dir_.file("zenity.log");
        const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_ +
                                   "'; done\necho -- >> '" + log_ +
                                   "'\n[ -n \"$ZENITY_ANSWER\" ] || exit 1\nprintf '%s\\n' \"$ZENITY_ANSWER\"\n";
        ASSERT_TRUE(testsupport::write_text(dir_.file("zenity"), script));
        chmod(dir_.file("zenity").c_str(), 0755);
    }
    ScratchDir dir_{"fake_zenity"};
    std::string log_;
};

TEST_F(FakeZenity, ChosenFilesPassTheFilterOrAreRefusedWithAWarning) {
    ScopedEnv path("PATH", dir_.path().c_str());
    ScopedEnv answer("ZENITY_ANSWER", "/games/Disc.CUE");
    EXPECT_EQ(launcher_native_file_picker_available(), 1);
    const char* patterns[] = {"*.cue", "*.bin"};
    char buffer[256];
    EXPECT_EQ(launcher_try_pick_file("Pick disc", patterns, 2, "Discs", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/games/Disc.CUE");
    std::string log = read_text(log_);
    EXPECT_NE(log.find("--title=Pick disc\n"), std::string::npos);
    EXPECT_NE(log.find("--file-filter=Discs | *.cue *.bin\n"), std::string::npos);
    EXPECT_EQ(log.find("--warning"), std::string::npos);

    answer.set("/games/disc.cue.bak");
    EXPECT_EQ(launcher_try_pick_file(nullptr, patterns, 1, nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    log = read_text(log_);
    EXPECT_NE(log.find("--warning\n--title=Select file\n--text=That file type is not allowed for this picker."),
              std::string::npos);
}

TEST_F(FakeZenity, CancelsFoldersSavesAndUnusableBuffers) {
    ScopedEnv path("PATH", dir_.path().c_str());
    ScopedEnv answer("ZENITY_ANSWER", "");
    char buffer[64] = "stale";
    EXPECT_EQ(launcher_pick_rom(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(launcher_try_pick_folder("F", nullptr, 0), -1);
    EXPECT_EQ(launcher_pick_folder("F", nullptr, 0), 0);
    EXPECT_EQ(launcher_try_pick_save_file("S", nullptr, 0, nullptr, nullptr, 4), -1);
    answer.set("/saves/new.mcd");
    EXPECT_EQ(launcher_try_pick_save_file(nullptr, nullptr, 0, nullptr, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/saves/new.mcd");
    answer.set("/saves");
    EXPECT_EQ(launcher_try_pick_folder_in("Cards", "/home/p", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/saves");
    const std::string log = read_text(log_);
    EXPECT_NE(log.find("--save\n--confirm-overwrite\n--title=Save file\n"), std::string::npos);
    EXPECT_NE(log.find("--directory\n--title=Cards\n--filename=/home/p/\n"), std::string::npos);
}

// A save request through the shell's picker: without a file name the dialog opens with none, with
// one it opens on it; the answer reaches the completion.
TEST_F(FakeZenity, SaveRequestsOpenOnTheirOfferedNameOnly) {
    ScopedEnv path("PATH", dir_.path().c_str());
    ScopedEnv answer("ZENITY_ANSWER", "/saves/new.mcd");
    auto m = std::make_unique<LauncherModel>();
    for (const char* offered : {"", "/saves/card2.mcd"}) {
        std::remove(log_.c_str());
        std::string chosen = "none";
        PickRequest r;
        r.kind = 1;
        r.patterns = {"*.mcd"};
        r.description = "Cards";
        r.start_path = offered;
        r.on_pick = [&chosen](const char* p) { chosen = p != nullptr ? p : "cancelled"; };
        ui_pick(m.get(), std::move(r));
        EXPECT_EQ(chosen, "/saves/new.mcd") << offered;
        const std::string log = read_text(log_);
        EXPECT_NE(log.find("--save\n--confirm-overwrite\n--title=Save file\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("--filename=") != std::string::npos, offered[0] != '\0') << log;
        EXPECT_NE(log.find("--file-filter=Cards | *.mcd\n"), std::string::npos) << log;
    }
}

TEST_F(FakeZenity, SelfTestShowsOneDialogAndPrintsItsOutcome) {
    ScopedEnv path("PATH", dir_.path().c_str());
    ScopedEnv answer("ZENITY_ANSWER", "/games/x.cue");
    ScopedEnv selftest("ZORV_UI_PICKER_SELFTEST", "no");
    testing::internal::CaptureStdout();
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/games/x.cue]\n"
              "[picker-selftest] builtin_fallback=no\n");
    for (const char* off : {"0", "false", ""}) {
        selftest.set(off);
        EXPECT_EQ(launcher_file_picker_selftest(), 0) << off;
    }
}

TEST(LauncherPickers, WithoutZenityTheBuiltInBrowserIsOffered) {
    ScratchDir empty{"no_zenity"};
    ScopedEnv path("PATH", empty.path().c_str());
    ScopedEnv selftest("ZORV_UI_PICKER_SELFTEST", "1");
    EXPECT_EQ(launcher_native_file_picker_available(), 0);
    char buffer[64] = "stale";
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=0\n[picker-selftest] result=0 path=[]\n"
              "[picker-selftest] builtin_fallback=yes\n");
}

}  // namespace

}  // namespace file_pickers_test
