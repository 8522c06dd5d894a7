// UDP port probes and "host:port" endpoint texts for the netplay screens.
#include "launcher/netplay_screens/port_helpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kDefaultPort = 7777;

bool valid_port(int port) { return port >= 1 && port <= 65535; }

}  // namespace

extern "C" int launcher_udp_port_available(int port) {
    if (!valid_port(port)) return 0;
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound ? 1 : 0;
}

extern "C" int launcher_udp_find_free_port(int start, int tries) {
    if (!valid_port(start)) start = kDefaultPort;
    if (tries < 1) tries = 32;
    // The last port tried, counted without overflowing for any number of tries.
    const int64_t last = std::min<int64_t>(int64_t(start) + tries - 1, 65535);
    for (int64_t port = start; port <= last; ++port) {
        if (launcher_udp_port_available(int(port))) return int(port);
    }
    return -1;
}

extern "C" int launcher_udp_prepare_guest_bind(char* buffer, size_t size) {
    const int port = launcher_udp_find_free_port(7778, 32);
    if (port < 0 || buffer == nullptr || size < 16) return -1;
    const int n = std::snprintf(buffer, size, "0.0.0.0:%d", port);
    return n > 0 && size_t(n) < size ? 0 : -1;
}

extern "C" int launcher_endpoint_port(const char* text) {
    if (text == nullptr || text[0] == '\0') return kDefaultPort;
    const char* colon = std::strrchr(text, ':');
    if (colon == nullptr || colon[1] == '\0') return kDefaultPort;
    char* end = nullptr;
    const long port = std::strtol(colon + 1, &end, 10);
    return port >= 1 && port <= 65535 ? int(port) : kDefaultPort;
}

extern "C" int launcher_endpoint_set_port(char* text, size_t size, int port) {
    if (text == nullptr || size < 4 || !valid_port(port)) return -1;
    const char* colon = std::strrchr(text, ':');
    std::string host = colon != nullptr ? std::string(text, size_t(colon - text)) : std::string(text);
    if (host.size() > 63) host.resize(63);
    if (host.empty()) host = "0.0.0.0";
    const int n = std::snprintf(text, size, "%s:%d", host.c_str(), port);
    return n > 0 && size_t(n) < size ? 0 : -1;
}
