// Audio commands: the audio trace's taps, counters and event ring, the host output and the SPU
// output ring; the WAV dump the trace does not provide.
#include <memory>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/machine_hooks.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/audio/audio_trace.h"
#include "devices/spu/spu_output_ring.h"

namespace {

// Failures of the audio commands use "err".
void send_audio_error(int32_t id, const char* text) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\"}", id, text);
}

const char* event_kind(uint16_t kind) {
    static const char* const kKinds[] = {"?",    "REG",    "RENDER",  "SKIP", "UNDERRUN", "MUTE",
                                         "UNMUTE", "CD_PUSH", "DMA", "XA_ZERO", "SINK_DROP"};
    return kind <= 10 ? kKinds[kind] : "?";
}

}  // namespace

void handle_audio_stats(int32_t id, const char*) {
    AudioTraceStats s{};
    audio_trace_get_stats(&s);
    std::string text = debug_reply_head(id) + ",";
    text += "\"taps\":[";
    static const char* const kTaps[] = {"spu_out", "cd_in", "host"};
    for (uint32_t tap = 0; tap < 3; ++tap) {
        debug_text_append(&text, "%s{\"name\":\"%s\",\"frames\":%llu,\"nonzero\":%llu,\"audible\":%llu,\"peak\":%d,\"rate\":%u}",
               tap ? "," : "", kTaps[tap], (unsigned long long)s.frames[tap], (unsigned long long)s.nonzero[tap],
               (unsigned long long)s.audible[tap], s.peak[tap], audio_trace_tap_rate(tap));
    }
    debug_text_append(&text,
           "],\"pump_calls\":%llu,\"pump_skips\":%llu,\"underruns\":%llu,\"queue_hiwater\":%u,\"queue_lowater\":%u,"
           "\"mutes\":%llu,\"unmutes\":%llu,\"events_total\":%llu,",
           (unsigned long long)s.pump_calls, (unsigned long long)s.pump_skips, (unsigned long long)s.underruns,
           s.queue_hiwater, s.queue_lowater, (unsigned long long)s.mutes, (unsigned long long)s.unmutes,
           (unsigned long long)s.events_total);
    double fill_ms = 0;
    double target_ms = 0;
    uint64_t underruns = 0;
    uint64_t drops = 0;
    double correction = 0;
    int legacy = 0;
    int32_t host_rate = 0;
    const DebugMachineHooks& hooks = debug_machine_hooks();
    const int active = hooks.audio_out != nullptr
                           ? hooks.audio_out(&fill_ms, &target_ms, &underruns, &drops, &correction, &legacy, &host_rate)
                           : 0;
    debug_text_append(&text,
           "\"out\":{\"active\":%s,\"mode\":\"%s\",\"host_rate\":%d,\"fill_ms\":%.1f,\"target_ms\":%.1f,\"underruns\":%llu,"
           "\"overflow_drops\":%llu,\"correction\":%.5f},\"spu_out\":{\"queued\":%u,\"drops\":%llu}}",
           active ? "true" : "false", legacy ? "legacy-push" : "bridge-pull", host_rate, fill_ms, target_ms,
           (unsigned long long)underruns, (unsigned long long)drops, correction, spu_output_available(),
           (unsigned long long)spu_output_overflow_drops());
    debug_server_send_line(text.c_str());
}

// The file stays inside the diagnostics folder; the trace writes no WAV, so the reply is the
// dump's failure either way.
void handle_audio_wav(int32_t id, const char* line) {
    char requested[512];
    if (json_get_str(line, "path", requested, sizeof requested) == nullptr) return send_audio_error(id, "missing path");
    const int64_t tap = json_get_int(line, "tap", 0);
    std::string path;
    const char* error = nullptr;
    if (tap < 0 || tap > 0xFFFFFFFF || !debug_output_path(DebugOutputFolder::kDiagnostics, requested, nullptr, &path, &error) ||
        audio_trace_dump_wav(uint32_t(tap), path.c_str()) != 0) {
        return send_audio_error(id, "dump failed (bad tap/path or empty ring)");
    }
    send_ok(id);
}

void handle_audio_events(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", 256);
    count = count < 1 ? 1 : count > 8192 ? 8192 : count;
    std::unique_ptr<AudioTraceEvent[]> events(new (std::nothrow) AudioTraceEvent[size_t(count)]);
    if (!events) return send_audio_error(id, "alloc");
    const uint32_t n = audio_trace_events_get(events.get(), uint32_t(count));
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text, "\"total\":%llu,\"count\":%u,\"events\":[", (unsigned long long)audio_trace_events_total(), n);
    for (uint32_t i = 0; i < n; ++i) {
        const AudioTraceEvent& e = events[i];
        debug_text_append(&text, "%s{\"seq\":%llu,\"smp\":%llu,\"frame\":%u,\"kind\":\"%s\",\"a\":\"0x%X\",\"b\":\"0x%X\"}", i ? "," : "",
               (unsigned long long)e.seq, (unsigned long long)e.smp, e.frame, event_kind(e.kind), e.a, e.b);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}
