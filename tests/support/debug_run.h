// The product started with its debug server on a free loopback port, for tests driven through it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug/debug_client.h"
#include "debug/png_decode.h"
#include "frontend/program_runner.h"
#include "support/eventually.h"
#include "support/x_server.h"

namespace testsupport {

// Starts `program` from `install` with `args` and "--debug-port" on a free loopback port: a port
// another process takes between the choice and the server's bind is chosen again, three times at
// the most. Null when the server never listened; `*port` is the port last chosen.
inline std::unique_ptr<ProgramRun> start_debug_run(const TempFolder& install, std::vector<std::string> args,
                                                   const std::map<std::string, std::string>& env, int* port,
                                                   const std::string& program = PSXZORV_PROGRAM) {
    args.emplace_back("--debug-port");
    args.emplace_back();
    for (int attempt = 0; attempt < 3; ++attempt) {
        *port = free_loopback_port();
        args.back() = std::to_string(*port);
        auto run = std::make_unique<ProgramRun>(program, install.path(), install.path(), args, env);
        if (run->wait_for_debug_server(*port)) return run;
        run->send(SIGKILL);
        run->finish();
    }
    return nullptr;
}

// Waits until the demo run's debug server listens on `port` and its scene is on screen: the
// texture read, then ten more frames. Failures are fatal: call it inside ASSERT_NO_FATAL_FAILURE.
inline void wait_for_demo_scene(ProgramRun& run, int port) {
    ASSERT_TRUE(run.wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(run.wait_for_error("tty: demo: texture 512 bytes"));
    const auto frame = [&] { return number_of(debug_exchange(port, "ping\n"), "frame"); };
    const long long drawn = frame();
    ASSERT_GE(drawn, 0);
    ASSERT_TRUE(eventually([&] { return frame() >= drawn + 10; })) << "the scene was never shown";
}

// A product run in a window on the suite's own X server, driven through its debug port; the run,
// if any, ends after each test as a closed window ends it.
class ProductPortTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new SuiteDisplay(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void TearDown() override { stop(); }
    void stop() {
        if (run_) {
            run_->send(SIGTERM);
            run_->finish();
        }
        run_.reset();
    }
    // The server's reply to one request line.
    std::string ask(const std::string& line) { return debug_exchange(port_, line + "\n"); }
    // A key pressed on the host keyboard, by its SDL name.
    void key(const std::string& name) {
        ASSERT_EQ(ask("{\"cmd\":\"host_key\",\"name\":\"" + name + "\"}"), "{\"id\":0,\"ok\":true}\n");
    }
    template <typename Condition>
    bool eventually(Condition condition) {
        return testsupport::eventually(condition);
    }
    // The next presented picture, as the window shows it; empty when none was written.
    DecodedImage present_shot(const std::string& name) {
        if (!debug_present_shot(port_, name)) return {};
        return decode_png((install_ / "screenshots" / name).string());
    }

    inline static SuiteDisplay* display_ = nullptr;
    TempFolder install_;
    int port_ = 0;
    std::unique_ptr<ProgramRun> run_;
};

}  // namespace testsupport
