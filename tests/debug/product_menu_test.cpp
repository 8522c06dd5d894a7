// The in-game menu in the product: a pad-polling guest program runs in an OpenGL window under an X
// server; keys arrive through the debug port as the player's would. F10 opens the menu and holds
// the game (the frame counter stops), the keys move through it, and Quit ends the run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "guest/padpoll.h"
#include "support/guest_disc.h"
#include "support/x_server.h"

namespace product_menu_test {

namespace {

namespace fs = std::filesystem;

long long number_of(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stoll(reply.substr(at + key.size() + 3));
}

class ProductMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new testsupport::SuiteDisplay(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        const std::string iso = (install_ / "padpoll.iso").string();
        ASSERT_TRUE(testsupport::master_guest_disc(install_.path(), iso, "padpoll", "PADPOLL.EXE"));
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        for (int attempt = 0; attempt < 3 && !run_; ++attempt) {
            port_ = free_loopback_port();
            run_ = std::make_unique<ProgramRun>(
                PSXZORV_PROGRAM, install_.path(), install_.path(),
                std::vector<std::string>{"--no-launcher", "--disc", iso, "--debug-port", std::to_string(port_)},
                std::map<std::string, std::string>{{"PSX_DEBUG_SERVER", "1"}, {"SDL_AUDIODRIVER", "dummy"}});
            if (!run_->wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port_),
                                       std::chrono::seconds(30))) {
                run_->send(SIGKILL);
                run_->finish();
                run_.reset();
            }
        }
        ASSERT_TRUE(run_) << "the debug server never started";
    }
    void TearDown() override {
        if (run_) {
            run_->send(SIGTERM);
            run_->finish();
        }
    }
    std::string ask(const std::string& line) { return debug_exchange(port_, line + "\n"); }
    long long frame() { return number_of(ask("ping"), "frame"); }
    void key(const std::string& name) { ASSERT_EQ(ask("{\"cmd\":\"host_key\",\"name\":\"" + name + "\"}"), "{\"id\":0,\"ok\":true}\n"); }
    template <typename Condition>
    bool eventually(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static testsupport::SuiteDisplay* display_;
    TempFolder install_;
    int port_ = 0;
    std::unique_ptr<ProgramRun> run_;
};
testsupport::SuiteDisplay* ProductMenu::display_ = nullptr;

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
    // Sections: Display, Audio, System. System: Resume, Pause in menu, Return to launcher, Quit game
    // (accepted twice), Restart game.
    for (const char* k : {"Down", "Down", "Return", "Down", "Down", "Down", "Return", "Return"}) key(k);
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
    ASSERT_TRUE(run_->wait_for_output("in-game menu -> relaunch into the game", std::chrono::seconds(20)));
    ASSERT_TRUE(run_->wait_for_error("psxzorv: relaunching", std::chrono::seconds(20)));
    // The same process runs the game again from the start, with the menu attached and closed.
    EXPECT_TRUE(eventually([&] {
        const std::string menu = ask("{\"cmd\":\"menu_host\"}");
        return number_of(menu, "attached") == 1 && number_of(menu, "open") == 0 && frame() > 10;
    }));
}

}  // namespace

}  // namespace product_menu_test
