// The product arms the parity and device traces from its environment switches before the guest
// runs; a tool reads them, resets them and re-arms them through the debug port.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "guest/guest.h"
#include "support/debug_run.h"
#include "support/eventually.h"
#include "support/guest_disc.h"

namespace trace_switches_product_test {

namespace {

// The number after `"key":` in a reply, or -1.
long long number_of(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stoll(reply.substr(at + key.size() + 3));
}

// Runs the product headless on the pad-polling guest with the debug server on and `env` added.
std::unique_ptr<ProgramRun> start(const TempFolder& install, const std::map<std::string, std::string>& env, int* port) {
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install / "padpoll.iso").string();
    if (!testsupport::master_guest_disc(install.path(), iso, "padpoll", "PADPOLL.EXE")) return nullptr;
    std::map<std::string, std::string> all = env;
    all["PSX_DEBUG_SERVER"] = "1";
    return testsupport::start_debug_run(install, {"--headless", "--disc", iso}, all, port);
}

TEST(ProductTraceSwitches, TheSwitchesArmTheTracesAndResetsKeepThemArmed) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    struct Case {
        const char* parity;    // PSX_PARITY_TRACE, null: unset
        const char* watch;     // PSX_PARITY_WATCH, null: unset
        const char* devtrace;  // PSX_DEVTRACE, null: unset
        int parity_armed;
        int device_armed;
        const char* parity_line;  // the start-up line, null: none
    };
    const Case cases[] = {
        {"1", "0x80010000,,0x80010004", nullptr, 1, 1, "psxzorv: parity trace ARMED tcb=0x00000000 trigger=0x00000000 (2 watch)\n"},
        {nullptr, nullptr, "yes", 0, 1, nullptr},
        {nullptr, nullptr, "0", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("PSX_PARITY_TRACE=") + (c.parity ? c.parity : "unset") +
                     " PSX_DEVTRACE=" + (c.devtrace ? c.devtrace : "unset"));
        std::map<std::string, std::string> env;
        if (c.parity != nullptr) env["PSX_PARITY_TRACE"] = c.parity;
        if (c.watch != nullptr) env["PSX_PARITY_WATCH"] = c.watch;
        if (c.devtrace != nullptr) env["PSX_DEVTRACE"] = c.devtrace;
        TempFolder install;
        int port = 0;
        std::unique_ptr<ProgramRun> run = start(install, env, &port);
        ASSERT_NE(run, nullptr) << "the debug server never listened";
        const auto ask = [&](const std::string& line) { return debug_exchange(port, line + "\n"); };

        // Commands run on the emulation thread, so a reply comes after the start-up arming.
        EXPECT_EQ(number_of(ask(R"({"cmd":"parity_ctl"})"), "armed"), c.parity_armed);
        EXPECT_EQ(number_of(ask(R"({"cmd":"devtrace_ctl"})"), "armed"), c.device_armed);
        if (c.device_armed == 1) {
            // The vertical blank raises its line every frame: it is among the newest records, though
            // other devices' records may come after it.
            std::string newest;
            EXPECT_TRUE(testsupport::eventually([&] {
                newest = ask(R"({"cmd":"devtrace_dump","src":0,"count":64})");
                return number_of(newest, "emitted") > 0;
            })) << newest;
            EXPECT_NE(newest.find(R"("srcn":0,"src":"vblank","detail":0})"), std::string::npos) << newest;
        }
        // A reset of either trace empties it and leaves both armed as they were.
        const std::string parity_reset = ask(R"({"cmd":"parity_ctl","reset":1})");
        EXPECT_EQ(number_of(parity_reset, "armed"), c.parity_armed) << parity_reset;
        EXPECT_EQ(number_of(parity_reset, "frozen"), 0) << parity_reset;
        EXPECT_EQ(number_of(ask(R"({"cmd":"devtrace_ctl","reset":1})"), "armed"), c.device_armed);
        if (c.device_armed == 1) {
            EXPECT_TRUE(testsupport::eventually(
                [&] { return number_of(ask(R"({"cmd":"devtrace_ctl"})"), "total") > 0; }))
                << "still recording after the reset";
        }
        // The port arms and disarms either trace.
        EXPECT_EQ(ask(R"({"cmd":"devtrace_ctl","reset":1,"arm":0,"id":4})"), "{\"id\":4,\"ok\":true,\"armed\":0,\"total\":0}\n");
        EXPECT_EQ(number_of(ask(R"({"cmd":"parity_ctl","arm":1})"), "armed"), 1);

        run->send(SIGTERM);
        const RunResult& r = run->finish();
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("psxzorv: parity trace ARMED") != std::string::npos, c.parity_line != nullptr) << r.out;
        if (c.parity_line != nullptr) {
            EXPECT_NE(r.out.find(c.parity_line), std::string::npos) << r.out;
        }
        EXPECT_EQ(r.out.find("psxzorv: device-event trace ARMED\n") != std::string::npos, c.device_armed == 1) << r.out;
    }
}

}  // namespace

}  // namespace trace_switches_product_test
