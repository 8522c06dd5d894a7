// Watchpoint commands: eight byte watch slots that tools arm and free.
#include "debug/server/command_handlers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "debug/commands/machine/watchpoints.h"
#include "runtime/memory/memory.h"

namespace {

constexpr int kWatchSlots = 8;

struct WatchSlot {
    uint32_t address;  // as given, not reduced
    uint8_t byte;      // the guest byte when armed
    bool active;
};

WatchSlot s_slots[kWatchSlots];

bool read_address(const char* line, uint32_t* address) {
    char text[32];
    if (json_get_str(line, "addr", text, sizeof text) == nullptr) return false;
    *address = hex_to_u32(text);
    return true;
}

}  // namespace

void debug_watchpoints_clear(void) {
    for (WatchSlot& slot : s_slots) slot = WatchSlot{};
}

void handle_watch(int32_t id, const char* line) {
    uint32_t address = 0;
    if (!read_address(line, &address)) return send_error(id, "missing addr");
    for (int i = 0; i < kWatchSlots; ++i) {
        if (s_slots[i].active) continue;
        // A bus read, with the side effects a guest load of that address has.
        s_slots[i] = WatchSlot{address, uint8_t(psx_read_byte(address)), true};
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, i, address);
        return;
    }
    send_error(id, "all watchpoint slots full (max 8)");
}

void handle_unwatch(int32_t id, const char* line) {
    uint32_t address = 0;
    if (!read_address(line, &address)) return send_error(id, "missing addr");
    for (WatchSlot& slot : s_slots) {
        if (slot.active && slot.address == address) {
            slot.active = false;
            return send_ok(id);
        }
    }
    send_error(id, "watchpoint not found");
}
