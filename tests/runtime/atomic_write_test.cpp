// Atomic file write: links written through, modes kept, protected files refused, a failing disk,
// staged units, and the removal of temporaries left by processes that no longer run.
#include "runtime/atomic_write.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace atomic_write_test {

namespace {

namespace fs = std::filesystem;

class AtomicWrite : public testing::Test {
protected:
    void TearDown() override { atomic_write_set_fault(nullptr); }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.insert(e.path().filename().string());
        return out;
    }
    static mode_t mode_of(const fs::path& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    testsupport::ScratchDir dir{"atomic_write"};
};

int fails_on_thumb(const char* target) { return std::strstr(target, ".thumb") != nullptr ? 1 : 0; }

TEST_F(AtomicWrite, ALinkIsWrittenThroughAndStaysALink) {
    fs::create_directories(dir.path() / "real");
    testsupport::write_text(dir.path() / "real" / "settings.toml", "old");
    // A relative link to a relative link: the chain ends at the real file.
    fs::create_symlink("real/settings.toml", dir.path() / "middle");
    fs::create_symlink("middle", dir.path() / "settings.toml");
    std::string error;
    ASSERT_TRUE(psx::atomic_write_file(dir.file("settings.toml"), "new", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "settings.toml"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "middle"));
    EXPECT_EQ(testsupport::read_text(dir.path() / "real" / "settings.toml"), "new");
    EXPECT_EQ(names(), (std::set<std::string>{"middle", "real", "settings.toml"}));

    // A dangling link creates its target.
    fs::create_symlink("real/later.ini", dir.path() / "later.ini");
    ASSERT_TRUE(psx::atomic_write_file(dir.file("later.ini"), "made"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "later.ini"));
    EXPECT_EQ(testsupport::read_text(dir.path() / "real" / "later.ini"), "made");

    fs::create_symlink("loop", dir.path() / "loop");
    EXPECT_FALSE(psx::atomic_write_file(dir.file("loop"), "x", &error));
    EXPECT_EQ(error, "destination link cannot be followed");
}

TEST_F(AtomicWrite, TheFileKeepsItsModeAndAProtectedFileIsRefused) {
    const struct {
        mode_t mode;
        bool written;
    } cases[] = {{0640, true}, {0600, true}, {0664, true}, {0444, false}, {0400, false}};
    for (const auto& c : cases) {
        const fs::path file = dir.path() / ("f" + std::to_string(c.mode));
        testsupport::write_text(file, "old");
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        std::string error;
        EXPECT_EQ(psx::atomic_write_file(file.string(), "new", &error), c.written) << std::oct << c.mode;
        EXPECT_EQ(testsupport::read_text(file), c.written ? "new" : "old") << std::oct << c.mode;
        EXPECT_EQ(mode_of(file), c.mode) << std::oct << c.mode;
        if (!c.written) {
            EXPECT_EQ(error, "destination is write-protected");
        }
        chmod(file.c_str(), 0644);
    }
    EXPECT_EQ(names().size(), std::size(cases)) << "no temporary left behind";
}

TEST_F(AtomicWrite, AFailingDiskKeepsTheOldFile) {
    testsupport::write_text(dir.path() / "a.thumb", "old picture");
    atomic_write_set_fault(fails_on_thumb);
    std::string error;
    EXPECT_FALSE(psx::atomic_write_file(dir.file("a.thumb"), "new picture", &error));
    EXPECT_EQ(error, "temporary write failed");
    EXPECT_EQ(psx::atomic_write_last_failure(), "temporary write failed");
    EXPECT_EQ(testsupport::read_text(dir.path() / "a.thumb"), "old picture");
    EXPECT_TRUE(psx::atomic_write_file(dir.file("a.pst"), "state")) << "only the matching target fails";
    EXPECT_EQ(names(), (std::set<std::string>{"a.pst", "a.thumb"}));
}

TEST_F(AtomicWrite, AStagedWriteIsInPlaceOnlyWhenCommitted) {
    testsupport::write_text(dir.path() / "one", "old one");
    testsupport::write_text(dir.path() / "two", "old two");
    psx::AtomicWriteStage one, two;
    ASSERT_TRUE(psx::atomic_write_stage(dir.file("one"), "new one", &one));
    ASSERT_TRUE(psx::atomic_write_stage(dir.file("two"), "new two", &two));
    EXPECT_EQ(testsupport::read_text(dir.path() / "one"), "old one");
    EXPECT_EQ(names().size(), 4u) << "both temporaries wait beside their files";
    ASSERT_TRUE(psx::atomic_write_commit(&one));
    psx::atomic_write_discard(&two);
    EXPECT_EQ(testsupport::read_text(dir.path() / "one"), "new one");
    EXPECT_EQ(testsupport::read_text(dir.path() / "two"), "old two");
    EXPECT_EQ(names(), (std::set<std::string>{"one", "two"}));
    std::string error;
    EXPECT_FALSE(psx::atomic_write_commit(&two, &error)) << "a discarded stage is gone";
}

// A name already at the temporary path (a planted link, or the file of a crashed process whose id
// came back) is neither written through nor replaced, and the write still lands; the fresh name
// still names the process, so the stale sweep still knows whose it is.
TEST_F(AtomicWrite, ANameAtTheTemporaryPathIsPassedOver) {
    testsupport::write_text(dir.path() / "victim", "keep");
    const std::string temporary = "settings.toml.psxzorv-" + std::to_string(getpid()) + ".tmp";
    fs::create_symlink("victim", dir.path() / temporary);
    std::string error;
    ASSERT_TRUE(psx::atomic_write_file(dir.file("settings.toml"), "new", &error)) << error;
    EXPECT_EQ(testsupport::read_text(dir.path() / "settings.toml"), "new");
    EXPECT_EQ(testsupport::read_text(dir.path() / "victim"), "keep");
    EXPECT_TRUE(fs::is_symlink(dir.path() / temporary));
    EXPECT_EQ(names(), (std::set<std::string>{"settings.toml", "victim", temporary}));

    std::string name;
    const int fd = open_fresh_temporary(dir.file("settings.toml").c_str(), 0600, &name);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(name, dir.file("settings.toml.psxzorv-" + std::to_string(getpid()) + "-1.tmp"));
    EXPECT_EQ(atomic_write_remove_stale(dir.path().c_str()), 0) << "a live writer's names stay";
}

int writes_states(const char* base) { return std::strncmp(base, "state_", 6) == 0 ? 1 : 0; }

// What a start's sweep of a folder takes: temporaries this program makes whose writer has ended,
// never a player's file that merely looks like one.
TEST_F(AtomicWrite, OnlyOurTemporariesOfEndedProcessesAreRemoved) {
    const std::string dead = std::to_string(testsupport::ended_pid());
    const std::string alive = std::to_string(getppid());
    const std::string mine = std::to_string(getpid());
    struct Case {
        std::string name;
        bool in_folder, beside_card, with_check;  // removed by each sweep
    };
    const std::vector<Case> cases = {
        {"settings.toml.psxzorv-" + dead + ".tmp", true, true, true},
        {"settings.toml.psxzorv-" + dead + "-3.tmp", true, true, true},  // a fresh name past a taken one
        {"card1.mcd.psxzorv-" + dead + ".tmp", true, true, true},
        {".psxzorv-write.psxzorv-" + dead + ".tmp", true, true, true},
        {".psxzorv-write." + dead + ".tmp", true, true, true},  // marked by its base in earlier versions
        {".psxzorv-write.2." + dead + ".tmp", true, true, true},
        // Earlier versions' unmarked names: only where the file they belong to is known.
        {"card1.mcd.tmp." + dead + ".7", false, true, false},
        {"card1.mcd." + dead + ".tmp", false, true, false},
        {"card1.mcd.3." + dead + ".tmp", false, true, false},
        {"state_80010000_slot01.thumb." + dead + ".tmp", false, false, true},
        {"state_80010000_slot03.pst.1." + dead + ".tmp", false, false, true},
        {"state_80010000_slot01.pst.tmp." + dead + ".2", false, false, true},
        // The player's own files in the same forms.
        {"thesis." + dead + ".tmp", false, false, false},
        {"thesis.2023.tmp", false, false, false},
        {"photos.tmp.77777.1", false, false, false},
        {"photos.tmp." + dead + ".1", false, false, false},
        {"card2.mcd.tmp." + dead + ".1", false, false, false},
        {"card1.mcd.bak." + dead + ".tmp", false, false, false},
        {"card1.mcdx." + dead + ".tmp", false, false, false},
        {"mycard1.mcd.tmp." + dead + ".1", false, false, false},
        {"notes.tmp", false, false, false},
        {"state_80010000_slot04.pst.tmp", false, false, false},  // no process id to check
        {"thesis.psxzorv-" + dead + ".tmpx", false, false, false},
        {"thesis.psxzorv-" + dead + "x.tmp", false, false, false},
        {"thesis.psxzorv-" + dead + "-.tmp", false, false, false},
        {".psxzorv-" + dead + ".tmp", false, false, false},  // no name before the mark
        {"card1.mcd.tmp." + dead + ".x", false, false, false},
        {"card1.mcd.tmp." + dead, false, false, false},
        // Writers that still run.
        {"settings.toml.psxzorv-" + alive + ".tmp", false, false, false},
        {"card1.mcd.psxzorv-" + mine + "-1.tmp", false, false, false},
        {"card1.mcd.tmp." + alive + ".1", false, false, false},
        {"state_80010000_slot02.pst." + alive + ".tmp", false, false, false},
    };
    const auto sweep_and_check = [&](const char* sweep, bool Case::*removed, const std::function<int()>& run) {
        for (const Case& c : cases) testsupport::write_text(dir.path() / c.name, "keep");
        fs::create_directory(dir.path() / ("folder.psxzorv-" + dead + ".tmp"));
        int expected = 0;
        for (const Case& c : cases) expected += c.*removed ? 1 : 0;
        EXPECT_EQ(run(), expected) << sweep;
        for (const Case& c : cases) {
            EXPECT_EQ(fs::exists(dir.path() / c.name), !(c.*removed)) << sweep << ": " << c.name;
        }
        EXPECT_TRUE(fs::is_directory(dir.path() / ("folder.psxzorv-" + dead + ".tmp"))) << sweep;
    };
    sweep_and_check("folder", &Case::in_folder, [&] { return atomic_write_remove_stale(dir.path().c_str()); });
    sweep_and_check("beside the card", &Case::beside_card,
                    [&] { return atomic_write_remove_stale_beside(dir.file("card1.mcd").c_str()); });
    sweep_and_check("folder of states", &Case::with_check,
                    [&] { return atomic_write_remove_stale(dir.path().c_str(), writes_states); });
    EXPECT_EQ(atomic_write_remove_stale((dir.path() / "absent").c_str()), 0);
}

TEST_F(AtomicWrite, StaleTemporariesBesideALinkAreThoseOfItsTarget) {
    fs::create_directories(dir.path() / "cards");
    const std::string dead = std::to_string(testsupport::ended_pid());
    testsupport::write_text(dir.path() / "cards" / ("card1.mcd.tmp." + dead + ".3"), "partial");
    testsupport::write_text(dir.path() / "cards" / ("slot1.mcd.tmp." + dead + ".3"), "the player's");
    fs::create_symlink("cards/card1.mcd", dir.path() / "slot1.mcd");
    EXPECT_EQ(atomic_write_remove_stale_beside(dir.file("slot1.mcd").c_str()), 1);
    EXPECT_EQ(names(), (std::set<std::string>{"cards", "slot1.mcd"}));
    EXPECT_TRUE(fs::exists(dir.path() / "cards" / ("slot1.mcd.tmp." + dead + ".3")));
    EXPECT_FALSE(fs::exists(dir.path() / "cards" / ("card1.mcd.tmp." + dead + ".3")));
}

}  // namespace

}  // namespace atomic_write_test
