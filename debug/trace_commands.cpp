// Parity-trace and device-trace commands. The traces are armed and configured by the runtime, but
// this build records no trace events, so every listing is empty and every total 0.
#include "debug/command_handlers.h"
#include "debug/reply_buffer.h"
#include "debug/request_fields.h"
#include "runtime/parity_trace.h"

namespace {

// The "arm" argument applies only as 0 or 1.
int arm_arg(const char* line) {
    const int64_t arm = json_get_int(line, "arm", -1);
    return arm == 0 || arm == 1 ? int(arm) : -1;
}

}  // namespace

void handle_parity_dump(int32_t id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"armed\":%d,\"frozen\":0,\"count\":0,\"entries\":[],\"emitted\":0}", id,
        parity_trace_is_armed());
}

void handle_parity_ctl(int32_t id, const char* line) {
    if (json_get_int(line, "reset", 0) != 0) parity_trace_reset();
    const int arm = arm_arg(line);
    if (arm >= 0) parity_trace_arm(arm);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"frozen\":0,\"total\":0}", id, parity_trace_is_armed());
}

void handle_devtrace_dump(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"armed\":%d,\"count\":0,\"events\":[],\"emitted\":0}", id,
                          device_trace_is_armed());
}

// "reset" has nothing to clear: the device trace holds no events.
void handle_devtrace_ctl(int32_t id, const char* line) {
    const int arm = arm_arg(line);
    if (arm >= 0) device_trace_arm(arm);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":0}", id, device_trace_is_armed());
}
