// The launcher's settings pages end to end: the product starts windowed under Xvfb and shows its
// launcher, with the built-in picture enhancement packages installed beside it. The automation
// script lowers the audio buffer on the PS1 page's General tab; on its Display tab it chooses the
// Best picture, then another internal resolution, and turns VSync off; it binds Cross to K on the
// binding card and presses PLAY. The game run plays with each value (it reports the resolution, its
// debug port the audio target and the vsync asked for, and it loads the key bindings written at
// PLAY), and settings.toml, the mod state and keybinds.ini hold them. K pressed through the debug
// port, as the window system would press it, is the cross the guest reads; the launcher hotkey moved
// to F2 in config.ini opens the in-game menu and F10 no longer does. Screenshots of both tabs show
// their cards.
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "guest/guest.h"
#include "guest/pads_and_cards/padpoll.h"
#include "support/debug_replies.h"
#include "support/eventually.h"
#include "support/guest_disc.h"
#include "support/x_server.h"

namespace launcher_settings_run_test {

namespace {

using testsupport::hex8;
using testsupport::word_of;

namespace fs = std::filesystem;

// An RGB screenshot.
struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    explicit Shot(const fs::path& path) {
        int channels = 0;
        unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
        if (data != nullptr) rgb.assign(data, data + size_t(width) * size_t(height) * 3);
        stbi_image_free(data);
    }
    // Whether any pixel of the box is bright blue (the theme's accent: headings' bars, tabs, PLAY).
    bool accent_in(int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1 && y < height; ++y) {
            for (int x = x0; x < x1 && x < width; ++x) {
                const unsigned char* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                if (p[2] > 180 && p[2] > p[0] + 80 && p[1] > 60) return true;
            }
        }
        return false;
    }
};

template <typename Condition>
bool eventually(Condition condition) {
    return testsupport::eventually(condition);
}

std::string choice_option(const std::string& feature, const std::string& id, const std::string& fallback,
                          const std::vector<std::string>& values) {
    std::string text = "[[option]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"" + id +
                       "\"\ntype = \"choice\"\ndefault = \"" + fallback + "\"\nchoices = [";
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::string("{ value = \"") + values[i] + "\", label = \"" + values[i] + "\" }";
    }
    return text + "]\n";
}

// Installs one built-in enhancement package for every game into the store beside the program.
void install_package(const fs::path& install, const std::string& id, const std::string& feature,
                     const std::string& tables) {
    write_file(install / "mods" / "installed" / id / "1.0.0" / "manifest.toml",
               "format_version = 13\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" + id +
                   "\"\n\n[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"" + feature + "\"\nname = \"" + feature +
                   "\"\n" + tables);
}

// The text of a section of an INI or TOML file: from "[name]" to the next section.
std::string section(const std::string& text, const std::string& name) {
    const size_t at = text.find("[" + name + "]");
    if (at == std::string::npos) return "";
    const size_t end = text.find("\n[", at + 1);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(LauncherSettingsRun, ThePageValuesReachTheGameRunAndItsFiles) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    // The program's own folder holds the mod store: the test runs a link to it from its folder.
    const fs::path program = install / "psxzorv";
    std::error_code ec;
    fs::create_hard_link(PSXZORV_PROGRAM, program, ec);
    if (ec) fs::copy_file(PSXZORV_PROGRAM, program);
    install_package(install.path(), "psx.enhancement.internal-resolution", "internal-resolution",
                    choice_option("internal-resolution", "resolution", "1x", {"1x", "2x", "4x"}) +
                        "[[plugin]]\nfeature = \"internal-resolution\"\nid = \"psx.internal-resolution\"\n");
    install_package(install.path(), "psx.enhancement.image-filtering", "image-filtering",
                    choice_option("image-filtering", "smoothing", "sharp", {"sharp", "smooth"}) +
                        choice_option("image-filtering", "texture_filtering", "nearest", {"nearest", "bilinear"}) +
                        choice_option("image-filtering", "fmv_filtering", "nearest", {"nearest", "bicubic"}));
    install_package(install.path(), "psx.enhancement.pgxp", "pgxp", "");
    install_package(install.path(), "psx.enhancement.crt-filter", "crt-filter", "");
    const std::string iso = (install / "padpoll.iso").string();
    ASSERT_TRUE(testsupport::master_guest_disc(install.path(), iso, "padpoll", "PADPOLL.EXE"));
    const fs::path data = install / "data";
    fs::create_directories(data);
    write_file(data / "config.ini", "[KeyMap]\nOpenLauncher = F2\n");
    const fs::path general = install / "general.png";
    const fs::path display = install / "display.png";
    // Positions in the 1,100 x 880 launcher window: the Audio card's buffer "-" button, the Display
    // tab, "Best", the internal-resolution combo and its "2x" entry, the VSync combo and its "Off"
    // entry, PLAY. A click right after another one is given twice: the first may only move the
    // pointer there (a second click on "Best" applies it again; the others land on plain labels).
    const std::string script = "wait:2;view:settings;wait:3;shot:" + general.string() +
                               ";click:942,282;wait:2;click:942,282;wait:2;"
                               "click:179,138;wait:2;click:179,138;wait:4;shot:" + display.string() +
                               ";click:185,222;wait:2;click:185,222;wait:3;"
                               "click:352,548;wait:3;click:263,624;wait:2;click:263,624;wait:3;"
                               "click:352,600;wait:3;click:268,649;wait:2;click:268,649;wait:3;"
                               "view:controller;wait:3;capbtn:6;wait:2;key:k;wait:3;"
                               "click:970,818;wait:2;click:970,818;wait:30";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = free_loopback_port();
        const std::map<std::string, std::string> environment = {
            {"DISPLAY", x.display()},       {"SDL_VIDEODRIVER", "x11"},
            {"SDL_AUDIODRIVER", "dummy"},   {"ZUZ_TEST_HIDDEN", "1"},
            {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"}, {"PSX_DEBUG_SERVER", "1"},
            {"ZUZ_SCRIPT", script}};
        ProgramRun run(program.string(), install.path(), install.path(),
                       {"--disc", iso, "--data-dir", data.string(), "--debug-port", std::to_string(port)},
                       environment);
        if (!run.wait_for_debug_server(port)) {
            run.send(SIGTERM);
            const RunResult& r = run.finish();
            if (r.out.find("psxzorv: debug server ") != std::string::npos) continue;  // the port was taken
            FAIL() << "the game never started\n" << r.out << r.err;
        }
        const auto ask = [&](const std::string& line) { return debug_exchange(port, line + "\n"); };
        const auto read_word = [&](uint32_t address) {
            return word_of(ask("{\"cmd\":\"read_ram\",\"addr\":\"" + hex8(address) + "\",\"len\":4}"));
        };
        ASSERT_TRUE(eventually([&] { return read_word(PADPOLL_MAGIC_ADDR) == PADPOLL_MAGIC; }));
        // The audio output aims at the buffer set on the General tab.
        const std::string audio = ask("{\"cmd\":\"audio_stats\"}");
        EXPECT_NE(audio.find("\"target_ms\":178.0"), std::string::npos) << audio;
        // The presentation asks for no vsync, as set on the Display tab.
        const std::string timing = ask("{\"cmd\":\"display_timing\"}");
        EXPECT_NE(timing.find("\"vsync_requested\":0,"), std::string::npos) << timing;
        // The key bound on the card drives the guest's pad while it is held.
        const auto key = [&](const std::string& name, int down) {
            return ask("{\"cmd\":\"host_key\",\"name\":\"" + name + "\",\"down\":" + std::to_string(down) + "}");
        };
        EXPECT_EQ(key("K", 1), "{\"id\":0,\"ok\":true}\n");
        constexpr long long kCrossWord = 0xBFFF;  // bit 14 low
        EXPECT_TRUE(eventually([&] { return read_word(PADPOLL_WORD_ADDR) == kCrossWord; }))
            << std::hex << read_word(PADPOLL_WORD_ADDR);
        key("K", 0);
        EXPECT_TRUE(eventually([&] { return read_word(PADPOLL_WORD_ADDR) == 0xFFFF; }));
        // The launcher hotkey as config.ini rebinds it.
        const auto menu_open = [&] { return ask("{\"cmd\":\"menu_host\"}").find("\"open\":1") != std::string::npos; };
        key("F10", 1);
        key("F10", 0);
        const long long polls = read_word(PADPOLL_POLLS_ADDR);
        EXPECT_TRUE(eventually([&] { return read_word(PADPOLL_POLLS_ADDR) > polls + 10; }));
        EXPECT_FALSE(menu_open()) << "F10 is no longer the launcher hotkey";
        key("F2", 1);
        key("F2", 0);
        EXPECT_TRUE(eventually(menu_open)) << ask("{\"cmd\":\"menu_host\"}");
        run.send(SIGTERM);
        const RunResult& r = run.finish();
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[Keybinds] Loaded " + (data / "keybinds.ini").string()), std::string::npos) << r.out;
        // The resolution chosen after Best is the one the run draws at.
        EXPECT_NE(r.out.find("psxzorv: internal scale 2x (live)\n"), std::string::npos) << r.out;
        break;
    }
    const std::string settings = read_file(data / "settings.toml");
    EXPECT_NE(section(settings, "audio").find("buffer_ms = 178\n"), std::string::npos) << settings;
    EXPECT_NE(section(settings, "video").find("vsync             = \"immediate\"\n"), std::string::npos) << settings;
    // Best's own values stay where the resolution change did not touch them.
    EXPECT_NE(section(settings, "video").find("dithering = \"fine\"\n"), std::string::npos) << settings;
    EXPECT_NE(section(settings, "video").find("geometry_correction = true\n"), std::string::npos) << settings;
    // The mod choices are kept in the data folder.
    const std::string mods = read_file(data / "mods" / "state.toml");
    EXPECT_NE(mods.find("resolution = \"2x\""), std::string::npos) << mods;
    EXPECT_NE(mods.find("smoothing = \"smooth\""), std::string::npos) << mods;
    const std::string keybinds = read_file(data / "keybinds.ini");
    EXPECT_NE(section(keybinds, "player1").find("cross     = K\n"), std::string::npos) << keybinds;
    EXPECT_NE(section(keybinds, "player2").find("cross     = X\n"), std::string::npos) << keybinds;
    // General: the SYSTEM and AUDIO cards' headings; Display: the DISPLAY and IMAGE QUALITY ones.
    const Shot g(general);
    ASSERT_EQ(g.width, 1100);
    EXPECT_TRUE(g.accent_in(46, 190, 52, 206));
    EXPECT_TRUE(g.accent_in(576, 190, 582, 206));
    EXPECT_FALSE(g.accent_in(46, 330, 52, 346));
    const Shot d(display);
    ASSERT_EQ(d.width, 1100);
    EXPECT_TRUE(d.accent_in(46, 330, 52, 346));
    EXPECT_TRUE(d.accent_in(580, 330, 586, 346));
    EXPECT_FALSE(d.accent_in(576, 190, 582, 206));
}

}  // namespace

}  // namespace launcher_settings_run_test
