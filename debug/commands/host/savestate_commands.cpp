// Savestate commands: save and load requests by slot, the savestate machinery's status, rewind's
// status and whether a snapshot taken now would be safe.
#include <cstring>

#include "debug/server/command_handlers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "state/netplay.h"
#include "state/rewind/rewind_status.h"
#include "state/savestates/savestate_requests.h"

namespace {
constexpr int kLastSlot = 11;
}

void handle_savestate(int32_t id, const char* line) {
    const int64_t slot = json_get_int(line, "slot", -1);
    if (slot < 0) return send_error(id, "missing slot");
    if (slot > kLastSlot) {
        return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"slot %d out of range (0..%d)\"}", id, int(slot),
                                     kLastSlot);
    }
    char op[16];
    if (json_get_str(line, "op", op, sizeof op) == nullptr) return send_error(id, "missing op");
    const bool save = std::strcmp(op, "save") == 0;
    if (!save && std::strcmp(op, "load") != 0) return send_error(id, "op must be save|load");
    int accepted;
    if (psx_netplay_active()) {
        if (!psx_netplay_is_host()) return send_error(id, "savestate refused (netplay guest; host-only)");
        accepted = save ? psx_netplay_request_save(int(slot)) : psx_netplay_request_load(int(slot));
    } else {
        accepted = save ? savestate_request_save(int(slot)) : savestate_request_load(int(slot));
    }
    if (accepted == 0) {
        return send_error(id, "savestate request refused (LLE run cannot load states; check slot / configuration / netplay host)");
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"op\":\"%s\",\"slot\":%d}", id, op, int(slot));
}

void handle_savestate_status(int32_t id, const char*) {
    char members[256];
    members[0] = '\0';
    savestate_status_json(members, sizeof members);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, members);
}

void handle_rewind_status(int32_t id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%s,\"open\":%s,\"title_blocked\":%s,\"snaps\":%u,\"hd_residency_bytes\":%u}",
        id, psx_rewind_enabled() ? "true" : "false", psx_rewind_is_open() ? "true" : "false",
        psx_rewind_title_blocked() ? "true" : "false", psx_rewind_snap_count(), psx_rewind_hd_residency_bytes());
}

void handle_snapshot_status(int32_t id, const char*) {
    const PsxExceptionHooks* hooks = psx_exception_hooks();
    const bool in_callback = hooks->mod_function_entry_active != nullptr && hooks->mod_function_entry_active() != 0;
    const uint32_t pc = psx_irq_resume_context_snapshot_pc();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"callback_active\":%s,\"host_call_depth\":%u,\"site\":%d,\"pc\":\"0x%08X\",\"safe\":%s}",
        id, in_callback ? "true" : "false", psx_snapshot_host_call_depth(), int(psx_irq_resume_context_snapshot_site()), pc,
        psx_irq_resume_context_snapshot_safe_at(pc) ? "true" : "false");
}
