// The in-game menu in the product: a pad-polling guest program runs in an OpenGL window under an X
// server; keys arrive through the debug port as the player's would. F10 opens the menu and holds
// the game (the frame counter stops), Quit ends the run, Restart game asks twice, and a two-disc
// game changes to its second disc from the menu.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "debug/png_decode.h"
#include "frontend/program_runner.h"
#include "guest/discfile.h"
#include "guest/guest.h"
#include "support/debug_replies.h"
#include "support/debug_run.h"
#include "support/eventually.h"
#include "support/guest_disc.h"
#include "support/x_server.h"

namespace product_menu_test {

namespace {

using testsupport::hex8;

namespace fs = std::filesystem;

// The mean brightness of a row band of the 640 x 480 menu picture, right of the row labels.
double band(const DecodedImage& image, uint32_t top) {
    double sum = 0;
    int count = 0;
    for (uint32_t y = top; y < top + 38 && y < image.height; ++y) {
        for (uint32_t x = 300; x < 540 && x < image.width; ++x) {
            const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
            sum += p[0] + p[1] + p[2];
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

// A word's bytes in memory order.
std::string le_bytes(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; }

class ProductMenu : public testsupport::ProductPortTest {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        const std::string iso = (install_ / "padpoll.iso").string();
        ASSERT_TRUE(testsupport::master_guest_disc(install_.path(), iso, "padpoll", "PADPOLL.EXE"));
        start(iso);
    }
    void start(const std::string& iso) {
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        std::vector<std::string> args{"--no-launcher", "--disc", iso};
        args.insert(args.end(), extra_args_.begin(), extra_args_.end());
        run_ = testsupport::start_debug_run(install_, args, {{"PSX_DEBUG_SERVER", "1"}, {"SDL_AUDIODRIVER", "dummy"}},
                                            &port_, program_);
        ASSERT_TRUE(run_) << "the debug server never started";
    }
    long long frame() { return number_of(ask("ping"), "frame"); }
    std::string program_ = PSXZORV_PROGRAM;
    std::vector<std::string> extra_args_;
};

TEST_F(ProductMenu, F10PausesTheGameAndQuitEndsTheRun) {
    const std::string ready = ask("{\"cmd\":\"menu_host\"}");
    ASSERT_EQ(number_of(ready, "attached"), 1) << ready;
    EXPECT_EQ(number_of(ready, "default_selection"), 1);
    ASSERT_TRUE(eventually([&] { return frame() > 30; }));
    key("F10");
    ASSERT_TRUE(eventually([&] { return number_of(ask("{\"cmd\":\"menu_host\"}"), "paused") == 1; }));
    EXPECT_EQ(number_of(ask("{\"cmd\":\"menu_host\"}"), "open"), 1);
    const long long held = frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(frame(), held) << "the frame counter stops while the menu is open";
    // The section list: the selected row's band is lit, and it follows Down from Display to Audio.
    const DecodedImage first = present_shot("menu_display.png");
    ASSERT_EQ(first.width, 640u);
    EXPECT_GT(band(first, 110), band(first, 162) + 10) << "Display selected";
    key("Down");
    const DecodedImage second = present_shot("menu_audio.png");
    ASSERT_EQ(second.width, 640u);
    EXPECT_GT(band(second, 162), band(second, 110) + 10) << "Audio selected";
    key("Up");
    // Sections: Display, Audio, System. System: Resume, State slot, Save state, Load state, Pause in
    // menu, Return to launcher, Quit game (accepted twice), Restart game.
    for (const char* k : {"Down", "Down", "Return", "Down", "Down", "Down", "Down", "Down", "Down", "Return", "Return"})
        key(k);
    const RunResult result = run_->finish();
    run_.reset();
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}

TEST_F(ProductMenu, RestartGameAsksTwiceThenStartsTheGameAgain) {
    ASSERT_TRUE(eventually([&] { return frame() > 30; }));
    key("F10");
    // System is the third section; up from its first row wraps to Restart game, its last.
    for (const char* k : {"Down", "Down", "Return", "Up", "Return"}) key(k);
    EXPECT_FALSE(run_->wait_for_output("in-game menu -> relaunch into the game", std::chrono::seconds(1)))
        << "the first press only asks";
    EXPECT_EQ(number_of(ask("{\"cmd\":\"menu_host\"}"), "open"), 1);
    key("Return");
    ASSERT_TRUE(run_->wait_for_output("in-game menu -> relaunch into the game"));
    ASSERT_TRUE(run_->wait_for_error("psxzorv: relaunching"));
    // The same process runs the game again from the start, with the menu attached and closed.
    EXPECT_TRUE(eventually([&] {
        const std::string menu = ask("{\"cmd\":\"menu_host\"}");
        return number_of(menu, "attached") == 1 && number_of(menu, "open") == 0 && frame() > 10;
    }));
}

TEST_F(ProductMenu, SaveStateToASlotAndLoadItBackFromTheMenu) {
    ASSERT_TRUE(eventually([&] { return frame() > 30; }));
    const auto poke = [&](const char* value) {
        ASSERT_EQ(ask(std::string("{\"cmd\":\"write_ram\",\"addr\":\"0x80180000\",\"val\":\"") + value + "\"}"),
                  "{\"id\":0,\"ok\":true}\n");
    };
    const auto peek = [&] { return ask("{\"cmd\":\"read_ram\",\"addr\":\"0x80180000\",\"len\":1}"); };
    const auto generation = [&] { return number_of(ask("{\"cmd\":\"savestate_status\"}"), "generation"); };
    // A save is written by a thread of its own: done once the generation moved past `since`.
    const auto finished = [&](const char* op, long long since) {
        return eventually([&] {
            const std::string st = ask("{\"cmd\":\"savestate_status\"}");
            return st.find(std::string("\"last_op\":\"") + op + "\"") != std::string::npos &&
                   number_of(st, "generation") > since && number_of(st, "pending") == 0 &&
                   number_of(st, "last_slot") == 1;
        });
    };
    poke("A5");
    const long long before_save = generation();
    key("F10");
    // System: Resume, State slot (Right: slot 2), Save state.
    for (const char* k : {"Down", "Down", "Return", "Down", "Right", "Down", "Return"}) key(k);
    ASSERT_TRUE(finished("save", before_save)) << ask("{\"cmd\":\"savestate_status\"}");
    EXPECT_EQ(number_of(ask("{\"cmd\":\"savestate_status\"}"), "last_ok"), 1);
    EXPECT_EQ(number_of(ask("{\"cmd\":\"menu_host\"}"), "open"), 0) << "saving closes the menu";
    poke("5A");
    ASSERT_NE(peek().find("\"hex\":\"5a\""), std::string::npos);
    const long long before_load = frame();
    const long long loads = generation();
    key("F10");
    // The slot chosen stays: Load state takes slot 2 again.
    for (const char* k : {"Down", "Down", "Return", "Down", "Down", "Down", "Return"}) key(k);
    ASSERT_TRUE(finished("load", loads)) << ask("{\"cmd\":\"savestate_status\"}");
    EXPECT_EQ(number_of(ask("{\"cmd\":\"savestate_status\"}"), "last_ok"), 1);
    EXPECT_NE(peek().find("\"hex\":\"a5\""), std::string::npos) << "the saved memory is back";
    EXPECT_TRUE(eventually([&] { return frame() > before_load + 10; })) << "the game runs on after the load";
}

// The software renderer has no in-game menu provider: F10 opens the runtime's own menu, drawn by
// the software menu renderer, whose loop holds the game and still answers the debug port.
class ProductSoftwareMenu : public ProductMenu {
protected:
    void SetUp() override {
        extra_args_ = {"--renderer", "software"};
        ProductMenu::SetUp();
    }
    bool menu_open() { return ask("{\"cmd\":\"runtime_menu\",\"op\":\"status\"}").find("\"open\":true") != std::string::npos; }
};

TEST_F(ProductSoftwareMenu, F10PausesTheGameAndAQuitEndsTheRunWithStatus0) {
    ASSERT_TRUE(eventually([&] { return frame() > 30; }));
    EXPECT_EQ(number_of(ask("{\"cmd\":\"menu_host\"}"), "attached"), 0);
    key("F10");
    ASSERT_TRUE(eventually([&] { return menu_open(); }));
    const long long held = frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(frame(), held) << "the frame counter stops while the menu is open";
    // F10 again closes it and the game goes on.
    key("F10");
    ASSERT_TRUE(eventually([&] { return !menu_open(); }));
    EXPECT_TRUE(eventually([&] { return frame() > held + 10; }));
    key("F10");
    ASSERT_TRUE(eventually([&] { return menu_open(); }));
    EXPECT_EQ(ask("{\"cmd\":\"quit\"}"), "{\"id\":0,\"ok\":true}\n");
    const RunResult result = run_->finish();
    run_.reset();
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}

// A player's settings.toml with console dithering and no antialiasing.
class ProductMenuPicture : public ProductMenu {
protected:
    void SetUp() override {
        write_file(install_ / "settings.toml", "[video]\nantialiasing_mode = \"off\"\ndithering = \"on\"\nvsync = \"immediate\"\n");
        ProductMenu::SetUp();
    }
    // The value text of `key` in settings.toml, or empty.
    std::string setting(const std::string& key) {
        const std::string text = read_file(install_ / "settings.toml");
        const size_t at = text.find("\n" + key + " ");
        if (at == std::string::npos) return "";
        const size_t quote = text.find('"', at);
        return quote == std::string::npos ? "" : text.substr(quote + 1, text.find('"', quote + 1) - quote - 1);
    }
};

TEST_F(ProductMenuPicture, AntialiasingAndDitheringChosenInTheMenuAreRemembered) {
    ASSERT_TRUE(eventually([&] { return frame() > 30; }));
    key("F10");
    // Display: Fullscreen, Window scale, Scanlines, Smoothing, Texture filtering, Dithering (Console
    // -> Fine). Graphics: Renderer, Render thread, Present thread, VSync, Internal resolution, PGXP
    // precision, Antialiasing (Off -> FXAA).
    for (const char* k : {"Return", "Down", "Down", "Down", "Down", "Down", "Right", "Escape", "Down", "Down", "Down",
                          "Return", "Down", "Down", "Down", "Down", "Down", "Down", "Right"}) {
        key(k);
    }
    EXPECT_TRUE(eventually([&] { return setting("antialiasing_mode") == "fxaa" && setting("dithering") == "fine"; }))
        << read_file(install_ / "settings.toml");
    EXPECT_EQ(setting("vsync"), "immediate") << "the other settings stay";
    EXPECT_FALSE(fs::exists(install_ / "settings.toml.tmp"));
}

// The built-in internal-resolution package, selected, in the mod store beside a link to the
// program: its option follows the menu's Internal resolution row while the game runs.
class ProductMenuScale : public ProductMenu {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        const fs::path program = install_ / "psxzorv";
        std::error_code ec;
        fs::create_hard_link(PSXZORV_PROGRAM, program, ec);
        if (ec) fs::copy_file(PSXZORV_PROGRAM, program);
        program_ = program.string();
        write_file(install_ / "mods" / "installed" / "psx.enhancement.internal-resolution" / "1.0.0" / "manifest.toml",
                   "format_version = 13\nid = \"psx.enhancement.internal-resolution\"\nversion = \"1.0.0\"\n"
                   "name = \"Internal resolution\"\n[[target]]\ngame_id = \"*\"\n"
                   "[[feature]]\nid = \"internal-resolution\"\nname = \"Internal resolution\"\ndefault_enabled = true\n"
                   "[[option]]\nfeature = \"internal-resolution\"\nid = \"resolution\"\nlabel = \"Resolution\"\n"
                   "type = \"choice\"\ndefault = \"1x\"\nchoices = [{ value = \"1x\", label = \"1x\" }, "
                   "{ value = \"2x\", label = \"2x\" }, { value = \"4x\", label = \"4x\" }]\n"
                   "[[plugin]]\nfeature = \"internal-resolution\"\nid = \"psx.internal-resolution\"\n");
        const std::string iso = (install_ / "padpoll.iso").string();
        ASSERT_TRUE(testsupport::master_guest_disc(install_.path(), iso, "padpoll", "PADPOLL.EXE"));
        start(iso);
    }
    // The width of the picture at the internal scale, or -1.
    long long picture_width() { return number_of(ask("{\"cmd\":\"screenshot_hires\",\"path\":\"scale.png\"}"), "width"); }
};

TEST_F(ProductMenuScale, TheInternalResolutionRowChangesTheScaleWithoutARestart) {
    ASSERT_TRUE(eventually([&] { return frame() > 30 && picture_width() > 0; }));
    EXPECT_EQ(number_of(ask("{\"cmd\":\"video_info\"}"), "effective_scale"), 1);
    const long long native = picture_width();
    key("F10");
    // Graphics is the fourth section: Renderer, Render thread, Present thread, VSync, Internal
    // resolution; Right takes the next choice, 2x.
    for (const char* k : {"Down", "Down", "Down", "Return", "Down", "Down", "Down", "Down", "Right"}) key(k);
    ASSERT_TRUE(run_->wait_for_output("psxzorv: internal scale 2x (live)\n"));
    EXPECT_TRUE(eventually([&] { return number_of(ask("{\"cmd\":\"video_info\"}"), "effective_scale") == 2; }));
    EXPECT_EQ(picture_width(), 2 * native);
    EXPECT_EQ(number_of(ask("{\"cmd\":\"menu_host\"}"), "open"), 1) << "a live change keeps the menu open";
    // The same process goes on: no relaunch was asked for, and the game runs once the menu closes.
    key("Escape");
    key("Escape");
    const long long resumed = frame();
    EXPECT_TRUE(eventually([&] { return frame() > resumed + 10; }));
    run_->send(SIGTERM);
    const RunResult r = run_->finish();
    run_.reset();
    EXPECT_EQ(r.out.find("relaunch"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("relaunch"), std::string::npos) << r.err;
    EXPECT_NE(read_file(install_ / "mods" / "state.toml").find("resolution = \"2x\""), std::string::npos)
        << "the next start keeps the choice";
}

// A two-disc game of the test's own: game.toml names both discs, each boots the program that
// reads DISC.TXT from the disc in the drive when asked, and each disc's DISC.TXT says which it is.
class ProductTwoDiscMenu : public ProductMenu {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        for (int n = 1; n <= 2; ++n) {
            const fs::path folder = install_ / ("disc" + std::to_string(n));
            fs::create_directories(folder / "tree");
            write_file(folder / "tree" / DISCFILE_NAME, n == 1 ? "the first disc" : "the second disc");
            discs_.push_back((install_ / ("disc" + std::to_string(n) + ".iso")).string());
            ASSERT_TRUE(testsupport::master_guest_disc(folder, discs_.back(), "discfile", "SLUS_000.01"));
        }
        write_file(install_ / "game.toml",
                   "[game]\nname = \"Two Discs\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\nload_address = \"80010000\"\n"
                   "text_size = \"0\"\ndiscs = [\"" + discs_[0] + "\", \"" + discs_[1] + "\"]\n[recompiler]\nseeds = \"seeds.txt\"\n");
        start(discs_[0]);
    }
    // The bytes of guest memory at `address` (read_ram's hex), or empty.
    std::string bytes_at(uint32_t address, int count) {
        const std::string reply =
            ask("{\"cmd\":\"read_ram\",\"addr\":\"" + hex8(address) + "\",\"len\":" + std::to_string(count) + "}");
        const size_t at = reply.find("\"hex\":\"");
        if (at == std::string::npos) return "";
        std::string out;
        for (size_t i = at + 7; i + 1 < reply.size() && reply[i] != '"'; i += 2)
            out.push_back(char(std::stoi(reply.substr(i, 2), nullptr, 16)));
        return out;
    }
    // Asks the guest program to read DISC.TXT (request `n`) and returns its text, or why not.
    std::string guest_reads_disc_file(int n) {
        char request[3];
        std::snprintf(request, sizeof request, "%02X", n);
        if (ask("{\"cmd\":\"write_ram\",\"addr\":\"" + hex8(DISCFILE_REQUEST_ADDR) + "\",\"val\":\"" + request + "\"}") !=
            "{\"id\":0,\"ok\":true}\n") {
            return "(no request)";
        }
        if (!eventually([&] { return bytes_at(DISCFILE_DONE_ADDR, 1) == std::string(1, char(n)); })) return "(no answer)";
        const std::string result = bytes_at(DISCFILE_RESULT_ADDR, 4);
        if (result != std::string(4, '\0')) return "(failed at step " + std::to_string(int(result[0])) + ")";
        const std::string text = bytes_at(DISCFILE_TEXT_ADDR, 32);
        return text.substr(0, text.find('\0'));
    }
    std::vector<std::string> discs_;
};

TEST_F(ProductTwoDiscMenu, TheMenuSwapsToTheSecondDiscAndTheGameReadsItsFiles) {
    // Not while the BIOS still reads the first disc: once the program runs.
    ASSERT_TRUE(eventually([&] { return bytes_at(DISCFILE_MAGIC_ADDR, 4) == le_bytes(DISCFILE_MAGIC); }));
    EXPECT_EQ(guest_reads_disc_file(1), "the first disc");
    const std::string before = ask("{\"cmd\":\"runtime_menu\",\"op\":\"status\"}");
    ASSERT_EQ(number_of(before, "mounted"), 1) << before;
    key("F10");
    // Sections: Display, Audio, System, Graphics, Disc. Disc: Selected disc, Insert disc and resume.
    for (const char* k : {"Down", "Down", "Down", "Down", "Return", "Right", "Down", "Return"}) key(k);
    ASSERT_TRUE(run_->wait_for_output("psxzorv: in-game menu disc 2 -> 0"));
    const std::string after = ask("{\"cmd\":\"runtime_menu\",\"op\":\"status\"}");
    EXPECT_EQ(number_of(after, "mounted"), 2) << after;
    EXPECT_EQ(number_of(ask("{\"cmd\":\"menu_host\"}"), "open"), 0) << "inserting closes the menu";
    EXPECT_NE(read_file(install_ / "settings.toml").find("disc2.iso"), std::string::npos)
        << "the next start takes the second disc";
    // The same program, still running, now reads the second disc's file.
    EXPECT_EQ(guest_reads_disc_file(2), "the second disc");
}

}  // namespace

}  // namespace product_menu_test
