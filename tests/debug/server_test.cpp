// The debug port itself: loopback only, one line per connection, the I/O thread's own answers,
// the hand-off to the emulation thread, malformed input and peers of another user.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/traces/trace_rings.h"
#include "runtime/clock/cycle_profile.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/fntrace.h"

namespace server_test {

namespace {

const std::string kPong = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";

// A connected client whose receive buffer holds little, so a large reply stalls in the send.
int connect_small_reader(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval timeout{40, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the server sent on a connection up to its end; `end` is the last read's result (0 for an
// orderly end) and `error` its errno when that failed.
struct ReadToEnd {
    std::string reply;
    ssize_t end = 0;
    int error = 0;
};

// Reads `fd` until the server ends the connection, then closes it.
ReadToEnd read_to_end(int fd) {
    ReadToEnd got;
    char buffer[4096];
    while ((got.end = recv(fd, buffer, sizeof buffer, 0)) > 0) got.reply.append(buffer, size_t(got.end));
    got.error = got.end < 0 ? errno : 0;
    close(fd);
    return got;
}

// A running server with a stand-in emulation thread that polls every 100 microseconds.
class DebugServer : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        port_ = free_loopback_port();
        debug_server_init(port_);
        int running = 0;
        debug_server_get_status(&running, nullptr, nullptr);
        ASSERT_EQ(running, 1);
        emulation_ = std::thread([this] {
            while (!stop_.load()) {
                if (!frozen_.load()) {
                    debug_server_poll(0);
                    polls_++;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    void TearDown() override {
        stop_.store(true);
        if (emulation_.joinable()) emulation_.join();
        debug_server_shutdown();
        reset_debug_commands();
    }
    std::string ask(const std::string& bytes) { return debug_exchange(port_, bytes); }

    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> frozen_{false};
    std::atomic<uint64_t> polls_{0};
    std::thread emulation_;
};

TEST_F(DebugServer, RequestLinesAndTheirEnds) {
    EXPECT_EQ(ask("{\"cmd\":\"frame\",\"id\":7}\n"), "{\"id\":7,\"ok\":true,\"frame\":0}\n");
    EXPECT_EQ(ask("frame\r\nturbo_state\n"), "{\"id\":0,\"ok\":true,\"frame\":0}\n");
    // A bare ping goes to the emulation thread's command; a quoted one is the I/O thread's.
    EXPECT_NE(ask("ping\n").find("\"dispatch_miss_total\":0"), std::string::npos);
    EXPECT_EQ(ask("{\"cmd\":\"ping\"}\n"), kPong);
    // An empty line runs nothing and closes unanswered.
    EXPECT_EQ(ask("\n"), "");
}

TEST_F(DebugServer, LineLengthLimit) {
    // Exactly 8,191 characters: served whole (the id sits at its end).
    std::string line = "{\"cmd\":\"frame\",\"pad\":\"";
    const std::string tail = "\",\"id\":42}";
    line += std::string(8191 - line.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(line.size(), 8191u);
    EXPECT_EQ(ask(line + "\n"), "{\"id\":42,\"ok\":true,\"frame\":0}\n");
    EXPECT_EQ(ask(line), "{\"id\":42,\"ok\":true,\"frame\":0}\n");
    const std::string too_long = "{\"id\":0,\"ok\":false,\"error\":\"request line too long (limit 8191 characters)\"}\n";
    EXPECT_EQ(ask(line + "y\n"), too_long);
    EXPECT_EQ(ask(std::string(1 << 20, 'a') + "\n"), too_long);
    EXPECT_EQ(ask("frame\n"), "{\"id\":0,\"ok\":true,\"frame\":0}\n");
}

TEST_F(DebugServer, PingIsAnsweredWhileTheGuestIsFrozen) {
    frozen_.store(true);
    EXPECT_EQ(ask("{\"cmd\":\"ping\",\"id\":3}\n"), kPong);
    frozen_.store(false);
}

TEST_F(DebugServer, AFrozenGuestIsAnsweredBusyAfterThirtySeconds) {
    frozen_.store(true);
    EXPECT_EQ(ask("{\"cmd\":\"frame\",\"id\":5}\n"), "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n");
    frozen_.store(false);
    // The next client gets the reply to its own request, never the late one of the abandoned request.
    EXPECT_EQ(ask("{\"cmd\":\"turbo_state\",\"id\":6}\n"), "{\"id\":6,\"ok\":true,\"enabled\":0}\n");
}

TEST_F(DebugServer, MalformedRequestsNeverStopTheServer) {
    std::mt19937 random(47);
    const std::string seeds[] = {
        "{\"cmd\":\"read_ram\",\"addr\":",
        "{\"cmd\":\"read_ram\",\"addr\":\"0x80000000\",\"len\":-99999999999999999999999}",
        "{\"cmd\":\"press\",\"buttons\":-99999999999999999999,\"frames\":1e308}",
        "{\"cmd\":\"set_input\",\"buttons\":\"zz\",\"port\":\"x\"}",
        "{\"cmd\":\"frame_range\",\"start\":-5,\"end\":\"a\"}",
        "{\"cmd\":" + std::string(3000, '[') + "}",
        "{\"cmd\":\"savestate\",\"slot\":\"\",\"op\":[]}",
        "{\"id\":\"id\",\"cmd\":\"cmd\"}",
        "\"\"\"\"",
        "{\"cmd\":\"write_ram\"}",
    };
    int answered = 0;
    for (int i = 0; i < 10000; ++i) {
        std::string request;
        switch (i % 4) {
            case 0: {  // random bytes
                request.resize(random() % 300);
                for (char& c : request) c = char(random() % 256);
                break;
            }
            case 1: {  // a truncated seed
                const std::string& seed = seeds[random() % std::size(seeds)];
                request = seed.substr(0, random() % (seed.size() + 1));
                break;
            }
            case 2: request = seeds[random() % std::size(seeds)]; break;
            default: {  // a seed with one byte changed
                request = seeds[random() % std::size(seeds)];
                request[random() % request.size()] = char(random() % 256);
                break;
            }
        }
        // Requests that would write guest memory at random places stay out of this run.
        if (request.find("write") != std::string::npos || request.find("savestate") != std::string::npos) continue;
        const std::string reply = ask(request + "\n");
        if (!reply.empty()) {
            ++answered;
            ASSERT_EQ(reply.back(), '\n') << request;
        }
    }
    EXPECT_GT(answered, 5000);
    EXPECT_EQ(ask("{\"cmd\":\"frame\",\"id\":1}\n"), "{\"id\":1,\"ok\":true,\"frame\":0}\n");
}

TEST_F(DebugServer, StartingTwiceKeepsTheFirstServer) {
    debug_server_init(port_ + 1);
    int port = 0;
    debug_server_get_status(nullptr, &port, nullptr);
    EXPECT_EQ(port, port_);
    EXPECT_EQ(ask("frame\n"), "{\"id\":0,\"ok\":true,\"frame\":0}\n");
}

TEST_F(DebugServer, PortInUseLeavesASecondServerStopped) {
    stop_.store(true);
    emulation_.join();
    // A listener of our own holds the port the server asks for after its stop.
    debug_server_shutdown();
    const int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    listen(blocker, 1);
    debug_server_init(port_);
    int running = 1, last_error = 0;
    debug_server_get_status(&running, nullptr, &last_error);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(last_error, EADDRINUSE);
    close(blocker);
}

TEST_F(DebugServer, AnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    testing::internal::CaptureStdout();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const std::string reply = debug_exchange(port_, "{\"cmd\":\"frame\"}\n");
        _exit(reply.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ask("frame\n"), "{\"id\":0,\"ok\":true,\"frame\":0}\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: debug server refused a connection from uid 65534 (not this user)\n");
}

}  // namespace

namespace {

TEST(DebugServerPostMortem, AFatalHaltKeepsServingRequests) {
    reset_debug_commands();
    // Stopped: returns at once.
    debug_server_serve_post_mortem("not running");
    const int port = free_loopback_port();
    int to_parent[2];
    ASSERT_EQ(pipe(to_parent), 0);
    // The child must not pass on output this process still holds in its buffer.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(to_parent[0]);
        dup2(to_parent[1], 1);
        debug_server_init(port);
        debug_server_serve_post_mortem("boom");
        _exit(3);
    }
    close(to_parent[1]);
    std::string out;
    char buffer[512];
    while (out.find("ring queries.\n") == std::string::npos) {
        const ssize_t n = read(to_parent[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    EXPECT_NE(out.find("FATAL: boom \xE2\x80\x94 emulation halted; TCP debug server stays live on port " + std::to_string(port) +
                       " for post-mortem ring queries.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(debug_exchange(port, "{\"cmd\":\"frame\",\"id\":2}\n"), "{\"id\":2,\"ok\":true,\"frame\":0}\n");
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "still serving";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(to_parent[0]);
}

}  // namespace

namespace {

// A server the test starts itself: stopped, and the test's CPU forgotten, however the test ends.
class DebugServerStart : public ::testing::Test {
protected:
    void SetUp() override { reset_debug_commands(); }
    void TearDown() override {
        debug_server_shutdown();
        debug_server_set_cpu(nullptr);
        reset_debug_commands();
    }
    CPUState cpu{};
};

TEST_F(DebugServerStart, ArmsTheFunctionTraceFromTheEnvironment) {
    fntrace_arm_clear();
    setenv("PSX_FNTRACE_ARM", "0x80012340, 0x80056780", 1);
    debug_server_init(free_loopback_port());
    unsetenv("PSX_FNTRACE_ARM");
    debug_server_shutdown();
    EXPECT_EQ(fntrace_arm_count(), 2u);
    EXPECT_EQ(fntrace_arm_get(0), 0x80012340u);
    EXPECT_EQ(fntrace_arm_get(1), 0x80056780u);
    fntrace_arm_clear();
}

TEST_F(DebugServerStart, ARestartKeepsTheFrameHistoryAndClearsTheSnapshotSlots) {
    debug_server_set_cpu(&cpu);
    const int port = free_loopback_port();
    debug_server_init(port);
    cpu.r[4] = 0x1234u;
    for (int i = 0; i < 3; ++i) debug_server_record_frame(0);
    ASSERT_EQ(run_debug_request(R"({"cmd":"set_snapshot","slot":2,"addr":"0x80001000"})"),
              "{\"id\":0,\"ok\":true,\"slot\":2,\"addr\":\"0x80001000\"}\n");
    debug_server_shutdown();
    for (int ring = 0; ring < kDebugTraceRingCount; ++ring) {
        EXPECT_TRUE(debug_trace_ring_present(DebugTraceRing(ring))) << "ring " << ring << " kept across the stop";
    }
    debug_server_init(port);
    EXPECT_EQ(run_debug_request("history"), "{\"id\":0,\"ok\":true,\"count\":3,\"oldest\":0,\"newest\":2}\n");
    EXPECT_NE(run_debug_request(R"({"cmd":"get_frame","frame":1})").find("\"0x00001234\""), std::string::npos);
    EXPECT_NE(run_debug_request("get_snapshots").find("{\"slot\":2,\"addr\":\"0x00000000\",\"active\":0}"),
              std::string::npos);
}

TEST_F(DebugServerStart, RecordingTheCpuInstallsTheGuestCycleProfiler) {
    ASSERT_EQ(guest_cycle_profile_period(), 0u);
    debug_server_set_cpu(&cpu);
    EXPECT_EQ(guest_cycle_profile_period(), 4096u);
}

}  // namespace

namespace {

// Clients that never finish their line are cut off at the time limit; the queued client is served.
TEST_F(DebugServer, SlowAndSilentClientsAreCutOffAtTheLineTimeLimit) {
    debug_server_set_line_limit_for_tests(300);
    const std::string too_slow = "{\"id\":0,\"ok\":false,\"error\":\"request line not complete within the time limit\"}\n";
    for (const bool trickles : {false, true}) {
        const int held = connect_small_reader(port_);
        ASSERT_GE(held, 0);
        std::string reply;
        std::atomic<bool> answered{false};
        std::thread queued([&] {
            reply = ask("{\"cmd\":\"frame\",\"id\":3}\n");
            answered.store(true);
        });
        std::string cut_off;
        if (trickles) {
            // A byte every 20 ms for up to 2 s, never a newline.
            for (int i = 0; i < 100 && !answered.load(); ++i) {
                send(held, "x", 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_TRUE(answered.load()) << "the queued client waited for the trickling one";
        } else {
            const timeval wait{3, 0};
            setsockopt(held, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[256];
            const ssize_t n = recv(held, buffer, sizeof buffer, 0);
            if (n > 0) cut_off.assign(buffer, size_t(n));
            EXPECT_EQ(cut_off, too_slow);
        }
        close(held);
        queued.join();
        EXPECT_EQ(reply, "{\"id\":3,\"ok\":true,\"frame\":0}\n") << (trickles ? "trickling" : "silent");
    }
}

TEST_F(DebugServer, AClientThatDoesNotReadNeverHoldsTheServicePoint) {
    // 4 MiB of RAM read as hex: a reply far larger than the socket buffers.
    struct RamSizeBack {
        uint32_t size = g_psx_ram_size;
        ~RamSizeBack() { g_psx_ram_size = size; }
    } ram_size_back;
    g_psx_ram_size = 0x800000;
    const int fd = connect_small_reader(port_);
    ASSERT_GE(fd, 0);
    const std::string request = "{\"cmd\":\"read_ram\",\"addr\":\"0x80000000\",\"len\":4194304}\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    char first = 0;
    ASSERT_EQ(recv(fd, &first, 1, MSG_PEEK), 1);  // the reply is on its way and the send is stalled
    // While the client reads nothing, the service point keeps being served...
    const uint64_t before = polls_.load();
    while (polls_.load() < before + 100) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // ...and the stalled send was never given up on for it: the whole reply arrives.
    std::string reply;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        reply.append(buffer.data(), size_t(n));
    }
    close(fd);
    const std::string head = "{\"id\":0,\"ok\":true,\"addr\":\"0x80000000\",\"len\":4194304,\"hex\":\"";
    EXPECT_EQ(reply.size(), head.size() + 2 * 4194304u + 3);
    EXPECT_EQ(reply.rfind(head, 0), 0u);
    EXPECT_EQ(ask("frame\n"), "{\"id\":0,\"ok\":true,\"frame\":0}\n");
}

// A line of 8,192 characters or more is read to its end before the answer and the close, so the
// client reads the whole answer and then an orderly end, never a reset.
TEST_F(DebugServer, ATooLongLineIsReadToItsEndBeforeTheClose) {
    const std::string too_long = "{\"id\":0,\"ok\":false,\"error\":\"request line too long (limit 8191 characters)\"}\n";
    for (const size_t length : {size_t(8192), size_t(20000), size_t(200000)}) {
        const int fd = connect_small_reader(port_);
        ASSERT_GE(fd, 0);
        const std::string line = std::string(length, 'a') + "\n";
        size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << length;
            sent += size_t(n);
        }
        const ReadToEnd got = read_to_end(fd);
        EXPECT_EQ(got.reply, too_long) << length;
        EXPECT_EQ(got.end, 0) << length << ": " << std::strerror(got.error);
    }
}

// A line that fills the request buffer and then ends (a newline, or CR LF with the buffer ending
// before or inside it, or sent in two pieces) is served, and its end is read before the close: the
// client reads the whole reply and then an orderly end, never a reset.
TEST_F(DebugServer, ALineOfTheFullLengthIsServedAndClosedCleanly) {
    struct Ending {
        size_t characters;  // before the ending
        const char* ending;
        const char* sent_after;  // a second send after the first
    };
    const Ending endings[] = {{8191, "\n", ""}, {8191, "\r\n", ""}, {8190, "\r\n", ""}, {8191, "\r", "\n"}};
    for (const Ending& e : endings) {
        std::string line = "{\"cmd\":\"frame\",\"pad\":\"";
        const std::string tail = "\",\"id\":9}";
        line += std::string(e.characters - line.size() - tail.size(), 'x') + tail + e.ending;
        const std::string second = e.sent_after;
        for (int attempt = 0; attempt < 20; ++attempt) {
            SCOPED_TRACE(testing::Message() << e.characters << " characters and " << std::strlen(e.ending) << "+"
                                            << second.size() << " ending bytes, attempt " << attempt);
            const int fd = connect_small_reader(port_);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(send(fd, line.data(), line.size(), MSG_NOSIGNAL), ssize_t(line.size()));
            if (!second.empty()) {
                ASSERT_EQ(send(fd, second.data(), second.size(), MSG_NOSIGNAL), 1);
            }
            const ReadToEnd got = read_to_end(fd);
            EXPECT_EQ(got.reply, "{\"id\":9,\"ok\":true,\"frame\":0}\n");
            ASSERT_EQ(got.end, 0) << std::strerror(got.error);
        }
    }
}

}  // namespace

}  // namespace server_test
