// The Genesis binding store: one player's section of settings.ini rewritten, everything else kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "launcher/bindings/genesis_binds.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace genesis_binds_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

class GenesisBinds : public ::testing::Test {
protected:
    void SetUp() override { vui_genesis_binds_init(nullptr); }
    void TearDown() override { vui_genesis_binds_init(nullptr); }
    const char* p() const { return path_.c_str(); }
    testsupport::ScratchDir dir_{"genesis_binds"};
    std::string path_ = dir_.file("settings.ini");
};

TEST_F(GenesisBinds, AFirstChangeCreatesThePlayersSection) {
    vui_genesis_binds_init(p());
    ASSERT_EQ(vui_genesis_binds_set_key(p(), 0, 4, 4), 1);
    EXPECT_EQ(read_text(path_),
              "[input.p1]\nkey.Up = 82\nkey.Down = 81\nkey.Left = 80\nkey.Right = 79\nkey.A = 4\nkey.B = 27\n"
              "key.C = 6\nkey.Start = 40\nkey.X = 4\nkey.Y = 22\nkey.Z = 7\nkey.Mode = 42\n"
              "pad.Up = button:11\npad.Down = button:12\npad.Left = button:13\npad.Right = button:14\n"
              "pad.A = button:1\npad.B = button:0\npad.C = button:2\npad.Start = button:6\npad.X = button:3\n"
              "pad.Y = button:9\npad.Z = button:10\npad.Mode = button:4\n");
}

TEST_F(GenesisBinds, MissingLinesGoAfterTheSectionsLastLineAndTheRestStays) {
    ASSERT_TRUE(write_text(path_, "volume=3\r\n[input.p2]\r\nkey.Up = 5\r\n# mine\r\n\r\n[video]\r\nscale=2\r\n"));
    vui_genesis_binds_init(p());
    EXPECT_EQ(vui_genesis_binds_get_key(p(), 1, 0), 5);
    ASSERT_EQ(vui_genesis_binds_set_pad(p(), 1, 11, 2, 5, -7), 1);
    const std::string text = read_text(path_);
    EXPECT_EQ(text.rfind("volume=3\n[input.p2]\nkey.Up = 5\n# mine\nkey.Down = 14\n", 0), 0u) << text;
    EXPECT_NE(text.find("pad.Mode = axis:5:-\n\n[video]\nscale=2\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find("input.p1"), std::string::npos) << "only the changed player's section";
}

TEST_F(GenesisBinds, LinesAreReadByTheirRules) {
    struct Case {
        const char* line;
        int kind, index, direction, key;  // of player 1's A
    };
    const Case cases[] = {
        {"pad.A = axis:2:-", 2, 2, -1, 29}, {"pad.A = axis:2", 2, 2, 1, 29}, {"pad.A = trigger", 0, 0, 0, 29},
        {"pad.A = button:7", 1, 7, 0, 29},  {"key.A = 9", 1, 1, 0, 9},       {"key.a = 9", 1, 1, 0, 29},
        {"key.A = nine", 1, 1, 0, 0},       {"  key.A\t=  12  ", 1, 1, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(write_text(path_, std::string("[input.p1]\n") + c.line + "\n[input.p9]\nkey.A = 3\n"));
        vui_genesis_binds_init(p());
        int kind = -1, index = -1, direction = -1;
        vui_genesis_binds_get_pad(p(), 0, 4, &kind, &index, &direction);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(direction, c.direction);
        EXPECT_EQ(vui_genesis_binds_get_key(p(), 0, 4), c.key);
    }
    EXPECT_EQ(gen_button_by_name("Mode"), 11);
    EXPECT_EQ(gen_button_by_name("mode"), -1);
}

TEST_F(GenesisBinds, WrittenSectionsReadBackAndResetsGiveTheDefaults) {
    vui_genesis_binds_init(p());
    ASSERT_EQ(vui_genesis_binds_set_key(p(), 3, 2, 44), 1);
    ASSERT_EQ(vui_genesis_binds_set_pad(p(), 3, 5, 2, 4, 1), 1);
    ASSERT_EQ(vui_genesis_binds_set_pad(p(), 0, 5, 0, 9, 1), 1);
    vui_genesis_binds_init(p());
    EXPECT_EQ(vui_genesis_binds_get_key(p(), 3, 2), 44);
    int kind = -1, index = -1, direction = -1;
    vui_genesis_binds_get_pad(p(), 3, 5, &kind, &index, &direction);
    EXPECT_EQ(kind * 100 + index * 10 + direction, 241);
    vui_genesis_binds_get_pad(p(), 0, 5, &kind, nullptr, &direction);
    EXPECT_EQ(kind, 0);
    ASSERT_EQ(vui_genesis_binds_reset(p(), 2), 1);
    const std::string text = read_text(path_);
    EXPECT_NE(text.find("[input.p3]\nkey.Up = 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("key.Mode = 0\npad.Up = button:11\n"), std::string::npos) << text;
    EXPECT_EQ(vui_genesis_binds_reset(p(), 4), 0);
    EXPECT_EQ(vui_genesis_binds_get_key(p(), 4, 0), 0);
    vui_genesis_binds_get_pad(p(), 0, 12, &kind, &index, &direction);
    EXPECT_EQ(kind + index + direction, 0);
}

TEST_F(GenesisBinds, AFileThatCannotBeWrittenIsReported) {
    ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
    vui_genesis_binds_init(p());
    EXPECT_EQ(vui_genesis_binds_set_key(p(), 0, 0, 5), 0);
    EXPECT_EQ(vui_genesis_binds_get_key(p(), 0, 0), 5) << "the change stays in memory";
}

}  // namespace

}  // namespace genesis_binds_test
