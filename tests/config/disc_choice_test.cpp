// Disc choice for a game run: the program's discs of a set, the selected disc and the relocation file.
#include "config/disc_and_bios/disc_choice.h"

#include <gtest/gtest.h>

#include <fstream>

#include "config/disc_and_bios/disc_roster.h"
#include "config/disc_and_bios/tas_disc_relocation.h"
#include "support/scratch_dir.h"

namespace disc_choice_test {

namespace {

using Paths = std::vector<std::string>;

TEST(DiscRosterProgramSubset, PicksTheNumberedDiscsInSubsetOrder) {
    const Paths set = {"/d/a.cue", "/d/b.cue", "/d/c.cue"};
    EXPECT_EQ(PSXZorvV4::disc_roster_program_subset(set, {}), set);
    EXPECT_EQ(PSXZorvV4::disc_roster_program_subset(set, {2, 5}), Paths{"/d/b.cue"});
    EXPECT_EQ(PSXZorvV4::disc_roster_program_subset(set, {3, 0, -1, 1, 3}), (Paths{"/d/c.cue", "/d/a.cue", "/d/c.cue"}));
}

TEST(ResolveSelectedDisc, SelectsOnlyWithinASetOfTwoOrMore) {
    const Paths set = {"/d/a.cue", "/d/b.cue", "/d/c.cue"};
    struct Case {
        Paths roster;
        int selected;
        std::string current;
        std::string want;
    };
    for (const Case& c : std::vector<Case>{
             {set, 2, "/d/a.cue", "/d/b.cue"},
             {set, 2, "/d/./b.cue", "/d/./b.cue"},  // already the selected disc: unchanged, as given
             {set, 4, "/d/a.cue", "/d/a.cue"},
             {set, 0, "/d/a.cue", "/d/a.cue"},
             {{"/d/a.cue"}, 1, "/x/other.cue", "/x/other.cue"},
         }) {
        EXPECT_EQ(resolve_selected_disc(c.roster, c.selected, c.current), c.want) << c.selected << " " << c.current;
    }
}

TEST(ResolvePersistedDiscPath, EmptyStaysEmptyAndRelativePathsUseTheBase) {
    EXPECT_TRUE(resolve_persisted_disc_path("", "/base").empty());
    EXPECT_EQ(resolve_persisted_disc_path("games/x.iso", "/base"), "/base/games/x.iso");
}

// A relocation of a two-disc roster, with a digest that reads the file's text.
class Relocation : public ::testing::Test {
protected:
    void SetUp() override {
        moved_a = dir.file("a.cue");
        moved_b = dir.file("b.cue");
        std::ofstream(moved_a) << std::string(64, 'a');
        std::ofstream(moved_b) << std::string(64, 'b');
    }
    static std::string digest(const std::string& path) {
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        return text;
    }
    std::string good_text() const {
        return "PSX-ROSTER-RELOCATION-1\n" + cfg + "\n" + route + "\n2\n1\t" + std::string(64, 'a') + "\t/rec/a.cue\t" +
               moved_a + "\n2\t" + std::string(64, 'b') + "\t/rec/x/../b.cue\t" + moved_b + "\n";
    }
    bool load(const std::string& text, Paths* out, const std::string& launch = "") {
        const std::string file = dir.file("relocation.txt");
        std::ofstream(file, std::ios::binary) << text;
        return psx_tas_disc_relocation::load(file, cfg, route, roster, launch.empty() ? moved_a : launch, digest, out);
    }
    testsupport::ScratchDir dir{"relocation"};
    const std::string cfg = std::string(64, 'c');
    const std::string route = std::string(64, 'd');
    const Paths roster = {"/rec/a.cue", "/rec/b.cue"};
    std::string moved_a;
    std::string moved_b;
};

TEST_F(Relocation, AGoodFileRelocatesEveryDisc) {
    Paths out = {"untouched"};
    ASSERT_TRUE(load(good_text(), &out));
    EXPECT_EQ(out, (Paths{moved_a, moved_b}));
}

TEST_F(Relocation, EveryFaultIsRefusedAndLeavesTheOutputAlone) {
    const std::string good = good_text();
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        std::string launch;
    };
    const std::vector<Case> cases = {
        {"carriage returns", replaced("RELOCATION-1\n", "RELOCATION-1\r\n"), ""},
        {"an extra trailing line", good + "\n", ""},
        {"another header", replaced("RELOCATION-1", "RELOCATION-2"), ""},
        {"another configuration digest", replaced(cfg, std::string(64, 'e')), ""},
        {"another disc count", replaced("\n2\n1\t", "\n3\n1\t"), ""},
        {"a relative relocated path", replaced("\t" + moved_b, "\tb.cue"), ""},
        {"two discs relocated to one path", replaced("\t" + moved_b, "\t" + moved_a), ""},
        {"a recorded path off the roster", replaced("/rec/a.cue", "/rec/z.cue"), ""},
        {"a wrong disc number", replaced("\n2\t", "\n3\t"), ""},
        {"a digest that does not match", replaced(std::string(64, 'b') + "\t", std::string(64, 'f') + "\t"), ""},
        {"an upper-case digest", replaced(std::string(64, 'b') + "\t", std::string(64, 'B') + "\t"), ""},
        {"a fifth field", replaced("\t" + moved_b, "\t" + moved_b + "\textra"), ""},
        {"a missing disc line", good.substr(0, good.rfind("2\t")), ""},
        {"a launch disc other than the first", good, moved_b},
        {"a file too large", good + std::string(67200, 'x'), ""},
    };
    for (const Case& c : cases) {
        Paths out = {"untouched"};
        EXPECT_FALSE(load(c.text, &out, c.launch)) << c.name;
        EXPECT_EQ(out, Paths{"untouched"}) << c.name;
    }
}

TEST_F(Relocation, RostersOfNoneOrNineDiscsAreRefused) {
    Paths out;
    const std::string file = dir.file("relocation.txt");
    std::ofstream(file) << good_text();
    EXPECT_FALSE(psx_tas_disc_relocation::load(file, cfg, route, {}, moved_a, digest, &out));
    EXPECT_FALSE(psx_tas_disc_relocation::load(file, cfg, route, Paths(9, "/rec/a.cue"), moved_a, digest, &out));
}

TEST(Hex64, OnlySixtyFourLowerCaseDigits) {
    EXPECT_TRUE(psx_tas_disc_relocation::hex64(std::string(64, 'f')));
    EXPECT_FALSE(psx_tas_disc_relocation::hex64(std::string(63, 'f')));
    EXPECT_FALSE(psx_tas_disc_relocation::hex64(std::string(64, 'F')));
    EXPECT_FALSE(psx_tas_disc_relocation::hex64(std::string(64, 'g')));
}

}  // namespace

}  // namespace disc_choice_test
