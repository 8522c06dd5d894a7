// UDP port probes against ports held by real sockets of this process, and endpoint texts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "launcher/netplay_screens/port_helpers.h"

namespace port_helpers_test {

namespace {

// A UDP socket bound to `port` on all interfaces for the life of the object.
class HeldPort {
public:
    explicit HeldPort(int port) : fd_(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        held_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~HeldPort() {
        if (fd_ >= 0) close(fd_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// Ports base..base + count - 1, all held; empty when one of them cannot be held (another program
// holds it).
std::vector<std::unique_ptr<HeldPort>> hold_run(int base, int count) {
    std::vector<std::unique_ptr<HeldPort>> ports;
    for (int p = base; p < base + count; ++p) {
        ports.push_back(std::make_unique<HeldPort>(p));
        if (!ports.back()->held()) return {};
    }
    return ports;
}

// The fixed ports 7777..7809 are probed in this one test, so that test shards running at once do
// not hold them against each other.
TEST(PortHelpers, HostAndGuestPorts) {
    {
        const auto held = hold_run(7777, 1);
        ASSERT_FALSE(held.empty()) << "port 7777 is held by another program";
        EXPECT_EQ(launcher_udp_port_available(7777), 0);
        const int next = launcher_udp_find_free_port(7777, 32);
        EXPECT_GT(next, 7777);
        EXPECT_EQ(launcher_udp_find_free_port(0, 0), next) << "start 7777 with 32 tries";
        EXPECT_EQ(launcher_udp_port_available(0), 0);
        EXPECT_EQ(launcher_udp_port_available(65536), 0);
    }
    {
        const auto held = hold_run(7777, 32);
        ASSERT_FALSE(held.empty()) << "ports 7777..7808 are not all free here";
        EXPECT_EQ(launcher_udp_find_free_port(7777, 32), -1);
        EXPECT_EQ(launcher_udp_find_free_port(7777, 33), launcher_udp_port_available(7809) ? 7809 : -1);
    }
    {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(launcher_udp_prepare_guest_bind(buffer, 15), -1);
        EXPECT_EQ(buffer[0], 'x');
        {
            const auto held = hold_run(7778, 1);
            ASSERT_FALSE(held.empty());
            ASSERT_EQ(launcher_udp_prepare_guest_bind(buffer, sizeof buffer), 0);
            const int port = launcher_endpoint_port(buffer);
            EXPECT_GT(port, 7778);
            EXPECT_EQ(std::string(buffer), "0.0.0.0:" + std::to_string(port));
        }
        const auto all = hold_run(7778, 32);
        ASSERT_FALSE(all.empty());
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(launcher_udp_prepare_guest_bind(buffer, sizeof buffer), -1);
        EXPECT_EQ(buffer[0], 'x') << "untouched when no port is free";
        EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
    }
}

TEST(PortHelpers, TheLastPortIsTheOnlyOneProbedFromIt) {
    HeldPort last(65535);
    ASSERT_TRUE(last.held());
    EXPECT_EQ(launcher_udp_find_free_port(65535, 32), -1);
}

TEST(PortHelpers, AnyNumberOfTriesStopsAtTheLastPort) {
    int free_port = -1;
    for (int port = 40000; port < 40100 && free_port < 0; ++port)
        if (launcher_udp_port_available(port)) free_port = port;
    ASSERT_GT(free_port, 0);
    EXPECT_EQ(launcher_udp_find_free_port(free_port, std::numeric_limits<int>::max()), free_port);
}

TEST(PortHelpers, EndpointTexts) {
    const struct {
        const char* text;
        int port;
    } ports[] = {{"10.0.0.2:9000", 9000}, {"10.0.0.2", 7777},       {"10.0.0.2:0", 7777}, {"10.0.0.2:70000", 7777},
                 {"10.0.0.2:", 7777},     {"[::1]:5000", 5000},     {"", 7777},           {nullptr, 7777}};
    for (const auto& c : ports) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "null");
    const struct {
        const char* text;
        size_t size;
        int port;
        int result;
        const char* after;
    } sets[] = {
        {":7777", 64, 7780, 0, "0.0.0.0:7780"},      {"10.0.0.2:7777", 64, 7780, 0, "10.0.0.2:7780"},
        {"lan", 64, 7780, 0, "lan:7780"},            {"lan", 3, 7780, -1, "lan"},
        {"lan", 64, 0, -1, "lan"},                   {"lan", 64, 65536, -1, "lan"},
        {"host:1", 8, 7780, -1, "host:77"},
    };
    for (const auto& c : sets) {
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(launcher_endpoint_set_port(text, c.size, c.port), c.result) << c.text;
        EXPECT_STREQ(text, c.after) << c.text;
    }
    char long_host[128];
    std::snprintf(long_host, sizeof long_host, "%s:1", std::string(80, 'h').c_str());
    EXPECT_EQ(launcher_endpoint_set_port(long_host, sizeof long_host, 2), 0);
    EXPECT_EQ(std::string(long_host), std::string(63, 'h').append(":2"));
    EXPECT_EQ(launcher_endpoint_set_port(nullptr, 64, 1), -1);
}

}  // namespace

}  // namespace port_helpers_test
