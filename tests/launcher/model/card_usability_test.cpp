// What the launcher says of a memory-card file before PLAY: nothing for a card the game can use or
// create, a reason for one the game would leave out of its slot.
#include "launcher/model/card_usability.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace card_usability_test {

namespace {

TEST(CardUsability, UsableCardsHaveNoNote) {
    testsupport::ScratchDir dir("card_usability");
    ASSERT_TRUE(testsupport::write_text(dir.file("card1.mcd"), std::string(131072, '\0')));
    char note[256] = "untouched";
    for (const std::string& path : {dir.file("card1.mcd"), dir.file("card2.mcd"), dir.file("new/deeper/card2.mcd")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(launcher_card_unusable_note(path.c_str(), note, sizeof note), 0);
    }
    EXPECT_STREQ(note, "untouched");
    EXPECT_EQ(launcher_card_unusable_note("", note, sizeof note), 0);
    EXPECT_EQ(launcher_card_unusable_note(nullptr, note, sizeof note), 0);
}

TEST(CardUsability, AFolderOfTheCardsNameIsSaid) {
    testsupport::ScratchDir dir("card_usability");
    ASSERT_EQ(mkdir(dir.file("card1.mcd").c_str(), 0755), 0);
    char note[256] = {};
    EXPECT_EQ(launcher_card_unusable_note(dir.file("card1.mcd").c_str(), note, sizeof note), 1);
    EXPECT_STREQ(note, "card1.mcd is a folder, not a card file: the game runs without this card.");
}

// Root reads and writes past the permission bits, so these hold for other users only.
TEST(CardUsability, AReadOnlyFolderOrCardIsSaid) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    testsupport::ScratchDir dir("card_usability");
    const std::string folder = dir.file("cards");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::write_text(folder + "/card1.mcd", std::string(131072, '\0')));
    ASSERT_EQ(chmod((folder + "/card1.mcd").c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    char note[256] = {};
    EXPECT_EQ(launcher_card_unusable_note((folder + "/card2.mcd").c_str(), note, sizeof note), 1);
    EXPECT_EQ(std::string(note), "No card can be created as card2.mcd in " + folder +
                                     " (Permission denied): the game runs without this card.");
    EXPECT_EQ(launcher_card_unusable_note((folder + "/card1.mcd").c_str(), note, sizeof note), 1);
    EXPECT_STREQ(note, "card1.mcd cannot be written (Permission denied): the game reads it, but saves to it fail.");
    chmod(folder.c_str(), 0755);
}

}  // namespace

}  // namespace card_usability_test
