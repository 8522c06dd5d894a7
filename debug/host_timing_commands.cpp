// Host timing and capture commands: the capture mark, the GPU timeline and the render thread.
#include <climits>
#include <cstring>
#include <string>

#include "debug/captures.h"
#include "debug/command_handlers.h"
#include "debug/display_ring.h"
#include "debug/frame_records.h"
#include "debug/json_text.h"
#include "debug/reply_buffer.h"
#include "debug/request_fields.h"
#include "gpu/gpu_timeline.h"
#include "gpu/opengl/gl_render_thread.h"

namespace {

constexpr uint32_t kTimelineEventsMax = 4096;

using ull = unsigned long long;

}  // namespace

void handle_capture_mark(int32_t id, const char* line) {
    char op[16] = "status";
    json_get_str(line, "op", op, sizeof op);
    if (std::strcmp(op, "mark") == 0) {
        debug_server_capture_mark();
    } else if (std::strcmp(op, "release") == 0) {
        debug_capture_mark_release();
    } else if (std::strcmp(op, "status") != 0) {
        return send_error(id, "op must be status|mark|release");
    }
    gl_renderer_render_thread_sync("display_ring");
    uint32_t oldest = 0, newest = 0;
    debug_display_ring_span(&oldest, &newest);
    std::string text = debug_reply_head(id);
    debug_text_append(&text,
                      ",\"frozen\":%d,\"mark_frame\":%llu,\"count\":%u,\"wide_path\":\"%s\",\"wide_ok\":%d,"
                      "\"display_ring\":[%u,%u],\"gp0_ring\":[0,0],\"frame\":%llu}",
                      debug_capture_mark_frozen() ? 1 : 0, ull(debug_capture_mark_frame()), debug_capture_mark_count(),
                      debug_json_escaped(debug_capture_mark_file()).c_str(), debug_capture_mark_written() ? 1 : 0,
                      oldest, newest, ull(debug_server_frame_count()));
    debug_server_send_line(text.c_str());
}

void handle_gpu_timeline(int32_t id, const char* line) {
    const uint64_t total = gpu_timeline_total();
    const uint64_t first = total > GPU_TIMELINE_CAPACITY ? total - GPU_TIMELINE_CAPACITY : 0;
    GpuTimelineEvent oldest{}, newest{};
    const bool any = total > 0 && gpu_timeline_get(first, &oldest) != 0 && gpu_timeline_get(total - 1, &newest) != 0;
    int64_t to = json_get_int(line, "to", INT64_MIN);
    if (to == INT64_MIN) to = any ? int64_t(newest.frame) : 0;
    int64_t from = json_get_int(line, "from", INT64_MIN);
    if (from == INT64_MIN) from = to - 7;
    if (from < 0) from = 0;
    if (to < from) return send_error(id, "to < from");
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%llu,\"frames\":[%u,%u],\"events\":[", ull(total), any ? oldest.frame : 0u,
                      any ? newest.frame : 0u);
    uint32_t written = 0;
    for (uint64_t seq = first; seq < total && written < kTimelineEventsMax; ++seq) {
        GpuTimelineEvent event{};
        if (gpu_timeline_get(seq, &event) == 0) continue;
        if (int64_t(event.frame) < from || int64_t(event.frame) > to) continue;
        debug_text_append(&text, "%s[%llu,%llu,%u,\"%s\",%u,%u]", written > 0 ? "," : "", ull(seq), ull(event.cycles),
                          event.frame, gpu_timeline_kind_name(event.kind), event.a, event.b);
        ++written;
    }
    debug_text_append(&text, "],\"truncated\":%s}", written == kTimelineEventsMax ? "true" : "false");
    debug_server_send_line(text.c_str());
}

void handle_render_thread(int32_t id, const char*) {
    char fragment[4096] = "";
    const int length = gl_renderer_render_thread_json(fragment, sizeof fragment);
    const bool wrote = length > 0 && size_t(length) < sizeof fragment && fragment[0] != '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, wrote ? fragment : "\"active\":0");
}
