// Applying the debug server's on/off request.
#include "debug/server/debug_server_request.h"

#include "debug/server/debug_server.h"

extern "C" void debug_server_apply_request(int port) {
    const int wanted = debug_server_requested();
    int running = 0;
    debug_server_get_status(&running, nullptr, nullptr);
    if (!wanted && running) debug_server_shutdown();
    if (wanted && !running) debug_server_init(port);
}
