// Host timing and capture commands: frame stamps, presented images, the capture mark, the GPU
// timeline and the render thread.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "debug/commands/video/captures.h"
#include "debug/server/command_handlers.h"
#include "debug/commands/video/display_ring.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/host_timing_services.h"
#include "debug/server/json_text.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/gp0/gp0_ring.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/png_writer.h"

namespace {

constexpr uint32_t kTimelineEventsMax = 4096;
constexpr uint64_t kFrameStampCapacity = 131072;
constexpr uint64_t kHostSpanCapacity = 65536;
constexpr uint64_t kPresentRingCapacity = 4096;
constexpr size_t kLaunchTimingCapacity = 256;
constexpr size_t kLabelLimit = 384;
constexpr uint32_t kPresentImageCapacity = 600;
constexpr uint32_t kPresentImageHeight = 120;

using ull = unsigned long long;

DebugHostTimingServices s_services = {};

uint64_t now_us() { return s_services.clock_us != nullptr ? s_services.clock_us() : 0; }

// A label for a JSON string: control characters as \u00XX, quote and backslash escaped, stopping
// before the text would pass 384 characters.
std::string escape_label(const char* label, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && label[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(label[i]);
        char piece[8];
        if (c < 32) {
            std::snprintf(piece, sizeof piece, "\\u%04X", c);
        } else if (c == '"' || c == '\\') {
            piece[0] = '\\', piece[1] = char(c), piece[2] = '\0';
        } else {
            piece[0] = char(c), piece[1] = '\0';
        }
        if (out.size() + std::strlen(piece) > kLabelLimit) break;
        out += piece;
    }
    return out;
}

}  // namespace

void debug_set_host_timing_services(const DebugHostTimingServices* services) {
    s_services = services != nullptr ? *services : DebugHostTimingServices{};
}

void handle_host_launch_timings(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", int64_t(kLaunchTimingCapacity));
    count = count < 1 ? 1 : (count > int64_t(kLaunchTimingCapacity) ? int64_t(kLaunchTimingCapacity) : count);
    auto* records = static_cast<DebugLaunchTiming*>(std::calloc(size_t(count), sizeof(DebugLaunchTiming)));
    if (records == nullptr) return send_error(id, "alloc failed");
    uint64_t total = 0, overwritten = 0;
    size_t n = 0;
    if (s_services.launch_snapshot != nullptr) n = s_services.launch_snapshot(records, size_t(count), &total, &overwritten);
    if (n > size_t(count)) n = size_t(count);
    std::string text = debug_reply_head(id);
    debug_text_append(&text,
                      ",\"clock\":\"steady_us\",\"nested_durations_overlap\":true,\"capacity\":%zu,\"total\":%llu,"
                      "\"overwritten\":%llu,\"entries\":[",
                      kLaunchTimingCapacity, ull(total), ull(overwritten));
    for (size_t i = 0; i < n; ++i) {
        const DebugLaunchTiming& r = records[i];
        const char* stage = s_services.launch_stage_name != nullptr ? s_services.launch_stage_name(r.stage) : "unknown";
        debug_text_append(&text,
                          "%s{\"seq\":%llu,\"scope_id\":%llu,\"parent_id\":%llu,\"stage\":\"%s\",\"start_us\":%lld,"
                          "\"duration_us\":%lld,\"ok\":%u,\"package\":\"%s\",\"feature\":\"%s\",\"labels_truncated\":%u}",
                          i > 0 ? "," : "", ull(r.seq), ull(r.scope_id), ull(r.parent_id), stage,
                          static_cast<long long>(r.start_us), static_cast<long long>(r.duration_us), r.ok,
                          escape_label(r.package, sizeof r.package).c_str(),
                          escape_label(r.feature, sizeof r.feature).c_str(), r.labels_truncated);
    }
    std::free(records);
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_host_span_ring(int32_t id, const char* line) {
    const int64_t from = json_get_int(line, "from", -1);
    int64_t n = json_get_int(line, "n", 4096);
    n = n < 1 ? 1 : (n > int64_t(kHostSpanCapacity) ? int64_t(kHostSpanCapacity) : n);
    const bool held = s_services.span_total != nullptr && s_services.span_get != nullptr;
    const uint64_t total = held ? s_services.span_total() : 0;
    const uint64_t oldest = total > kHostSpanCapacity ? total - kHostSpanCapacity : 0;
    const uint64_t start = from > int64_t(oldest) ? uint64_t(from) : oldest;
    const size_t limit = size_t(n) * 96 + 160 - 128;
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%llu,\"oldest\":%llu,\"now_us\":%llu,\"events\":[", ull(total), ull(oldest),
                      ull(now_us()));
    int64_t written = 0;
    for (uint64_t seq = start; seq < total && written < n && text.size() < limit; ++seq) {
        DebugHostSpan span{};
        if (s_services.span_get(seq, &span) == 0) continue;
        const char* kind = s_services.span_kind_name != nullptr ? s_services.span_kind_name(span.kind) : "?";
        debug_text_append(&text, "%s[%llu,\"%s\",%llu,%u,%u,%u,%u]", written > 0 ? "," : "", ull(seq), kind,
                          ull(span.start_us), span.duration_us, span.frame, span.main_thread, span.detail);
        ++written;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_present_ring(int32_t id, const char* line) {
    int64_t n = json_get_int(line, "n", 300);
    n = n < 1 ? 1 : (n > int64_t(kPresentRingCapacity) ? int64_t(kPresentRingCapacity) : n);
    const bool held = s_services.present_total != nullptr && s_services.present_get != nullptr;
    const uint64_t total = held ? s_services.present_total() : 0;
    const uint64_t start = total > uint64_t(n) ? total - uint64_t(n) : 0;
    const size_t limit = size_t(n) * 128 - 32;
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%llu,\"events\":[", ull(total));
    bool first = true;
    for (uint64_t seq = start; seq < total && text.size() < limit; ++seq) {
        DebugPresentRecord record{};
        if (s_services.present_get(seq, &record) == 0) continue;
        const char* kind =
            s_services.present_kind_name != nullptr ? s_services.present_kind_name(uint8_t(record.kind)) : "?";
        debug_text_append(&text, "%s[%llu,%u,\"%s\"", first ? "" : ",", ull(seq), record.frame, kind);
        for (int64_t field : record.fields) debug_text_append(&text, ",%lld", static_cast<long long>(field));
        text += ']';
        first = false;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_frame_wall_ring(int32_t id, const char* line) {
    const int64_t from = json_get_int(line, "from", -1);
    int64_t n = json_get_int(line, "n", 20000);
    n = n < 1 ? 1 : (n > int64_t(kFrameStampCapacity) ? int64_t(kFrameStampCapacity) : n);
    const bool held = s_services.frame_stamp_total != nullptr && s_services.frame_stamp_get != nullptr;
    const uint64_t total = held ? s_services.frame_stamp_total() : 0;
    const uint64_t oldest = total > kFrameStampCapacity ? total - kFrameStampCapacity : 0;
    const uint64_t start = from > int64_t(oldest) ? uint64_t(from) : oldest;
    const size_t limit = size_t(n) * 64 + 192 - 96;
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%llu,\"oldest\":%llu,\"from\":%llu,\"now_us\":%llu,\"stride\":6,\"f\":[",
                      ull(total), ull(oldest), ull(start), ull(now_us()));
    int64_t written = 0;
    for (uint64_t seq = start; seq < total && written < n && text.size() < limit; ++seq) {
        uint32_t frame = 0, value_a = 0, value_b = 0, faults = 0, disk_in = 0;
        uint64_t time = 0;
        if (s_services.frame_stamp_get(seq, &frame, &time, &value_a, &value_b, &faults, &disk_in) == 0) continue;
        debug_text_append(&text, "%s%u,%llu,%u,%u,%u,%u", written > 0 ? "," : "", frame, ull(time), value_a, value_b,
                          faults, disk_in);
        ++written;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_present_image_ring_stats(int32_t id, const char*) {
    gl_renderer_render_thread_sync("present_image_ring");
    uint32_t oldest = 0, newest = 0, count = 0, oldest_seq = 0, newest_seq = 0;
    if (s_services.image_span != nullptr) s_services.image_span(&oldest, &newest, &count);
    if (s_services.image_sequence_span != nullptr) s_services.image_sequence_span(&oldest_seq, &newest_seq);
    const int frozen = s_services.image_frozen != nullptr ? s_services.image_frozen() : 0;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"oldest\":%u,\"newest\":%u,\"count\":%u,\"oldest_sequence\":%u,"
        "\"newest_sequence\":%u,\"frozen\":%d,\"capacity\":%u,\"height\":%u}",
        id, oldest, newest, count, oldest_seq, newest_seq, frozen, kPresentImageCapacity, kPresentImageHeight);
}

void handle_present_image_ring_get(int32_t id, const char* line) {
    gl_renderer_render_thread_sync("present_image_ring");
    const int64_t frame = json_get_int(line, "frame", -1);
    const int64_t sequence = json_get_int(line, "sequence", -1);
    char name[512];
    if ((frame < 0 && sequence < 0) || json_get_str(line, "path", name, sizeof name) == nullptr) {
        return send_error(id, "need frame or sequence and path");
    }
    std::string path;
    const char* error = nullptr;
    if (!debug_output_path(DebugOutputFolder::kScreenshots, name, nullptr, &path, &error)) return send_error(id, error);
    uint8_t* rgb = nullptr;
    int width = 0, height = 0;
    uint32_t image_frame = uint32_t(frame);
    int found = 0;
    if (sequence >= 0) {
        if (s_services.image_get_sequence_rgb != nullptr) {
            found = s_services.image_get_sequence_rgb(uint32_t(sequence), &rgb, &width, &height, &image_frame);
        }
    } else if (s_services.image_get_rgb != nullptr) {
        found = s_services.image_get_rgb(uint32_t(frame), &rgb, &width, &height);
    }
    if (found == 0 || rgb == nullptr) {
        std::free(rgb);
        return send_error(id, "image not in presented-image ring");
    }
    const int written = png_write_rgb_file(path.c_str(), rgb, width, height, nullptr);
    std::free(rgb);
    if (written == 0) return send_error(id, "png write failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"sequence\":%d,\"width\":%d,\"height\":%d}", id,
                          image_frame, sequence >= 0 ? int(sequence) : -1, width, height);
}

void handle_perf(int32_t id, const char* line) {
    const int64_t window_ms = json_get_int(line, "window_ms", 0);
    const int reset = json_get_int(line, "reset", 0) != 0 ? 1 : 0;
    char fragment[512] = "";
    int length = 0;
    if (s_services.cadence_json != nullptr) {
        length = s_services.cadence_json(uint32_t(window_ms), reset, fragment, sizeof fragment);
    }
    if (length > 0 && size_t(length) < sizeof fragment) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, fragment);
    } else {
        send_ok(id);
    }
}

void handle_frame_trace(int32_t id, const char* line) {
    int64_t max = json_get_int(line, "max", 240);
    if (max < 0) max = 0;
    char format[16] = "json";
    json_get_str(line, "format", format, sizeof format);
    int (*exporter)(char*, int, int) =
        std::strcmp(format, "chrome") == 0 ? s_services.trace_chrome_json : s_services.trace_json;
    const int count = max > INT_MAX ? INT_MAX : int(max);
    const int length = exporter != nullptr ? exporter(nullptr, 0, count) : 0;
    if (length <= 0) return send_error(id, "frame trace export failed");
    // Up to 4,096 records of about 2 KB each: a failed allocation is answered, not thrown.
    std::unique_ptr<char, decltype(&std::free)> trace(static_cast<char*>(std::malloc(size_t(length) + 1)), &std::free);
    if (trace == nullptr) return send_error(id, "out of memory");
    const int written = exporter(trace.get(), length + 1, count);
    if (written <= 0) return send_error(id, "frame trace export failed");
    trace.get()[written < length ? written : length] = '\0';
    std::string text;
    try {
        text = debug_reply_head(id);
        debug_text_append(&text,
                          ",\"enabled\":%d,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,\"missing\":%llu,"
                          "\"format\":\"%s\",\"max\":%lld,\"trace\":",
                          s_services.trace_enabled != nullptr ? s_services.trace_enabled() : 0,
                          s_services.trace_capacity != nullptr ? s_services.trace_capacity() : 0u,
                          ull(s_services.trace_committed != nullptr ? s_services.trace_committed() : 0),
                          ull(s_services.trace_dropped != nullptr ? s_services.trace_dropped() : 0),
                          ull(s_services.trace_missing != nullptr ? s_services.trace_missing() : 0),
                          debug_json_escaped(format).c_str(), static_cast<long long>(max));
        text += trace.get();
        text += '}';
    } catch (const std::bad_alloc&) {
        trace.reset();
        std::string().swap(text);
        return send_error(id, "out of memory");
    }
    debug_server_send_line(text.c_str());
}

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
    uint32_t oldest = 0, newest = 0, gp0_first = 0, gp0_last = 0;
    debug_display_ring_span(&oldest, &newest);
    gpu_gp0_ring_frame_span(&gp0_first, &gp0_last);
    std::string text = debug_reply_head(id);
    debug_text_append(&text,
                      ",\"frozen\":%d,\"mark_frame\":%llu,\"count\":%u,\"wide_path\":\"%s\",\"wide_ok\":%d,"
                      "\"display_ring\":[%u,%u],\"gp0_ring\":[%u,%u],\"frame\":%llu}",
                      debug_capture_mark_frozen() ? 1 : 0, ull(debug_capture_mark_frame()), debug_capture_mark_count(),
                      debug_json_escaped(debug_capture_mark_file()).c_str(), debug_capture_mark_written() ? 1 : 0,
                      oldest, newest, gp0_first, gp0_last, ull(debug_server_frame_count()));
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

void handle_frame_gen(int32_t id, const char*) {
    char fragment[4096] = "";
    const int length = gl_renderer_frame_gen_json(fragment, sizeof fragment);
    const bool wrote = length > 0 && size_t(length) < sizeof fragment;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, wrote ? fragment : "\"enabled\":0");
}

void handle_render_thread(int32_t id, const char*) {
    char fragment[4096] = "";
    const int length = gl_renderer_render_thread_json(fragment, sizeof fragment);
    const bool wrote = length > 0 && size_t(length) < sizeof fragment && fragment[0] != '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, wrote ? fragment : "\"active\":0");
}

// The host stack sampler is not built: it records nothing, so there is nothing to bin.
void handle_host_profile(int32_t id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"supported\":0,\"seq\":0,\"image_base\":\"0x0\",\"samples\":0,\"unbinned\":0,"
        "\"top\":[],\"modules\":[]}",
        id);
}
