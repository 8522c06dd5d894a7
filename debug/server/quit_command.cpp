// The "quit" command: ends the process through the front end's orderly stop, after the reply.
#include "debug/server/command_handlers.h"
#include "debug/server/quit_request.h"
#include "debug/server/reply_buffer.h"

namespace {

void (*s_quit_request)(const char*) = nullptr;

}  // namespace

void debug_set_quit_request(void (*request)(const char* origin)) { s_quit_request = request; }

// The stop is taken by the main thread at its next check: the runtime shuts down in order (cards
// flushed, replay finished), and stopping the server waits for the I/O thread to send this reply.
void handle_quit(int32_t id, const char*) {
    if (s_quit_request == nullptr) return send_error(id, "quit not available");
    send_ok(id);
    s_quit_request("tcp_quit");
}
