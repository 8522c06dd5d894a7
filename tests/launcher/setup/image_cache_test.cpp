// The remembered image: looking it up at start-up, writing it on commit, and a locked selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/setup/image_cache.h"
#include "launcher/model/launcher_model.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace image_cache_test {

namespace {

class ImageCache : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"image_cache"};
    std::string rom = dir.file("game.sfc");
    std::string other = dir.file("other.sfc");
    std::string cache = dir.file("game.cfg");
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void SetUp() override {
        ASSERT_TRUE(testsupport::write_text(rom, "ROMDATA"));
        ASSERT_TRUE(testsupport::write_text(other, "OTHER"));
    }
    std::string lookup(const char* name, const char* hint) {
        char out[1024] = "untouched";
        return launcher_image_cache_lookup(name, hint, out, sizeof out) ? out : "-";
    }
};

TEST_F(ImageCache, LookupPrefersAnOpeningHintThenTheCacheFiles) {
    const std::string missing = dir.file("gone.sfc");
    struct Case {
        bool file;
        std::string text;  // content of the cache file
        const char* hint;
        std::string expected;
    };
    const Case cases[] = {
        {false, "", rom.c_str(), rom},
        {true, other + "\n", rom.c_str(), rom},
        {true, other + "\r\n", missing.c_str(), other},
        {true, other + "\nmore\n", nullptr, other},
        {true, missing + "\n", missing.c_str(), "-"},
        {true, "", "", "-"},
        {false, "", nullptr, "-"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(cache);
        if (c.file) {
            ASSERT_TRUE(testsupport::write_text(cache, c.text));
        }
        EXPECT_EQ(lookup(cache.c_str(), c.hint), c.expected) << (c.file ? c.text : "(no file)");
    }
}

TEST_F(ImageCache, OtherNamesAreTriedInTheCurrentFolder) {
    testsupport::ScopedChdir here(dir.path());
    EXPECT_EQ(lookup("game.cfg", nullptr), "-");
    ASSERT_TRUE(testsupport::write_text(dir.file("disc.cfg"), other + "\n"));
    EXPECT_EQ(lookup("game.cfg", nullptr), other);
    EXPECT_EQ(lookup("DISC.CFG", nullptr), "-");  // the same file is not tried twice under its own name
    EXPECT_EQ(lookup("disc.cfg", nullptr), other);
    ASSERT_TRUE(testsupport::write_text(dir.file("rom.cfg"), rom + "\n"));
    EXPECT_EQ(lookup("game.cfg", nullptr), rom);
    EXPECT_EQ(lookup(nullptr, nullptr), rom);
}

// A cache named with its folder (the data folder) has the other names beside it, never in the
// working folder.
TEST_F(ImageCache, ACacheInAFolderLooksOnlyInThatFolder) {
    const std::filesystem::path data = dir.path() / "data";
    const std::filesystem::path work = dir.path() / "work";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(work);
    testsupport::ScopedChdir here(work);
    ASSERT_TRUE(testsupport::write_text((work / "disc.cfg").string(), other + "\n"));
    ASSERT_TRUE(testsupport::write_text((work / "rom.cfg").string(), other + "\n"));
    const std::string named = (data / "rom.cfg").string();
    EXPECT_EQ(lookup(named.c_str(), nullptr), "-") << "the working folder's files are not the data folder's";
    ASSERT_TRUE(testsupport::write_text((data / "disc.cfg").string(), rom + "\n"));
    EXPECT_EQ(lookup(named.c_str(), nullptr), rom);
    ASSERT_TRUE(testsupport::write_text(named, other + "\n"));
    EXPECT_EQ(lookup(named.c_str(), nullptr), other);
}

TEST_F(ImageCache, ModelStartsWithTheCachedImageUnlessTheSelectionIsLocked) {
    ASSERT_TRUE(testsupport::write_text(cache, rom + "\n"));
    ZorvLauncherCGameInfo game{};
    game.system_name = "SUPER NINTENDO";
    game.image_cache_name = cache.c_str();
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    EXPECT_STREQ(m->image_path, rom.c_str());
    // A named image that is not there stays named, so that the player sees it missing.
    launcher_model_init(m.get(), nullptr, &game, "missing.sfc");
    EXPECT_STREQ(m->image_path, "missing.sfc");
    launcher_model_set_rom(m.get(), other.c_str());
    EXPECT_STREQ(m->image_path, other.c_str());

    game.disc_selection_locked = 1;
    launcher_model_init(m.get(), nullptr, &game, other.c_str());
    EXPECT_STREQ(m->image_path, other.c_str());
    const char* attempts[] = {rom.c_str(), nullptr, ""};
    for (const char* path : attempts) {
        launcher_model_set_rom(m.get(), path);
        EXPECT_STREQ(m->image_path, other.c_str());
    }
    std::filesystem::remove(other);
    launcher_model_set_rom(m.get(), other.c_str());  // the same image is checked again
    EXPECT_STREQ(m->image_size_text, "--");
}

TEST_F(ImageCache, CommitRemembersOnlyAGoodCartridgeImage) {
    static const char* const kSha1[] = {"0000000000000000000000000000000000000000"};
    ZorvLauncherCDisc discs[2] = {{1, nullptr, "a.sfc"}, {2, nullptr, "b.sfc"}};
    struct Case {
        const char* name;
        const char* system;
        bool fingerprint;
        bool setup_host;
        bool roster;
        bool written;
    };
    const Case cases[] = {
        {"cartridge without fingerprints", "SUPER NINTENDO", false, false, false, true},
        {"unverified cartridge", "SUPER NINTENDO", true, false, false, false},
        {"disc console", "PLAYSTATION", false, false, false, false},
        {"setup host", "SUPER NINTENDO", false, true, false, false},
        {"two-disc roster", "SUPER NINTENDO", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(cache);
        ZorvLauncherCGameInfo game{};
        game.system_name = c.system;
        game.image_cache_name = cache.c_str();
        game.disc_selection_locked = 1;  // no lookup: the hint is the image
        if (c.fingerprint) {
            game.rom_sha1 = kSha1;
            game.rom_sha1_count = 1;
        }
        game.setup_host = c.setup_host ? 1 : 0;
        if (c.roster) {
            game.discs = discs;
            game.disc_count = 2;
        }
        launcher_model_init(m.get(), nullptr, &game, rom.c_str());
        ZorvLauncherCSettings settings{};
        launcher_model_commit(m.get(), &settings);
        EXPECT_EQ(testsupport::read_text(cache), c.written ? std::filesystem::canonical(rom).string() + "\n" : "");
    }
}

}  // namespace

}  // namespace image_cache_test
