// The turbo-load and turbo-audio-sink switches over the debug port.
#include "debug/server/command_handlers.h"
#include "debug/server/machine_hooks.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/cdrom/cdrom.h"
#include "runtime/trace/fntrace.h"

void handle_turbo_loads(int32_t id, const char* line) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (!hooks.turbo_loads_enabled || !hooks.set_turbo_loads || !hooks.turbo_loads_frames) return send_error(id, "not available");
    const int64_t n = json_get_int(line, "n", -1);
    if (n == 0 || n == 1) hooks.set_turbo_loads(int(n));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"load_active\":%d,\"game_started\":%d,\"turbo_frames\":%llu}", id,
                          hooks.turbo_loads_enabled(), cdrom_load_in_progress(), fntrace_is_game_started(),
                          (unsigned long long)hooks.turbo_loads_frames());
}

void handle_turbo_audio_sink(int32_t id, const char* line) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (!hooks.turbo_audio_sink_enabled || !hooks.set_turbo_audio_sink || !hooks.turbo_audio_sink_active ||
        !hooks.turbo_audio_sink_frames) {
        return send_error(id, "not available");
    }
    const int64_t n = json_get_int(line, "n", -1);
    if (n == 0 || n == 1) hooks.set_turbo_audio_sink(int(n));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"active\":%d,\"discarded_spu_frames\":%llu}", id,
                          hooks.turbo_audio_sink_enabled(), hooks.turbo_audio_sink_active(),
                          (unsigned long long)hooks.turbo_audio_sink_frames());
}
