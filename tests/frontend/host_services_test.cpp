// The host services offered to mods and menus: Windows command-line quoting checked against the
// C runtime's own splitting rules, the video-setting comparisons, the UI capture flag and the
// in-game menu provider registration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devices/input/host_ui_capture.h"
#include "devices/input/host_video_settings.h"
#include "devices/input/menu_provider.h"
#include "devices/input/win_cmdline.h"

namespace host_services_test {

namespace {

std::string quoted(const char* arg) {
    const size_t n = psx_win_cmdline_quote(arg, nullptr, 0);
    std::string out(n + 1, '#');
    EXPECT_EQ(psx_win_cmdline_quote(arg, out.data(), out.size()), n);
    EXPECT_EQ(out[n], '\0');
    out.resize(n);
    return out;
}

// How the Microsoft C runtime splits a command line into arguments (written from its documented
// rules, independently of the quoting code): 2n backslashes before a quote give n backslashes and
// the quote toggles quoting, 2n + 1 give n backslashes and a literal quote, other backslashes are
// literal, and blanks outside quotes end an argument.
std::vector<std::string> crt_split(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size()) return args;
        std::string arg;
        bool in_quotes = false;
        while (i < line.size() && (in_quotes || !blank(line[i]))) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';
                } else {
                    in_quotes = !in_quotes;
                }
                ++i;
            } else {
                arg.append(slashes, '\\');
                if (i < line.size() && (in_quotes || !blank(line[i]))) arg += line[i++];
            }
        }
        args.push_back(arg);
    }
}

struct QuoteCase {
    const char* arg;
    const char* want;
};

TEST(WinCmdlineQuote, QuotesAsTheRuntimeSplits) {
    const QuoteCase cases[] = {
        {"abc", "abc"},
        {"a b", "\"a b\""},
        {"a\\\"", "\"a\\\\\\\"\""},      // a, backslash, quote
        {"a \\", "\"a \\\\\""},          // a, space, backslash
        {"", "\"\""},
        {nullptr, "\"\""},
        {"a\\b", "a\\b"},                // backslashes alone stay literal and unquoted
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        {"a\\\\b c", "\"a\\\\b c\""},    // a run before an ordinary character is kept as it is
        {"\"", "\"\\\"\""},
        {"tab\there", "\"tab\there\""},
        {"new\nline", "\"new\nline\""},
        {"v\vtab", "\"v\vtab\""},
        {"x\\\\\"y", "\"x\\\\\\\\\\\"y\""},  // two backslashes and a quote: five backslashes
    };
    for (const QuoteCase& c : cases) {
        const std::string arg = c.arg ? c.arg : "";
        EXPECT_EQ(quoted(c.arg), c.want) << arg;
        const std::vector<std::string> back = crt_split(quoted(c.arg));
        ASSERT_EQ(back.size(), 1u) << arg;
        EXPECT_EQ(back[0], arg);
    }
}

struct BoundCase {
    size_t size;
    const char* want;  // what the buffer holds
};

TEST(WinCmdlineQuote, BoundedOutputKeepsTheFullLength) {
    const BoundCase cases[] = {{1, ""},
                               {2, "\""},
                               {4, "\"a\\"},
                               {7, "\"a\\\\\\\""},
                               {8, "\"a\\\\\\\"\""},
                               {20, "\"a\\\\\\\"\""}};
    for (const BoundCase& c : cases) {
        std::string buffer(c.size + 4, '#');
        EXPECT_EQ(psx_win_cmdline_quote("a\\\"", buffer.data(), c.size), 7u) << c.size;
        EXPECT_STREQ(buffer.c_str(), c.want) << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "nothing written past the buffer of " << c.size;
    }
    char untouched = '#';
    EXPECT_EQ(psx_win_cmdline_quote("a b", &untouched, 0), 5u);
    EXPECT_EQ(untouched, '#') << "a buffer of size 0 is not written";
    EXPECT_EQ(psx_win_cmdline_quote("plain", nullptr, 100), 5u);
}

TEST(WinCmdlineJoin, SplitsBackIntoTheSameArguments) {
    const std::vector<std::vector<const char*>> lists = {
        {"psxzorv.exe"},
        {"C:\\Games\\psxzorv.exe", "--disc", "D:\\My Discs\\Quarrelmoor (Disc 1).cue", "--launcher"},
        {"prog", "", "a\\\"b", "trailing\\", "dir with space\\", "\"quoted\"", "tab\tand\\\\"},
    };
    for (const auto& list : lists) {
        char* line = psx_win_cmdline_join(int(list.size()), list.data());
        ASSERT_NE(line, nullptr);
        const std::vector<std::string> back = crt_split(line);
        ASSERT_EQ(back.size(), list.size()) << line;
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(back[i], list[i]) << line;
        std::free(line);
    }
    char* joined = psx_win_cmdline_join(3, std::vector<const char*>{"a", "b c", ""}.data());
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "a \"b c\" \"\"");
    std::free(joined);
}

TEST(WinCmdlineJoin, NoArgumentsGiveAnAllocatedEmptyText) {
    for (const int count : {0, -1}) {
        char* line = psx_win_cmdline_join(count, nullptr);
        ASSERT_NE(line, nullptr) << count;
        EXPECT_STREQ(line, "");
        std::free(line);
    }
}

// One field of the requested settings changed against the applied ones.
struct VideoCase {
    const char* field;
    void (*change)(PsxHostVideoSettings* s);
    int live;
    int restart;
    int restart_without_live_resolution;
};

TEST(HostVideoSettings, EachFieldSortsIntoLiveOrRestart) {
    const VideoCase cases[] = {
        {"none", [](PsxHostVideoSettings*) {}, 0, 0, 0},
        {"fullscreen", [](PsxHostVideoSettings* s) { s->fullscreen = 2; }, 0x001, 0, 0},
        {"frame generation", [](PsxHostVideoSettings* s) { s->frame_generation = 1; }, 0x040, 0, 0},
        {"renderer", [](PsxHostVideoSettings* s) { s->renderer = 2; }, 0, 0x1, 0x1},
        {"internal resolution", [](PsxHostVideoSettings* s) { s->internal_resolution = 4; }, 0x080, 0, 0x2},
        {"render scale", [](PsxHostVideoSettings* s) { s->render_scale = 3; }, 0, 0x2, 0x2},
        {"render thread", [](PsxHostVideoSettings* s) { s->render_thread = 0; }, 0, 0x4, 0x4},
        {"present thread", [](PsxHostVideoSettings* s) { s->present_thread = 1; }, 0, 0x4, 0x4},
        {"supersampling", [](PsxHostVideoSettings* s) { s->supersampling = 2000; }, 0x080, 0, 0x2},
        {"vsync", [](PsxHostVideoSettings* s) { s->vsync = -1; }, 0x100, 0, 0},
        {"all",
         [](PsxHostVideoSettings* s) { *s = PsxHostVideoSettings{0, 1, 2, 4, 3, 0, 1, 2000, -1}; },
         0x1C1, 0x7, 0x7},
    };
    const PsxHostVideoSettings applied = {1, 0, 1, 2, 2, 1, 0, 1000, 1};
    for (const VideoCase& c : cases) {
        PsxHostVideoSettings requested = applied;
        c.change(&requested);
        EXPECT_EQ(psx_host_video_live_changes(&applied, &requested), c.live) << c.field;
        EXPECT_EQ(psx_host_video_restart_bits(&applied, &requested), c.restart) << c.field;
        EXPECT_EQ(psx_host_video_restart_bits_backend(&applied, &requested, 1), c.restart) << c.field;
        EXPECT_EQ(psx_host_video_restart_bits_backend(&applied, &requested, 0), c.restart_without_live_resolution)
            << c.field;
    }
}

TEST(HostVideoSettings, MissingSettingsCompareAsNoChange) {
    const PsxHostVideoSettings a = {};
    const PsxHostVideoSettings b = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(psx_host_video_live_changes(nullptr, &b), 0);
    EXPECT_EQ(psx_host_video_live_changes(&a, nullptr), 0);
    EXPECT_EQ(psx_host_video_restart_bits(nullptr, &b), 0);
    EXPECT_EQ(psx_host_video_restart_bits(&a, nullptr), 0);
    EXPECT_EQ(psx_host_video_restart_bits_backend(nullptr, &b, 0), 0);
    EXPECT_EQ(psx_host_video_restart_bits_backend(&a, nullptr, 0), 0);
}

TEST(HostUiCapture, AnyNonZeroTurnsItOn) {
    for (const int on : {1, 2, -1, 0x100}) {
        psx_host_set_ui_capture(on);
        EXPECT_EQ(psx_host_ui_capture_active(), 1) << on;
    }
    psx_host_set_ui_capture(0);
    EXPECT_EQ(psx_host_ui_capture_active(), 0);
}

int attach_none(void*, SDL_Window*, void*, const PsxMenuHost*) { return 0; }

struct MenuProvider : ::testing::Test {
    void TearDown() override {
        psx_menu_set_provider(nullptr);
        psx_menu_set_disc_ops(nullptr);
    }
};

TEST_F(MenuProvider, OnlyVersionTwoIsTaken) {
    const PsxMenuProvider mine = {2, "mine", nullptr, attach_none, nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(psx_menu_set_provider(&mine), 1);
    EXPECT_EQ(psx_menu_provider(), &mine);
    for (const uint32_t version : {0u, 1u, 3u, 0x200u}) {
        const PsxMenuProvider other = {version, "other", nullptr, attach_none, nullptr, nullptr, nullptr, nullptr,
                                       nullptr};
        EXPECT_EQ(psx_menu_set_provider(&other), 0) << version;
        EXPECT_EQ(psx_menu_provider(), &mine) << "a refused table keeps the registered one";
    }
    EXPECT_EQ(psx_menu_set_provider(nullptr), 1) << "null clears";
    EXPECT_EQ(psx_menu_provider(), nullptr);
}

TEST_F(MenuProvider, DiscOperationsAreKeptUnchanged) {
    EXPECT_EQ(psx_menu_disc_ops(), nullptr);
    const int table[4] = {1, 2, 3, 4};
    psx_menu_set_disc_ops(table);
    EXPECT_EQ(psx_menu_disc_ops(), static_cast<const void*>(table));
    psx_menu_set_disc_ops(nullptr);
    EXPECT_EQ(psx_menu_disc_ops(), nullptr);
}

}  // namespace

}  // namespace host_services_test
