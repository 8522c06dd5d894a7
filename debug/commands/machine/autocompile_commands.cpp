// Autocompile commands: the autocapture and compile status, and a compile run on request.
#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "runtime/coherence/autocompile.h"
#include "runtime/coherence/code_provider.h"
#include "runtime/coherence/overlay_capture.h"

namespace {

// Autocapture counts as wedged after this long without a sample while it is enabled.
constexpr uint64_t kWedgedMs = 30000;

}  // namespace

void handle_autocompile_status(int32_t id, const char*) {
    int enabled = 0;
    uint32_t triggers = 0, backoff = 0, futile = 0, write_attempts = 0, provider_attempts = 0;
    uint64_t pressure = 0;
    int capture_active = 0, write_state = 0, write_pending = 0, provider_pending = 0;
    overlay_autocapture_get_status(&enabled, &triggers, &pressure);
    overlay_autocapture_get_futility(&backoff, &futile);
    overlay_autocapture_get_gates(&capture_active, &write_state, &write_pending, &write_attempts, &provider_pending,
                                  &provider_attempts);
    const uint64_t since = overlay_autocapture_ms_since_sample();
    char compile[4096] = "";
    autocompile_status_json(compile, sizeof compile);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"autocapture_enabled\":%d,\"triggers\":%u,\"futile_skips\":%u,\"backoff_mult\":%u,"
        "\"last_pressure\":%llu,\"last_insns_pressure\":%llu,\"autocapture\":{\"wedged\":%d,\"gate\":\"%s\",\"ms_since_sample\":%llu,"
        "\"capture_active\":%d,\"write_state\":%d,\"write_job_pending\":%d,\"write_job_attempts\":%u,\"provider_pending\":%d,"
        "\"provider_attempts\":%u},\"compile\":%s}",
        id, enabled, triggers, futile, backoff, (unsigned long long)pressure,
        (unsigned long long)overlay_autocapture_last_insns_delta(), enabled != 0 && since > kWedgedMs ? 1 : 0,
        debug_json_escaped(overlay_autocapture_gate_name()).c_str(), (unsigned long long)since, capture_active, write_state,
        write_pending, write_attempts, provider_pending, provider_attempts, compile);
}

void handle_autocompile_run(int32_t id, const char*) {
    const CodeProvider* provider = code_provider_active();
    const int started = provider->request != nullptr ? provider->request() : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"started\":%d,\"backend\":\"%s\"}", id, started,
                          debug_json_escaped(provider->name).c_str());
}
