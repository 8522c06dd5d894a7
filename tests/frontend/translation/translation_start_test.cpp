// Start-up of the in-game translation: which folder's tables a run loads.
#include "frontend/translation/translation_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/startup/startup_state.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "text/tables/xlate_state.h"

namespace translation_start_test {

namespace {

namespace fs = std::filesystem;

class TranslationStart : public ::testing::Test {
protected:
    void SetUp() override {
        xlate_state_reset();
        for (const fs::path& folder : {dir.path() / "work/translations", dir.path() / "game/translations"}) {
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms(0755));
        }
        for (const char* folder : {"", "work", "game"}) fs::permissions(dir.path() / folder, fs::perms(0755));
        state.argv = argv;
        state.argc = 1;
        state.settings.has_language = true;
        state.settings.language = "en";
    }
    void TearDown() override { xlate_state_reset(); }
    void table(const fs::path& file, const char* hex) {
        ASSERT_TRUE(testsupport::write_text(file, std::string("[[entry]]\nsrc_hex = \"") + hex + "\"\nen = \"Hi\"\n"));
        fs::permissions(file, fs::perms(0644));
    }
    std::string start() {
        testsupport::ScopedChdir in_work(dir.path() / "work");
        testing::internal::CaptureStderr();
        start_translation(state);
        return testing::internal::GetCapturedStderr();
    }

    testsupport::ScratchDir dir{"translation_start"};
    testsupport::ScopedEnv lang_env{"PSX_LANG", nullptr};
    testsupport::ScopedEnv appimage{"APPIMAGE", nullptr};
    std::string program = (dir.path() / "game/psxzorv").string();
    char* argv[2] = {program.data(), nullptr};
    StartupState state;
};

// The working folder may be anyone's: its tables are never loaded, with or without game.toml.
TEST_F(TranslationStart, WithoutGameTomlTheTablesBesideTheProgramLoadNeverTheWorkingFolders) {
    table(dir.path() / "work/translations/planted.toml", "8261");
    EXPECT_EQ(start(), "[xlate] loaded 0 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 0 file(s) in " +
                           (dir.path() / "game/translations").string() + " (lang=en apply=off)\n");
    EXPECT_FALSE(xlate_state().apply.load());

    table(dir.path() / "game/translations/mine.toml", "8260");
    const std::string out = start();
    EXPECT_NE(out.find("from 1 file(s) in " + (dir.path() / "game/translations").string() + " (lang=en apply=on)"),
              std::string::npos)
        << out;
}

TEST_F(TranslationStart, WithGameTomlTheTablesBesideItLoad) {
    fs::create_directories(dir.path() / "project/translations");
    for (const char* folder : {"project", "project/translations"}) fs::permissions(dir.path() / folder, fs::perms(0755));
    table(dir.path() / "project/translations/title.toml", "8262");
    table(dir.path() / "game/translations/mine.toml", "8260");
    state.active_config_path = (dir.path() / "project/game.toml").string();
    const std::string out = start();
    EXPECT_NE(out.find("from 1 file(s) in " + (dir.path() / "project/translations").string()), std::string::npos) << out;
}

}  // namespace

}  // namespace translation_start_test
