// A loopback client of the debug port for tests: one request line per connection.
#include "debug/debug_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>

#include "support/eventually.h"

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

// Drawn below the kernel's ephemeral range, where no outgoing connection of a test running beside
// this one takes it as its local port and a client never connects to itself.
int free_loopback_port() {
    int ephemeral_low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral_low;
    constexpr int kLowest = 20000;
    static std::mt19937 random{std::random_device{}()};
    // A port handed out before may still be held by a run that is ending, or by its connections'
    // last packets: each port goes to one test of this process only.
    static std::set<int> handed_out;
    for (int attempt = 0; attempt < 100 && ephemeral_low > kLowest; ++attempt) {
        const int port = kLowest + int(random() % unsigned(ephemeral_low - kLowest));
        if (handed_out.count(port) != 0) continue;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) break;
        const sockaddr_in a = loopback(port);
        const bool taken = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0;
        close(fd);
        if (!taken) {
            handed_out.insert(port);
            return port;
        }
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

std::string debug_exchange(int port, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    timeval timeout{40, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in a = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return "";
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close a line that is too long while it still arrives
        sent += size_t(n);
    }
    std::string reply;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, size_t(n));
    }
    close(fd);
    return reply;
}

long long number_of(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stoll(reply.substr(at + key.size() + 3));
}

bool debug_present_shot(int port, const std::string& name) {
    const auto ask = [port](const std::string& line) { return debug_exchange(port, line + "\n"); };
    // The shot counts once its file is written.
    const long long before = number_of(ask("{\"cmd\":\"present_shot_seq\"}"), "seq");
    if (ask("{\"cmd\":\"present_shot\",\"path\":\"" + name + "\"}").find("\"ok\":true") == std::string::npos) return false;
    std::string done;
    return testsupport::eventually([&] {
               done = ask("{\"cmd\":\"present_shot_seq\"}");
               return number_of(done, "seq") > before;
           }) &&
           number_of(done, "wrote") == 1;
}
