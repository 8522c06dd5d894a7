// state.toml: the byte-exact layout, round trips of awkward texts, refusals, and that a save killed
// midway never leaves a broken file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "mods/package_store/package_manager.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace state_file_test {

namespace fs = std::filesystem;
using PSXZorvV4::ModFeatureSelection;
using PSXZorvV4::ModPackageManager;
using PSXZorvV4::ModSelection;

namespace {

const char kLegacy[] =
    "format_version = 13\nid = \"a\"\nversion = \"1.0.0\"\nname = \"A\"\n[[target]]\ngame_id = \"SLUS-00001\"\n";
const char kFeatures[] =
    "format_version = 13\nid = \"b\"\nversion = \"2.0.0\"\nname = \"B\"\n[[target]]\ngame_id = \"SLUS-00001\"\n"
    "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\nquick = true\n"
    "[[feature]]\nid = \"g\"\nname = \"G\"\n";

struct State {
    testsupport::ScratchDir scratch{"mod_state"};
    fs::path root = scratch.path() / "mods";
    ModPackageManager store{root};
    fs::path file = root / "state.toml";

    State() { PSXZorvV4::ModPackageManager::set_user_state_dir({}); }
    ~State() { PSXZorvV4::ModPackageManager::set_user_state_dir({}); }

    void catalogue() {
        for (const auto& [where, text] : {std::pair{"installed/a/1.0.0", kLegacy}, std::pair{"installed/b/2.0.0", kFeatures}}) {
            fs::create_directories(root / where);
            ASSERT_TRUE(testsupport::write_text(root / where / "manifest.toml", text));
        }
        std::string error;
        ASSERT_TRUE(store.scan(&error)) << error;
        ASSERT_EQ(store.packages.size(), 2u);
    }
    void save() {
        std::string error;
        ASSERT_TRUE(store.save_state(&error)) << error;
    }
    std::string load_error(const std::string& text) {
        fs::create_directories(root);
        EXPECT_TRUE(testsupport::write_text(file, text));
        std::string error;
        if (store.load_state(&error)) return "loaded";
        const std::string prefix = file.string() + ": ";
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        return error.substr(prefix.size());
    }
};

TEST(StateFile, EmptyStoreWritesOnlyTheFormatLine) {
    State t;
    t.save();
    EXPECT_EQ(testsupport::read_text(t.file), "format_version = 2\n");
    EXPECT_FALSE(fs::exists(t.root / "state.toml.tmp"));
}

// A save of the state already stored leaves the file alone (same inode); a changed state, or a
// stored file of the same length but other bytes, is written anew.
TEST(StateFile, UnchangedStateIsNotWrittenAgain) {
    State t;
    t.save();
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(t.file.c_str(), &st), 0);
        return st.st_ino;
    };
    const ino_t first = inode();
    t.save();
    EXPECT_EQ(inode(), first);
    ASSERT_TRUE(testsupport::write_text(t.file, "format_version = 3\n"));
    const ino_t edited = inode();
    t.save();
    EXPECT_NE(inode(), edited);
    EXPECT_EQ(testsupport::read_text(t.file), "format_version = 2\n");
    t.store.shared_sources["music"] = "/data/music";
    t.save();
    EXPECT_NE(testsupport::read_text(t.file), "format_version = 2\n");
    EXPECT_FALSE(fs::exists(t.root / "state.toml.tmp"));
}

TEST(StateFile, GoldenLayoutAndRoundTrip) {
    State t;
    t.catalogue();
    t.store.quick_mods["b/g"] = true;
    t.store.shared_sources["music"] = "/data/music";
    t.store.selections["a"] = ModSelection{true, "1.0.0", {{"speed", "3"}}, {}};
    ModSelection& b = t.store.selections["b"];
    b.features["f"] = ModFeatureSelection{};  // follows the manifest default (on)
    b.features["g"] = ModFeatureSelection{false, true, {{"o.x", "v"}, {"level", "2"}}, {{"tex", "/p/t"}}};
    t.store.selections["z"].features["q"] = ModFeatureSelection{true, false, {}, {}};  // dormant
    t.save();
    EXPECT_EQ(testsupport::read_text(t.file),
              "format_version = 2\n"
              "\n[quick_mods]\n\"b/g\" = true\n"
              "\n[sources]\n\"music\" = \"/data/music\"\n"
              "\n[[package]]\nid = \"a\"\nversion = \"1.0.0\"\nenabled = true\n[package.values]\nspeed = \"3\"\n"
              "\n[[package]]\nid = \"b\"\n"
              "\n[[package]]\nid = \"z\"\n"
              "\n[[feature]]\npackage_id = \"b\"\nid = \"f\"\nenabled = true\n"
              "\n[[feature]]\npackage_id = \"b\"\nid = \"g\"\nenabled = false\n[feature.values]\nlevel = \"2\"\n"
              "\"o.x\" = \"v\"\n[feature.resources]\ntex = \"/p/t\"\n"
              "\n[[feature]]\npackage_id = \"z\"\nid = \"q\"\nenabled = true\n");
    const auto saved = t.store.selections;
    std::string error;
    ASSERT_TRUE(t.store.load_state(&error)) << error;
    EXPECT_EQ(t.store.quick_mods, (std::map<std::string, bool>{{"b/g", true}}));
    EXPECT_EQ(t.store.shared_sources.at("music"), "/data/music");
    EXPECT_EQ(t.store.selections.at("a").values, saved.at("a").values);
    EXPECT_TRUE(t.store.selections.at("a").enabled);
    const ModFeatureSelection& f = t.store.selections.at("b").features.at("f");
    EXPECT_TRUE(f.enabled && f.enabled_set);
    EXPECT_EQ(t.store.selections.at("b").features.at("g").values, saved.at("b").features.at("g").values);
    EXPECT_EQ(t.store.selections.at("b").features.at("g").resource_paths.at("tex"), "/p/t");
    EXPECT_TRUE(t.store.selections.at("z").features.at("q").enabled);
}

TEST(StateFile, AwkwardTextsReadBackUnchanged) {
    State t;
    const std::string awkward = "say \"hi\" C:\\dir\\ line\nfeed\rreturn\ttab\x01 end";
    t.store.shared_sources["s"] = awkward;
    t.store.selections["p"].features["f"] = ModFeatureSelection{true, true, {{"o", awkward}}, {{"r", awkward}}};
    t.save();
    std::string error;
    ASSERT_TRUE(t.store.load_state(&error)) << error;
    EXPECT_EQ(t.store.shared_sources.at("s"), awkward);
    EXPECT_EQ(t.store.selections.at("p").features.at("f").values.at("o"), awkward);
    EXPECT_EQ(t.store.selections.at("p").features.at("f").resource_paths.at("r"), awkward);
}

TEST(StateFile, ReadingRules) {
    State t;
    ASSERT_EQ(t.load_error("format_version = 2\n"
                           "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n"
                           "[[package]]\nid = \"p\"\nversion = \"9.0.0\"\n[package.values]\nn = 3\nb = true\ns = \"x\"\n"
                           "[[package]]\nid = \"p\"\nenabled = true\n[package.values]\nn = -4\n"
                           "[[feature]]\npackage_id = \"lone\"\nid = \"g\"\nenabled = false\n"
                           "[quick_mods]\n\"any key\" = true\nskipped = 1\n"),
              "loaded");
    const ModSelection& p = t.store.selections.at("p");
    EXPECT_TRUE(p.enabled);  // the second [[package]] wins
    EXPECT_EQ(p.version, "");
    EXPECT_EQ(p.values, (std::map<std::string, std::string>{{"n", "-4"}}));
    EXPECT_TRUE(p.features.at("f").enabled);  // attached after every [[package]]
    const ModSelection& lone = t.store.selections.at("lone");
    EXPECT_FALSE(lone.enabled);
    EXPECT_TRUE(lone.features.at("g").enabled_set);
    EXPECT_EQ(t.store.quick_mods, (std::map<std::string, bool>{{"any key", true}}));

    ASSERT_EQ(t.load_error("format_version = 1\n[[package]]\nid = \"p\"\n[package.values]\nn = 3\nb = true\n"
                           "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n"),
              "loaded");
    EXPECT_EQ(t.store.selections.at("p").values, (std::map<std::string, std::string>{{"b", "true"}, {"n", "3"}}));
    EXPECT_TRUE(t.store.selections.at("p").features.empty());
}

TEST(StateFile, RefusedFiles) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"format_version = 3\n", "unsupported state format_version"},
        {"format_version = 2\n[[package]]\nid = \"p\"\n[package.values]\nx = 1.5\n", "state option values must be scalar"},
        {"format_version = 2\n[[package]]\nid = \"Bad\"\n", "invalid state package id"},
        {"format_version = 2\n[sources]\n\"bad id\" = \"/x\"\n", "invalid shared source binding"},
        {"format_version = 2\n[sources]\ns = 1\n", "invalid shared source binding"},
        {"format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \".f\"\nenabled = true\n", "invalid state feature identity"},
        {"format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\nvalues = { x = [1] }\n",
         "state feature option values must be scalar"},
        {"format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\nresources = { \"R\" = \"/x\" }\n",
         "invalid state feature resource id"},
        {"format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\nresources = { r = 1 }\n",
         "state feature resource paths must be strings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        State t;
        EXPECT_EQ(t.load_error(c.text), c.error);
    }
    // The TOML library's own errors: a missing required key and broken syntax, each on one line.
    for (const std::string text : {"format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\n", "format_version = \n"}) {
        State t;
        const std::string error = t.load_error(text);
        EXPECT_NE(error, "loaded");
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// A state.toml that is a link to a device, or larger than any state, is refused before it is read.
TEST(StateFile, FileKindAndSizeAreCheckedBeforeReading) {
    State t;
    fs::create_directories(t.root);
    fs::create_symlink("/dev/zero", t.file);
    std::string error;
    EXPECT_FALSE(t.store.load_state(&error));
    EXPECT_EQ(error, t.file.string() + ": state.toml is not a regular file");
    fs::remove(t.file);
    fs::create_directory(t.file);
    EXPECT_FALSE(t.store.load_state(&error));
    EXPECT_EQ(error, t.file.string() + ": state.toml is not a regular file");
    fs::remove(t.file);
    ASSERT_TRUE(testsupport::write_text(t.file, "format_version = 2\n"));
    fs::resize_file(t.file, uintmax_t(64) << 20);  // sparse: nothing is written
    EXPECT_FALSE(t.store.load_state(&error));
    EXPECT_EQ(error, t.file.string() + ": state.toml is too large");
}

TEST(StateFile, FailedSaveKeepsTheOldFileAndQuickFlagUndoes) {
    State t;
    t.catalogue();
    t.save();
    fs::create_directories(t.root / "state.toml.tmp");  // the temporary cannot be opened
    std::string error;
    EXPECT_FALSE(t.store.set_quick_visible("b", "g", true, &error));
    EXPECT_EQ(error, "cannot write " + (t.root / "state.toml.tmp").string());
    EXPECT_TRUE(t.store.quick_mods.empty());
    EXPECT_EQ(testsupport::read_text(t.file), "format_version = 2\n");
    EXPECT_FALSE(t.store.set_quick_visible("b", "nope", true, &error));
    EXPECT_EQ(error, "unknown feature: b/nope");
    EXPECT_TRUE(t.store.quick_visible("b", "f"));  // the manifest's quick flag
    EXPECT_FALSE(t.store.quick_visible("b", "g"));
    fs::remove(t.root / "state.toml.tmp");
    ASSERT_TRUE(t.store.set_quick_visible("b", "f", false, &error)) << error;
    EXPECT_FALSE(t.store.quick_visible("b", "f"));
}

// A text the reader would refuse (a path byte that is not UTF-8) is never written: the old file
// stays and still loads.
TEST(StateFile, SaveRefusesWhatTheReaderRefuses) {
    State t;
    t.store.selections["p"].features["f"] = ModFeatureSelection{true, true, {}, {{"r", "/old"}}};
    t.save();
    const std::string before = testsupport::read_text(t.file);
    t.store.selections["p"].features["f"].resource_paths["r"] = "/mods/\xFF";
    std::string error;
    EXPECT_FALSE(t.store.save_state(&error));
    EXPECT_EQ(error.rfind("cannot store state: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(testsupport::read_text(t.file), before);
    EXPECT_FALSE(fs::exists(t.root / "state.toml.tmp"));
    ASSERT_TRUE(t.store.load_state(&error)) << error;
    EXPECT_EQ(t.store.selections.at("p").features.at("f").resource_paths.at("r"), "/old");
}

TEST(StateFile, UserStateFolderHoldsTheFile) {
    State t;
    const fs::path user = t.scratch.path() / "user";
    ModPackageManager::set_user_state_dir(user);
    EXPECT_EQ(t.store.state_dir(), user);
    t.save();
    EXPECT_TRUE(fs::exists(user / "state.toml"));
    EXPECT_FALSE(fs::exists(t.file));
}

// Under umask 000 the mods folder and the state file it makes are writable by their user alone; a
// world-writable temporary an interrupted save left is not what the new file is written through.
TEST(StateFile, UnderAnOpenUmaskTheFolderAndFileAreTheUsersAlone) {
    State t;
    const fs::path user = t.scratch.path() / "data" / "mods";
    ModPackageManager::set_user_state_dir(user);
    testsupport::ScopedUmask open_umask(0);
    t.save();
    struct stat st;
    for (const fs::path& made : {user.parent_path(), user, user / "state.toml"}) {
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, fs::is_directory(made) ? 0755u : 0644u) << made;
    }
    ASSERT_TRUE(testsupport::write_text(user / "state.toml.tmp", "left"));
    fs::permissions(user / "state.toml.tmp", fs::perms::all);
    t.store.selections["p"].features["f"] = ModFeatureSelection{true, true, {}, {}};
    fs::remove(user / "state.toml");
    t.save();
    ASSERT_EQ(stat((user / "state.toml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(fs::exists(user / "state.toml.tmp"));
}

// A save killed at any moment leaves state.toml either the old text or the new one, never a part.
TEST(StateFile, KilledSaveNeverLeavesABrokenFile) {
    State t;
    ModSelection big;
    ModFeatureSelection& feature = big.features["f"];
    feature.enabled_set = true;
    for (int i = 0; i < 2000; ++i) feature.values["option_" + std::to_string(i)] = std::string(40, 'v');
    for (int round = 0; round < 8; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ModPackageManager writer(t.root);
            for (int i = 0;; ++i) {
                writer.selections.clear();
                writer.selections["p" + std::to_string(i % 3)] = big;
                writer.save_state(nullptr);
            }
        }
        usleep(static_cast<useconds_t>(2000 + round * 3000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (!fs::exists(t.file)) continue;
        std::string error;
        ASSERT_TRUE(t.store.load_state(&error)) << error;
        ASSERT_EQ(t.store.selections.size(), 1u);
        EXPECT_EQ(t.store.selections.begin()->second.features.at("f").values.size(), 2000u);
    }
}

}  // namespace

}  // namespace state_file_test
