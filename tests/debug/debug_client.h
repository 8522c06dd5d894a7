// A loopback client of the debug port for tests: one request line per connection.
#pragma once

#include <string>

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
int free_loopback_port();
// Connects, sends `bytes` as they are and returns everything the server sends before it closes
// ("" when the connection fails or is closed unanswered).
std::string debug_exchange(int port, const std::string& bytes);
// The whole number after "key": in a JSON reply, or -1 when the reply has no such member.
long long number_of(const std::string& reply, const std::string& key);
// Asks the server to save the next presented picture as `name` in its screenshots folder and waits
// until the file is written; false when the server refused or did not write it.
bool debug_present_shot(int port, const std::string& name);
