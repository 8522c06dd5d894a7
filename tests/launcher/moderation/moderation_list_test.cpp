// The moderation list: reading moderation.ini, setting and removing entries, the file it writes and
// the joined list of blocked ids.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/moderation/moderation_list.h"
#include "support/files.h"
#include "support/permission_bound.h"
#include "support/scratch_dir.h"

namespace moderation_list_test {

namespace {

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

class Moderation : public ::testing::Test {
protected:
    void SetUp() override { zorv_moderation_load(dir_.path().c_str()); }
    void TearDown() override { zorv_moderation_load(dir_.path().c_str()); }
    void reload(const std::string& text) {
        ASSERT_TRUE(testsupport::write_text(file(), text));
        zorv_moderation_load(dir_.path().c_str());
    }
    std::string file() const { return (dir_.path() / "moderation.ini").string(); }
    std::string entry(int i, int32_t* level = nullptr) {
        char id[40] = "?";
        char label[64] = "?";
        if (zorv_moderation_get(i, id, sizeof id, label, sizeof label, level) == 0) return "-";
        return std::string(id) + "=" + label;
    }
    testsupport::ScratchDir dir_{"moderation"};
};

TEST_F(Moderation, ReadingKeepsSectionedEntriesOnly) {
    const std::string long_id(40, 'x');
    reload("orphan = before any section\n"
           "  [ignored] trailing words\n"
           "# comment\n"
           "; comment\n"
           "\n"
           "  a1 =  Alice  \r\n"
           "a2\n"
           " = no id\n" +
           long_id + " = too long\n"
           "[other]\n"
           "z9 = under an unknown section\n"
           "[blocked]\n"
           "b1=Bob\n"
           "a1 = duplicates are kept on reading\n");
    ASSERT_EQ(zorv_moderation_count(), 4);
    int32_t level = -1;
    EXPECT_EQ(entry(0, &level), "a1=Alice");
    EXPECT_EQ(level, 1);
    EXPECT_EQ(entry(1), "a2=");
    EXPECT_EQ(entry(2, &level), "b1=Bob");
    EXPECT_EQ(level, 2);
    EXPECT_EQ(entry(3), "a1=duplicates are kept on reading");
    EXPECT_EQ(entry(4), "-");
    EXPECT_EQ(entry(-1), "-");
    EXPECT_EQ(zorv_moderation_level("z9"), 0);
    EXPECT_EQ(zorv_moderation_level(""), 0);
    EXPECT_EQ(zorv_moderation_level(nullptr), 0);
}

// The list is found by name beside the program: one another user owns, or that others can write,
// is passed over with one line; without the program's folder the working folder is not read.
TEST_F(Moderation, AListThePlayerCannotTrustIsPassedOver) {
    const std::string text = "[blocked]\nplanted = Planted\n";
    ASSERT_TRUE(testsupport::write_text(dir_.path() / "moderation.ini", text));
    chmod((dir_.path() / "moderation.ini").c_str(), 0666);
    testing::internal::CaptureStderr();
    zorv_moderation_load(dir_.path().c_str());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(zorv_moderation_is_blocked("planted"), 0);
    EXPECT_NE(said.find("psxzorv: passing over " + (dir_.path() / "moderation.ini").string()), std::string::npos) << said;
    if (geteuid() == 0) {
        chmod((dir_.path() / "moderation.ini").c_str(), 0644);
        ASSERT_EQ(chown((dir_.path() / "moderation.ini").c_str(), 4242, 4242), 0);
        testing::internal::CaptureStderr();
        zorv_moderation_load(dir_.path().c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(zorv_moderation_is_blocked("planted"), 0) << "another user's list";
    }
    // The player's own list is read.
    std::filesystem::remove(dir_.path() / "moderation.ini");
    ASSERT_TRUE(testsupport::write_text(dir_.path() / "moderation.ini", text));
    chmod((dir_.path() / "moderation.ini").c_str(), 0644);
    zorv_moderation_load(dir_.path().c_str());
    EXPECT_EQ(zorv_moderation_is_blocked("planted"), 1);
    // No folder: nothing is read from the working folder.
    testsupport::ScopedChdir here(dir_.path());
    zorv_moderation_load(nullptr);
    EXPECT_EQ(zorv_moderation_is_blocked("planted"), 0);
}

TEST_F(Moderation, AMissingFileIsAnEmptyListAndAnEmptyListIsTheHeaderAlone) {
    EXPECT_EQ(zorv_moderation_count(), 0);
    EXPECT_EQ(zorv_moderation_save(), 0);
    EXPECT_EQ(testsupport::read_text(file()), kHeader);
}

TEST_F(Moderation, BlockingAnIgnoredPlayerMovesItsLine) {
    EXPECT_EQ(zorv_moderation_set("a1", "Alice", 1), 0);
    EXPECT_EQ(testsupport::read_text(file()), std::string(kHeader) + "\n[ignored]\na1 = Alice\n");
    EXPECT_EQ(zorv_moderation_set("a1", "", 2), 0);
    EXPECT_EQ(zorv_moderation_count(), 1);
    EXPECT_EQ(entry(0), "a1=Alice") << "an empty label keeps the old one";
    EXPECT_EQ(zorv_moderation_is_ignored("a1"), 1);
    EXPECT_EQ(zorv_moderation_is_blocked("a1"), 1);
    EXPECT_EQ(testsupport::read_text(file()), std::string(kHeader) + "\n[blocked]\na1 = Alice\n");
    EXPECT_EQ(zorv_moderation_set("a1", "Alicia", 1), 0);
    EXPECT_EQ(entry(0), "a1=Alicia");
    EXPECT_EQ(zorv_moderation_is_blocked("a1"), 0);
}

TEST_F(Moderation, RemovingMovesTheLastEntryIntoThePlace) {
    zorv_moderation_set("a", "A", 1);
    zorv_moderation_set("b", "B", 2);
    zorv_moderation_set("c", "C", 1);
    zorv_moderation_set("d", "D", 1);
    EXPECT_EQ(zorv_moderation_set("b", nullptr, 0), 0);
    ASSERT_EQ(zorv_moderation_count(), 3);
    EXPECT_EQ(entry(0), "a=A");
    EXPECT_EQ(entry(1), "d=D");
    EXPECT_EQ(entry(2), "c=C");
    EXPECT_EQ(testsupport::read_text(file()), std::string(kHeader) + "\n[ignored]\na = A\nd = D\nc = C\n");
    // Removing the last of three leaves the first two in their order; unknown and empty ids change nothing.
    zorv_moderation_set("c", nullptr, 0);
    zorv_moderation_set("zz", nullptr, 0);
    zorv_moderation_set("", "x", 1);
    zorv_moderation_set(nullptr, "x", 1);
    EXPECT_EQ(zorv_moderation_count(), 2);
    EXPECT_EQ(entry(0), "a=A");
    EXPECT_EQ(entry(1), "d=D");
}

TEST_F(Moderation, LongIdsAreSkippedOnReadingAndCutWhenSet) {
    const std::string id40(40, 'q');
    reload("[blocked]\n" + id40 + " = Q\n" + id40.substr(0, 39) + " = fits\n");
    ASSERT_EQ(zorv_moderation_count(), 1);
    zorv_moderation_load(dir_.path().c_str());
    ASSERT_EQ(zorv_moderation_count(), 1);
    zorv_moderation_set(id40.c_str(), "Q", 1);
    EXPECT_EQ(zorv_moderation_count(), 1) << "the cut id is the one already listed";
    EXPECT_EQ(entry(0), id40.substr(0, 39) + "=Q");
    const std::string other(45, 'r');
    zorv_moderation_set(other.c_str(), std::string(80, 'L').c_str(), 2);
    EXPECT_EQ(entry(1), other.substr(0, 39) + "=" + std::string(63, 'L'));
}

TEST_F(Moderation, TheBlockedListHoldsWholeIdsThatFit) {
    zorv_moderation_set("abc", nullptr, 2);
    zorv_moderation_set("ign", nullptr, 1);
    zorv_moderation_set("defg", nullptr, 2);
    struct Case {
        size_t size;
        const char* text;
    };
    const Case cases[] = {{64, "abc;defg"}, {9, "abc;defg"}, {8, "abc"}, {4, "abc"}, {3, ""}, {1, ""}};
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(zorv_moderation_blocked_list(buffer, c.size), 8) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
    }
    EXPECT_EQ(zorv_moderation_blocked_list(nullptr, 0), 8);
    zorv_moderation_set("abc", nullptr, 0);
    zorv_moderation_set("defg", nullptr, 0);
    EXPECT_EQ(zorv_moderation_blocked_list(nullptr, 0), 0);
}

TEST_F(Moderation, AFolderThatCannotTakeTheFileKeepsTheListInMemory) {
    zorv_moderation_load((dir_.path() / "missing" / "folder").c_str());
    EXPECT_EQ(zorv_moderation_set("a1", "Alice", 2), -1);
    EXPECT_EQ(zorv_moderation_is_blocked("a1"), 1);
    EXPECT_EQ(zorv_moderation_save(), -1);
}

TEST_F(Moderation, AnExistingFileIsReplacedWhole) {
    reload("[ignored]\nold = Old\n");
    zorv_moderation_set("new", "New", 2);
    EXPECT_EQ(testsupport::read_text(file()), std::string(kHeader) + "\n[ignored]\nold = Old\n\n[blocked]\nnew = New\n");
    EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
}

TEST_F(Moderation, ARemoteNameCannotForgeLinesOfTheFile) {
    // A lobby display name is outside input: a line feed in it must not start a [blocked] entry.
    ASSERT_EQ(zorv_moderation_set("a1", "Mallory\n[blocked]\nvictim = x\r\x7f", 1), 0);
    EXPECT_EQ(entry(0), "a1=Mallory [blocked] victim = x  ");
    zorv_moderation_load(dir_.path().c_str());
    ASSERT_EQ(zorv_moderation_count(), 1);
    EXPECT_EQ(zorv_moderation_level("victim"), 0);
    EXPECT_EQ(entry(0), "a1=Mallory [blocked] victim = x") << "trailing blanks go on reading";
}

TEST_F(Moderation, IdsThatWouldNotReadBackAreRefused) {
    const char* const refused[] = {"a\nb", "a=b", " a", "a\t", "#a", ";a", "[blocked]", "a\rb", "a\x7f"};
    for (const char* id : refused) {
        EXPECT_EQ(zorv_moderation_set(id, "X", 2), -1) << id;
        EXPECT_EQ(zorv_moderation_level(id), 0) << id;
    }
    EXPECT_EQ(zorv_moderation_count(), 0);
    EXPECT_FALSE(std::filesystem::exists(file())) << "nothing was saved";
    EXPECT_EQ(zorv_moderation_set("a-b.c_d", "X", 2), 0);
}

TEST_F(Moderation, AFailedWriteKeepsTheOldFile) {
    reload("[ignored]\nold = Old\n");
    const std::string before = testsupport::read_text(file());
    int result = 0;
    {
        testsupport::PermissionBoundScope bound;
        ASSERT_TRUE(bound.active());
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        result = zorv_moderation_set("new", "New", 2);
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(zorv_moderation_is_blocked("new"), 1) << "kept in memory";
    EXPECT_EQ(testsupport::read_text(file()), before);
}

TEST_F(Moderation, AnEntryReadWithAControlByteCanBeBlockedAndRemoved) {
    // A hand-edited file may hold an id with a control byte: it writes back as it was read.
    reload("[ignored]\nodd\x01id = Odd\nplain = Plain\n");
    ASSERT_EQ(zorv_moderation_count(), 2);
    EXPECT_EQ(zorv_moderation_set("odd\x01id", nullptr, 2), 0);
    EXPECT_EQ(zorv_moderation_is_blocked("odd\x01id"), 1);
    zorv_moderation_load(dir_.path().c_str());
    EXPECT_EQ(zorv_moderation_is_blocked("odd\x01id"), 1) << testsupport::read_text(file());
    EXPECT_EQ(entry(1), "odd\x01id=Odd");
    EXPECT_EQ(zorv_moderation_set("odd\x01id", nullptr, 0), 0);
    EXPECT_EQ(zorv_moderation_count(), 1);
    zorv_moderation_load(dir_.path().c_str());
    EXPECT_EQ(zorv_moderation_level("odd\x01id"), 0);
    EXPECT_EQ(zorv_moderation_level("plain"), 1);
    // The same id is refused when it is not listed yet.
    EXPECT_EQ(zorv_moderation_set("odd\x01id", "Odd", 2), -1);
}

}  // namespace

}  // namespace moderation_list_test
