// Block and function lockstep commands: set the frame window and record-only mode, reply with the
// current result.
#include "debug/server/command_handlers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/trace/lockstep_windows.h"

namespace {

typedef void (*SetWindow)(uint32_t first, uint32_t last);
typedef void (*SetRecordOnly)(int flag);

// A negative or absent "record_only" leaves the mode; the window changes only when both frames are given.
void apply_lockstep_args(const char* line, SetWindow set_window, SetRecordOnly set_record_only) {
    const int64_t record_only = json_get_int(line, "record_only", -1);
    if (record_only >= 0) set_record_only(record_only != 0);
    const int64_t lo = json_get_int(line, "lo", -1);
    const int64_t hi = json_get_int(line, "hi", -1);
    if (lo >= 0 && hi >= 0) set_window(uint32_t(lo), uint32_t(hi));
}

}  // namespace

void handle_lockstep(int32_t id, const char* line) {
    apply_lockstep_args(line, ls_set_window, ls_set_record_only);
    char result[4096];
    ls_get_diverge_json(result, sizeof result);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lockstep\":%s}", id, result);
}

void handle_lockstep_func(int32_t id, const char* line) {
    apply_lockstep_args(line, ls_func_set_window, ls_func_set_record_only);
    char result[8192];
    ls_get_func_json(result, sizeof result);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lockstep_func\":%s}", id, result);
}
