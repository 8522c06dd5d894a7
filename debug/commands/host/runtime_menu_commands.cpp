// The runtime menu driven over the debug port: open, close, disc choice, insert and navigation.
#include <cstdint>
#include <cstring>

#include "debug/server/command_handlers.h"
#include "debug/server/machine_hooks.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"

namespace {

bool menu_hooks_set(const DebugMachineHooks& h) {
    return h.menu_open && h.menu_close && h.menu_select_disc && h.menu_insert && h.menu_input && h.menu_is_open &&
           h.menu_selected_disc && h.disc_tray_mounted_disc && h.disc_tray_log;
}

int clamp_int(int64_t value) { return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : int(value); }

}  // namespace

void handle_runtime_menu(int32_t id, const char* line) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (!menu_hooks_set(hooks)) return send_error(id, "not available");
    char op[32] = "";
    const bool has_op = json_get_str(line, "op", op, sizeof op) != nullptr;
    bool ok = true;
    if (!has_op || std::strcmp(op, "status") == 0) {
        ok = true;
    } else if (std::strcmp(op, "open") == 0) {
        ok = hooks.menu_open() != 0;
    } else if (std::strcmp(op, "close") == 0) {
        hooks.menu_close();
    } else if (std::strcmp(op, "select") == 0) {
        ok = hooks.menu_select_disc(clamp_int(json_get_int(line, "n", 0))) != 0;
    } else if (std::strcmp(op, "insert") == 0) {
        ok = hooks.menu_insert() != 0;
    } else if (std::strcmp(op, "input") == 0) {
        hooks.menu_input(clamp_int(json_get_int(line, "button", -1)), 0);
    } else {
        ok = false;
    }
    DebugTrayEvent ring[DEBUG_TRAY_EVENTS];
    const uint64_t total = hooks.disc_tray_log(ring);
    const int last_result = total != 0 ? ring[(total - 1) % DEBUG_TRAY_EVENTS].result : 0;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":%s,\"open\":%s,\"selected\":%d,\"mounted\":%d,\"tray_events\":%llu,\"last_result\":%d}", id,
        ok ? "true" : "false", hooks.menu_is_open() ? "true" : "false", hooks.menu_selected_disc(),
        hooks.disc_tray_mounted_disc(), (unsigned long long)total, last_result);
}
