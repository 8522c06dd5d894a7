// Windowed runs of the test product under an X server of the test's own: each renderer choice
// opens the game window and presents through its renderer (Vulkan on lavapipe), with audio on
// SDL's dummy driver; the hidden OpenGL validation refuses to fall back; a window taken away by
// another program ends the run as a closed one; the save-state menu key shows its panel over the
// window and Escape takes it away; the fullscreen key covers the screen without a window manager;
// the rewind key shows the browser strip.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "startup_fixture.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

// Last: Xlib's macros (None, Bool, Status) would reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace windowed_run_test {

namespace {

// Looks at the X server every 50 ms, for up to a wait's cap, until the window shows what is waited for.
constexpr int kTries = int(std::chrono::milliseconds(testsupport::kProductWait).count() / 50);

class WindowedRun : public StartupRun {
protected:
    static void SetUpTestSuite() { xvfb_ = new testsupport::XServer; }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
        const char* display = std::getenv("DISPLAY");
        had_display_ = display != nullptr;
        if (had_display_) saved_display_ = display;
        // The child inherits the display from this process's environment.
        setenv("DISPLAY", xvfb_->display().c_str(), 1);
        install_bundled_bios();
    }
    void TearDown() override {
        if (had_display_) {
            setenv("DISPLAY", saved_display_.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    RunResult run_windowed(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        args.push_back("--no-launcher");
        env.insert({{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
        return run_product(args, env);
    }

    static testsupport::XServer* xvfb_;
    bool had_display_ = false;
    std::string saved_display_;
};

testsupport::XServer* WindowedRun::xvfb_ = nullptr;

TEST_F(WindowedRun, EachRendererChoiceOpensTheWindow) {
    struct Case {
        const char* renderer;
        const char* requested;
        const char* outcome;  // empty: none
    };
    const Case cases[] = {
        {"software", "psxzorv: renderer backend requested: software\n", ""},
        {"opengl", "psxzorv: renderer backend requested: opengl\n",
         "psxzorv: GL GPU pipeline ready (internal scale 1x, mask-bit stencil, texture window, GPU copy/upload)\n"},
        {"vulkan", "psxzorv: renderer backend requested: vulkan\n",
         "psxzorv: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer);
        const RunResult r = run_windowed({"--renderer", c.renderer});
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.requested), std::string::npos) << r.out;
        if (c.outcome[0] != '\0') {
            EXPECT_NE(r.out.find(c.outcome), std::string::npos) << r.out;
        }
        EXPECT_EQ(r.out.find("headless frontend enabled"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("psxzorv: present cadence: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("psxzorv runtime: execution completed"), std::string::npos) << r.out;
        EXPECT_TRUE(std::filesystem::exists(install / "psx_cps_exit_trace.json"));
    }
}

TEST_F(WindowedRun, HiddenOpenGLValidationRuns) {
    const RunResult r = run_windowed({"--headless-opengl"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("psxzorv: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("psxzorv runtime: execution completed"), std::string::npos) << r.out;
}

// A driver that cannot make a 3.3 core context: the hidden validation ends instead of falling back.
TEST_F(WindowedRun, HiddenOpenGLValidationRefusesToFallBack) {
    const RunResult r = run_windowed({"--headless-opengl"}, {{"MESA_GL_VERSION_OVERRIDE", "2.1"}});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("psxzorv: renderer backend requested: opengl (hidden context)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("psxzorv: hidden OpenGL validation unavailable; refusing fallback\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("psxzorv runtime: executing from"), std::string::npos) << r.out;
}

// The vsync run value decides the cadence: a panel at the guest's rate with trusted driver vsync
// hands the pacing to the driver unless vsync is off.
TEST_F(WindowedRun, VsyncSettingDecidesWhetherDriverVsyncOwnsTheCadence) {
    struct Case {
        const char* vsync;  // PSX_VSYNC, or nullptr for the title's default (on)
        const char* cadence;
    };
    const Case cases[] = {
        {nullptr, "psxzorv: present cadence: driver vsync (59.9 Hz panel; wall-clock cap "},
        {"0", "psxzorv: present cadence: wall-clock pacer ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vsync ? c.vsync : "default");
        std::map<std::string, std::string> env = {{"PSX_HOST_REFRESH_HZ", "59.94"}, {"PSX_TRUST_DRIVER_VSYNC", "1"}};
        if (c.vsync) env["PSX_VSYNC"] = c.vsync;
        const RunResult r = run_windowed({}, env);
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.cadence), std::string::npos) << r.out;
    }
}

// Game mode's fullscreen request is not the command line's.
TEST_F(WindowedRun, WindowModeLineNamesWhereTheRequestCameFrom) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {{}, "psxzorv: window mode = fullscreen (game mode, this run only)\n"},
        {{"--windowed"}, "psxzorv: window mode = windowed (command line, this run only)\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_windowed(c.args, {{"XDG_CURRENT_DESKTOP", "gamescope"}});
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

// The top-level windows named `title` on the display, looked up from this process.
std::vector<Window> windows_named(Display* display, Window parent, const char* title) {
    std::vector<Window> found;
    Window root = 0;
    Window parent_of = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &parent_of, &children, &count) == 0) return found;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, title) == 0) found.push_back(children[i]);
            XFree(name);
        }
        const std::vector<Window> deeper = windows_named(display, children[i], title);
        found.insert(found.end(), deeper.begin(), deeper.end());
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Another program destroys the game window, or cuts the game's connection to the X server: the
// run ends as if the player had closed the window.
TEST_F(WindowedRun, AWindowTakenAwayFromOutsideEndsTheRunInOrder) {
    write_bytes(install / "spin.bin", test_bios_image(TestBiosKind::spinning));
    const char* title = "psxzorv window-loss test";
    for (const bool kill_client : {false, true}) {
        SCOPED_TRACE(kill_client ? "XKillClient" : "XDestroyWindow");
        ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(),
                       {"--bios", "spin.bin", "--no-launcher", "--window-title", title},
                       {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
        ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
        Display* display = XOpenDisplay(xvfb_->display().c_str());
        ASSERT_NE(display, nullptr);
        std::vector<Window> windows;
        for (int tries = 0; tries < kTries && windows.empty(); ++tries) {
            windows = windows_named(display, DefaultRootWindow(display), title);
            if (windows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(windows.empty()) << "the game window was not found";
        if (kill_client) {
            XKillClient(display, windows[0]);
        } else {
            XDestroyWindow(display, windows[0]);
        }
        XSync(display, False);
        XCloseDisplay(display);
        const RunResult& r = run.finish();
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err.find("BadDrawable"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("BadWindow"), std::string::npos) << r.err;
        EXPECT_EQ(report()["exit_origin"], "sdl_window_close");
    }
}

// A game window of the product under the test's X server, found by its title, that keys are sent
// to and whose pixels are read back.
class ProductWindow {
public:
    explicit ProductWindow(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {}
    ~ProductWindow() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool find(const char* title) {
        if (display_ == nullptr) return false;
        for (int tries = 0; tries < kTries; ++tries) {
            const std::vector<Window> windows = windows_named(display_, DefaultRootWindow(display_), title);
            if (!windows.empty()) {
                window_ = windows[0];
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void press(KeySym sym) {
        XKeyEvent e{};
        e.display = display_;
        e.window = window_;
        e.root = DefaultRootWindow(display_);
        e.keycode = XKeysymToKeycode(display_, sym);
        e.same_screen = True;
        for (const int type : {KeyPress, KeyRelease}) {
            e.type = type;
            XSendEvent(display_, window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent*>(&e));
            XSync(display_, False);
        }
    }
    // The colour at (x, y) of the window (y counted from the bottom when negative).
    unsigned long pixel(int x, int y) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        if (y < 0) y += attributes.height;
        XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long rgb = image != nullptr ? XGetPixel(image, 0, 0) & 0xFFFFFFu : 0;
        if (image != nullptr) XDestroyImage(image);
        return rgb;
    }
    // The window's size as the X server has it.
    std::pair<int, int> size() {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        return {attributes.width, attributes.height};
    }
    // True once the window's size is `wanted`, within a wait's cap.
    bool size_becomes(std::pair<int, int> wanted) {
        for (int tries = 0; tries < kTries; ++tries) {
            if (size() == wanted) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // True once the colour at (x, y) equals (or stops equalling) `rgb`, within a wait's cap.
    bool pixel_becomes(int x, int y, unsigned long rgb, bool equal) {
        for (int tries = 0; tries < kTries; ++tries) {
            if ((pixel(x, y) == rgb) == equal) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    Display* display_;
    Window window_ = 0;
};

// The save-state menu's key opens its panel over the game window (its header band fills the top
// rows); Escape closes it and the game picture comes back.
TEST_F(WindowedRun, TheSaveStateMenuKeyShowsItsPanelOverTheWindow) {
    write_bytes(install / "spin.bin", test_bios_image(TestBiosKind::spinning));
    const char* title = "psxzorv save-state menu test";
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(),
                   {"--bios", "spin.bin", "--no-launcher", "--window-title", title},
                   {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
    ProductWindow window(xvfb_->display());
    ASSERT_TRUE(window.find(title)) << "the game window was not found";
    constexpr unsigned long kHeaderBand = 0x171B25;
    EXPECT_TRUE(window.pixel_becomes(4, 4, kHeaderBand, false));
    window.press(XK_F7);
    EXPECT_TRUE(window.pixel_becomes(4, 4, kHeaderBand, true)) << "the panel did not appear";
    window.press(XK_Escape);
    EXPECT_TRUE(window.pixel_becomes(4, 4, kHeaderBand, false)) << "the panel did not go away";
    run.send(SIGTERM);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// The test's X server runs no window manager, which SDL's fullscreen request needs: the fullscreen
// key still makes the window cover the whole screen, and pressed again gives the window back its
// windowed size.
TEST_F(WindowedRun, TheFullscreenKeyCoversTheScreenWithoutAWindowManager) {
    write_bytes(install / "spin.bin", test_bios_image(TestBiosKind::spinning));
    const char* title = "psxzorv fullscreen test";
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(),
                   {"--bios", "spin.bin", "--no-launcher", "--window-title", title, "--renderer", "software"},
                   {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
    ProductWindow window(xvfb_->display());
    ASSERT_TRUE(window.find(title)) << "the game window was not found";
    const std::pair<int, int> windowed = window.size();
    const std::pair<int, int> screen = {1280, 1024};  // the test X server's screen
    ASSERT_NE(windowed, screen);
    window.press(XK_F11);
    EXPECT_TRUE(window.size_becomes(screen)) << "the window did not cover the screen";
    window.press(XK_F11);
    EXPECT_TRUE(window.size_becomes(windowed)) << "the window did not come back to its windowed size";
    run.send(SIGTERM);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// With rewind on and a disc whose program gives the run its entry, the rewind key slides the
// browser strip up over the bottom of the window.
TEST_F(WindowedRun, TheRewindKeyShowsTheBrowserStripOverTheWindow) {
    std::string program(4096, '\0');
    std::memcpy(program.data(), "PS-X EXE", 8);
    const uint32_t entry = 0x80010000u;
    std::memcpy(program.data() + 0x10, &entry, sizeof entry);
    if (!master_disc(install / "tree", install / "game.iso", "SLUS_000.01", 0, program)) {
        GTEST_SKIP() << "xorriso is not installed";
    }
    write_bytes(install / "spin.bin", test_bios_image(TestBiosKind::spinning));
    const char* title = "psxzorv rewind test";
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(),
                   // The strip's blend over black below is the software present's.
                   {"--bios", "spin.bin", "--disc", "game.iso", "--no-launcher", "--renderer", "software",
                    "--window-title", title},
                   {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}, {"PSX_REWIND", "1"}});
    ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
    ProductWindow window(xvfb_->display());
    ASSERT_TRUE(window.find(title)) << "the game window was not found";
    ASSERT_EQ(window.pixel(4, -4), 0u) << "the display is off: a black picture";
    window.press(XK_F8);
    constexpr unsigned long kStripOverBlack = 0x0E1015;  // its fill 0xE0101218 blended over black
    EXPECT_TRUE(window.pixel_becomes(4, -4, kStripOverBlack, true)) << "the strip did not slide in";
    run.send(SIGTERM);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("psxzorv: rewind on (interval=15 fmv=4 depth=50 ~12.5s)"), std::string::npos) << r.err;
}


// The geometry of each top-level window while it was mapped on a display, read from the root
// window's structure events so that windows already gone are still counted.
struct MappedWindow {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
    bool override_redirect = false;
    std::vector<XRectangle> shown;  // every geometry it had while mapped
};

std::vector<MappedWindow> drain_structure_events(Display* display) {
    std::vector<MappedWindow> windows;
    const auto of = [&](Window id) -> MappedWindow& {
        for (MappedWindow& w : windows)
            if (w.id == id) return w;
        windows.emplace_back();
        windows.back().id = id;
        return windows.back();
    };
    const auto note = [](MappedWindow& w) {
        if (w.mapped) {
            w.shown.push_back(XRectangle{static_cast<short>(w.x), static_cast<short>(w.y),
                                         static_cast<unsigned short>(w.width), static_cast<unsigned short>(w.height)});
        }
    };
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == CreateNotify) {
            MappedWindow& w = of(e.xcreatewindow.window);
            w.x = e.xcreatewindow.x, w.y = e.xcreatewindow.y;
            w.width = e.xcreatewindow.width, w.height = e.xcreatewindow.height;
            w.override_redirect = e.xcreatewindow.override_redirect != 0;
        } else if (e.type == ConfigureNotify) {
            MappedWindow& w = of(e.xconfigure.window);
            w.x = e.xconfigure.x, w.y = e.xconfigure.y, w.width = e.xconfigure.width, w.height = e.xconfigure.height;
            note(w);
        } else if (e.type == MapNotify) {
            MappedWindow& w = of(e.xmap.window);
            w.mapped = true;
            note(w);
        } else if (e.type == UnmapNotify) {
            of(e.xunmap.window).mapped = false;
        }
    }
    return windows;
}

// On a 1,024 x 768 screen whose usable area ends at row 700 (a panel below it), the launcher
// opens inside that area, and after PLAY so does the game window the launcher's 1,280-pixel
// window width asks for: neither reaches under the panel.
TEST(FirstWindows, FitTheDisplaysUsableArea) {
    testsupport::XServer x("1024x768x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    // This connection stays open through the run: the server would drop the root's properties
    // when its last client leaves.
    Display* display = XOpenDisplay(x.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const long work_area[4] = {0, 0, 1024, 700};
    XChangeProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(work_area), 4);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    TempFolder install;
    write_bytes(install / "bios/openbios.bin", test_bios_image(TestBiosKind::returning));
    if (!master_disc(install / "tree", install / "game.iso")) {
        XCloseDisplay(display);
        GTEST_SKIP() << "xorriso is not installed";
    }
    testsupport::ScopedEnv display_name("DISPLAY", x.display().c_str());
    // PLAY in the launcher as it fits the area (992 x 668).
    const RunResult r = run_program(PSXZORV_TEST_PRODUCT, install.path(), install.path(), {"--disc", "game.iso"},
                                    {{"SDL_VIDEODRIVER", "x11"},
                                     {"SDL_AUDIODRIVER", "dummy"},
                                     {"ZUZ_SCRIPT", "wait:10;click:862,606;wait:2;click:862,606;wait:60"}});
    const std::vector<MappedWindow> windows = drain_structure_events(display);
    XCloseDisplay(display);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("psxzorv runtime: executing from PC=0xBFC00000\n"), std::string::npos) << r.out;
    int shown = 0;
    for (const MappedWindow& w : windows) {
        if (w.override_redirect || w.shown.empty()) continue;
        ++shown;
        for (const XRectangle& g : w.shown) {
            SCOPED_TRACE(testing::Message() << "window " << shown << ": " << g.width << "x" << g.height << "+" << g.x
                                            << "+" << g.y);
            EXPECT_GE(g.x, 0);
            EXPECT_GE(g.y, 0);
            EXPECT_LE(g.x + g.width, 1024);
            EXPECT_LE(g.y + g.height, 700);
        }
    }
    EXPECT_EQ(shown, 2) << "the launcher and the game window";
}

}  // namespace

}  // namespace windowed_run_test
