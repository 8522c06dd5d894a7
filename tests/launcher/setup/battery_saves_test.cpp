// Battery-save import and clear: the save is replaced or removed only when the copy before it worked,
// and the old save stays as "<save>.bak".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/setup/battery_saves.h"
#include "launcher/model/launcher_model.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace battery_saves_test {

namespace {

namespace fs = std::filesystem;

struct SaveFixture {
    testsupport::ScratchDir dir{"battery_saves"};
    std::string save = dir.file("game.srm");
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    SaveFixture() {
        game.battery_save_path = save.c_str();
        launcher_model_init(m.get(), nullptr, &game, nullptr);
    }
};

TEST(BatterySaves, ImportReplacesTheSaveAndKeepsTheOldOne) {
    struct Case {
        const char* name;
        bool save_exists;
        bool source_exists;
        int result;
        const char* save_after;  // null: no save
        const char* backup_after;
    };
    const Case cases[] = {
        {"over an old save", true, true, 1, "new", "old"},
        {"no save yet", false, true, 1, "new", nullptr},
        {"missing source", true, false, 0, "old", nullptr},
    };
    for (const Case& c : cases) {
        SaveFixture f;
        const std::string source = f.dir.file("picked.srm");
        if (c.save_exists) {
            ASSERT_TRUE(testsupport::write_text(f.save, "old"));
        }
        if (c.source_exists) {
            ASSERT_TRUE(testsupport::write_text(source, "new"));
        }
        EXPECT_EQ(launcher_model_import_sram(f.m.get(), source.c_str()), c.result) << c.name;
        EXPECT_EQ(fs::exists(f.save), c.save_after != nullptr) << c.name;
        if (c.save_after != nullptr) {
            EXPECT_EQ(testsupport::read_text(f.save), c.save_after) << c.name;
        }
        EXPECT_EQ(fs::exists(f.save + ".bak"), c.backup_after != nullptr) << c.name;
        if (c.backup_after != nullptr) {
            EXPECT_EQ(testsupport::read_text(f.save + ".bak"), c.backup_after) << c.name;
        }
        EXPECT_FALSE(fs::exists(f.save + ".import.tmp")) << c.name;
    }
}

TEST(BatterySaves, ImportOfTheSaveItselfOrWithoutASavePathDoesNothing) {
    SaveFixture f;
    ASSERT_TRUE(testsupport::write_text(f.save, "old"));
    EXPECT_EQ(launcher_model_import_sram(f.m.get(), f.save.c_str()), 0);
    EXPECT_FALSE(fs::exists(f.save + ".bak"));
    f.game.battery_save_path = nullptr;
    EXPECT_EQ(launcher_model_import_sram(f.m.get(), f.save.c_str()), 0);
    EXPECT_EQ(launcher_model_clear_sram(f.m.get()), 0);
    EXPECT_EQ(testsupport::read_text(f.save), "old");
}

TEST(BatterySaves, ClearRemovesTheSaveOnlyAfterItsBackup) {
    SaveFixture f;
    EXPECT_EQ(launcher_model_clear_sram(f.m.get()), 0);  // nothing to clear
    ASSERT_TRUE(testsupport::write_text(f.save, "old"));
    fs::create_directory(f.save + ".bak");  // the backup cannot be written
    EXPECT_EQ(launcher_model_clear_sram(f.m.get()), 0);
    EXPECT_EQ(testsupport::read_text(f.save), "old");
    fs::remove(f.save + ".bak");
    EXPECT_EQ(launcher_model_clear_sram(f.m.get()), 1);
    EXPECT_FALSE(fs::exists(f.save));
    EXPECT_EQ(testsupport::read_text(f.save + ".bak"), "old");
}

}  // namespace

}  // namespace battery_saves_test
