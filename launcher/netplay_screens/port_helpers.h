// UDP port probes and "host:port" endpoint texts for the netplay screens.
#pragma once

#include <cstddef>

extern "C" {
// 1 when an IPv4 UDP socket can be bound to `port` on all interfaces at this moment (it is closed
// at once); 0 otherwise and for a port outside 1..65535.
int launcher_udp_port_available(int port);
// The first bindable port from `start` (outside 1..65535: 7777) over `tries` ports (below 1: 32),
// never past 65535; -1 when none.
int launcher_udp_find_free_port(int start, int tries);
// "0.0.0.0:<port>" with the first free port of 7778..7809; 0 when written, -1 when no port is free
// (buffer untouched), the buffer is missing or under 16 bytes, or the text does not fit.
int launcher_udp_prepare_guest_bind(char* buffer, size_t size);
// The port after the last ":" of "host:port" when it is 1..65535, else 7777.
int launcher_endpoint_port(const char* text);
// Replaces the port of `text` in place (the host cut to 63 characters, "0.0.0.0" when empty); 0 when
// it fit, -1 for a missing text, a size under 4, a port outside 1..65535 or a text that did not fit.
int launcher_endpoint_set_port(char* text, size_t size, int port);
}
