// The Game Boy binding store: its lines of runtime_prefs.ini, one slot per key, the rest of the file kept.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <string>

#include "launcher/bindings/gb_binds.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace gb_binds_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

class GbBinds : public ::testing::Test {
protected:
    void SetUp() override { vui_gb_binds_init(nullptr); }
    void TearDown() override { vui_gb_binds_init(nullptr); }
    const char* p() const { return path_.c_str(); }
    testsupport::ScratchDir dir_{"gb_binds"};
    std::string path_ = dir_.file("runtime_prefs.ini");
};

constexpr const char* kDefaultLines =
    "keyboard.up.0=key:82\nkeyboard.up.1=key:26\nkeyboard.down.0=key:81\nkeyboard.down.1=key:22\n"
    "keyboard.left.0=key:80\nkeyboard.left.1=key:4\nkeyboard.right.0=key:79\nkeyboard.right.1=key:7\n"
    "keyboard.a.0=key:29\nkeyboard.a.1=key:13\nkeyboard.b.0=key:27\nkeyboard.b.1=key:14\n"
    "keyboard.start.0=key:40\nkeyboard.start.1=none\nkeyboard.select.0=key:42\nkeyboard.select.1=key:229\n";

TEST_F(GbBinds, TheFirstChangeWritesOnlyTheStoresLines) {
    vui_gb_binds_init(p());
    ASSERT_EQ(vui_gb_binds_reset(p()), 1);
    EXPECT_EQ(read_text(path_), kDefaultLines);
}

TEST_F(GbBinds, FilesAreReadByTheirRules) {
    struct Case {
        const char* file;
        int action, slot, code;
    };
    const Case cases[] = {
        {"keyboard.b.1=key:29\n", 5, 1, SDL_SCANCODE_Z},                 // a hand-bound Z wins over a default Z
        {"keyboard.b.1=key:29\n", 4, 0, 0},
        {"keyboard.down.1=key:9\nkeyboard.left.0=key:9\n", 2, 0, 9},     // slot 0 before slot 1
        {"keyboard.down.1=key:9\nkeyboard.left.0=key:9\n", 1, 1, 0},
        {"keyboard.Up.0=key:4\n", 0, 0, SDL_SCANCODE_UP},                // letter case counts
        {"keyboard.up.2=key:4\n", 2, 1, SDL_SCANCODE_A},
        {"keyboard.start.1=none\n", 6, 1, 0},
        {"keyboard.select.1 = none\n", 7, 1, 0},
        {"  # keyboard.a.0=key:5\nkeyboard.a.0=bogus\n", 4, 0, SDL_SCANCODE_Z},
        {"keyboard.a.0  =  key:5  \n", 4, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(write_text(path_, c.file));
        vui_gb_binds_init(p());
        EXPECT_EQ(vui_gb_binds_get_slot(p(), c.action, c.slot), c.code);
    }
}

TEST_F(GbBinds, BindingAKeyTakesItFromEveryOtherSlot) {
    vui_gb_binds_init(p());
    ASSERT_EQ(vui_gb_binds_set(p(), 4, SDL_SCANCODE_W), 1);
    EXPECT_EQ(vui_gb_binds_get(p(), 4), SDL_SCANCODE_W);
    EXPECT_EQ(vui_gb_binds_get_slot(p(), 0, 1), 0) << "up's second key gave W away";
    EXPECT_EQ(vui_gb_binds_set(p(), 4, 600), 0) << "a code of 512 or more is refused";
    EXPECT_EQ(vui_gb_binds_set_slot(p(), 8, 0, 5), 0);
    EXPECT_EQ(vui_gb_binds_set_slot(p(), 0, 2, 5), 0);
    EXPECT_EQ(vui_gb_binds_get(p(), 4), SDL_SCANCODE_W);
    EXPECT_EQ(vui_gb_binds_get_slot(p(), 8, 0), 0);
}

TEST_F(GbBinds, OtherPreferencesStayInPlaceAndTheKeysReadBack) {
    ASSERT_TRUE(write_text(path_, "volume=7\r\n  keyboard.a.0 = key:5\r\n[video]\r\nscale=2"));
    vui_gb_binds_init(p());
    ASSERT_EQ(vui_gb_binds_set_slot(p(), 6, 1, SDL_SCANCODE_SPACE), 1);
    const std::string text = read_text(path_);
    EXPECT_EQ(text.rfind("volume=7\nkeyboard.a.0=key:5\n[video]\nscale=2\nkeyboard.up.0=key:82\n", 0), 0u) << text;
    EXPECT_NE(text.find("keyboard.start.1=key:44\n"), std::string::npos) << text;
    int32_t before[8][2];
    for (int a = 0; a < 8; ++a) {
        for (int s = 0; s < 2; ++s) before[a][s] = vui_gb_binds_get_slot(p(), a, s);
    }
    vui_gb_binds_init(p());
    for (int a = 0; a < 8; ++a) {
        for (int s = 0; s < 2; ++s) EXPECT_EQ(vui_gb_binds_get_slot(p(), a, s), before[a][s]) << a << " " << s;
    }
}

TEST_F(GbBinds, AFileThatCannotBeWrittenIsReported) {
    ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
    vui_gb_binds_init(p());
    EXPECT_EQ(vui_gb_binds_set(p(), 4, SDL_SCANCODE_W), 0);
    EXPECT_EQ(vui_gb_binds_get(p(), 4), SDL_SCANCODE_W) << "the change stays in memory";
}

}  // namespace

}  // namespace gb_binds_test
