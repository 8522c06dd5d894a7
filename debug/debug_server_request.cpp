// The debug server's on/off request and its application.
#include "debug/debug_server_request.h"

#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"

namespace {

bool s_requested = false;

}  // namespace

extern "C" void debug_server_request(int on) { s_requested = on != 0; }

extern "C" int debug_server_requested(void) {
    const char* env = std::getenv("PSX_DEBUG_SERVER");
    if (env != nullptr && std::strcmp(env, "1") == 0) return 1;
    if (env != nullptr && std::strcmp(env, "0") == 0) return 0;
    return s_requested ? 1 : 0;
}

extern "C" void debug_server_apply_request(int port) {
    const int wanted = debug_server_requested();
    int running = 0;
    debug_server_get_status(&running, nullptr, nullptr);
    if (!wanted && running) debug_server_shutdown();
    if (wanted && !running) debug_server_init(port);
}
