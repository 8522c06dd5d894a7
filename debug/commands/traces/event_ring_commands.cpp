// Event-ring commands: the ring written to a file, its newest records in the reply, and a clear.
#include <new>
#include <memory>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/trace/event_ring.h"

// The file goes into the diagnostics folder under the client's plain file name.
void handle_event_ring_dump(int32_t id, const char* line) {
    char requested[512];
    const char* name = json_get_str(line, "path", requested, sizeof requested);
    std::string path;
    const char* error = nullptr;
    if (!debug_output_path(DebugOutputFolder::kDiagnostics, name, "event_ring.json", &path, &error)) return send_error(id, error);
    const int entries = event_ring_dump_file(path.c_str());
    if (entries < 0) return send_error(id, "event_ring file open failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}", id, debug_json_escaped(path.c_str()).c_str(),
                          entries);
}

void handle_event_ring_tail(int32_t id, const char* line) {
    int64_t n = json_get_int(line, "n", 64);
    n = n < 1 ? 1 : n > 4000 ? 4000 : n;
    const int room = int(n) * 256 + 512;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(room)]);
    if (buffer == nullptr) return send_error(id, "alloc failed");
    event_ring_dump_json(buffer.get(), room, int(n));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ring\":%s}", id, buffer.get());
}

void handle_event_ring_clear(int32_t id, const char*) {
    event_ring_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cleared\":true}", id);
}
