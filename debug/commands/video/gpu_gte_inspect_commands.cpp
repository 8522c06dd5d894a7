// GPU and GTE inspection: opcode histogram, GP0 ring, transfer histories, shaded-quad capture,
// the GTE register file and the GTE diagnostic rings.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "debug/server/command_handlers.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "gpu/gp0/gp0_ring.h"
#include "gpu/diagnostics/gpu_history.h"
#include "gpu/diagnostics/gpu_stats.h"
#include "gpu/gte/gte.h"
#include "runtime/cpu_state.h"

namespace {

std::unique_ptr<char[]> zeroed(size_t size) { return std::unique_ptr<char[]>(new (std::nothrow) char[size]()); }

// Appends the formatted text while it fits `buf` (size bytes); the length after.
size_t put(char* buf, size_t size, size_t len, const char* format, ...) __attribute__((format(printf, 4, 5)));
size_t put(char* buf, size_t size, size_t len, const char* format, ...) {
    if (len >= size) return len;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf + len, size - len, format, args);
    va_end(args);
    if (n < 0) return len;
    return std::min(size - 1, len + size_t(n));
}

}  // namespace

void handle_gpu_opcodes(int32_t id, const char*) {
    char text[4096];
    size_t len = put(text, sizeof text, 0, "{\"id\":%d,\"ok\":true,\"opcodes\":{", id);
    const char* sep = "";
    for (uint32_t op = 0; op < 256; ++op) {
        const uint32_t count = gpu_get_opcode_count(op);
        if (count == 0) continue;
        len = put(text, sizeof text, len, "%s\"0x%02X\":%u", sep, op, count);
        sep = ",";
    }
    put(text, sizeof text, len, "}}");
    debug_server_send_fmt("%s", text);
}

void handle_gpu_ring_stats(int32_t id, const char*) {
    uint32_t oldest = 0;
    uint32_t newest = 0;
    gpu_gp0_ring_frame_span(&oldest, &newest);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"max_words\":%u,\"oldest_frame\":%u,\"newest_frame\":%u}",
        id, static_cast<unsigned long long>(gpu_gp0_ring_total()), gpu_gp0_ring_capacity(), gpu_gp0_ring_max_words(),
        oldest, newest);
}

void handle_gpu_frame_dump(int32_t id, const char* line) {
    const int64_t frame = json_get_int(line, "frame", -1);
    if (frame < 0) return send_error(id, "missing frame");
    const int count = int(std::clamp<int64_t>(json_get_int(line, "count", 8192), 1, 65536));
    const std::unique_ptr<Gp0RingEntry[]> entries(new (std::nothrow) Gp0RingEntry[size_t(count)]());
    if (!entries) return send_error(id, "alloc failed");
    const int n = std::max(0, gpu_gp0_ring_dump_frame(uint32_t(frame), entries.get(), count));
    const size_t limit = size_t(n) * 400;
    const size_t size = limit + 256;
    const std::unique_ptr<char[]> text = zeroed(size);
    if (!text) return send_error(id, "alloc failed");
    char* buf = text.get();
    size_t len = put(buf, size, 0, "{\"id\":%d,\"ok\":true,\"frame\":%u,\"count\":%d,\"max_words\":%u,\"entries\":[", id,
                     uint32_t(frame), n, gpu_gp0_ring_max_words());
    for (int i = 0; i < n && len < limit; ++i) {
        const Gp0RingEntry& e = entries[size_t(i)];
        len = put(buf, size, len,
                  "%s{\"seq\":%u,\"op\":\"0x%02X\",\"n\":%u,\"src\":\"0x%08X\",\"ot\":%u,\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
                  "\"ra\":\"0x%08X\",\"w\":[",
                  i == 0 ? "" : ",", e.seq, e.op, e.nwords, e.src, e.ot, e.pc, e.func, e.ra);
        const int words = std::min<int>(e.nwords, 12);
        for (int k = 0; k < words && len < limit; ++k) len = put(buf, size, len, "%s\"0x%08X\"", k == 0 ? "" : ",", e.w[k]);
        len = put(buf, size, len, "]");
        if (e.op == 0x80) {
            len = put(buf, size, len, ",\"csp\":\"0x%08X\",\"bld\":[", e.csp);
            for (int k = 0; k < 6 && e.bld[k] != 0 && len < limit; ++k)
                len = put(buf, size, len, "%s\"0x%08X\"", k == 0 ? "" : ",", e.bld[k]);
            len = put(buf, size, len, "]");
        }
        len = put(buf, size, len, "}");
    }
    put(buf, size, len, "]}");
    debug_server_send_line(buf);
}

void handle_a0_history(int32_t id, const char*) {
    constexpr size_t kSize = 65536;
    const std::unique_ptr<char[]> text = zeroed(kSize);
    if (!text) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"OOM\"}", id);
    char* buf = text.get();
    const uint32_t count = gpu_get_a0_count();
    size_t len = put(buf, kSize, 0, "{\"id\":%d,\"ok\":true,\"count\":%d,\"uploads\":[", id, int(count));
    for (uint32_t i = 0; i < count && len < 65036; ++i) {
        uint32_t x = 0, y = 0, w = 0, h = 0, fw0 = 0, fw1 = 0, words = 0;
        uint32_t func = 0, sp = 0, ra = 0, s1 = 0, stk[10] = {};
        uint32_t s2 = 0, a0 = 0, a1 = 0, frame = 0;
        gpu_get_a0_history(i, &x, &y, &w, &h, &fw0, &fw1, &words);
        gpu_get_a0_extra(i, &func, &sp, &ra, &s1, stk);
        gpu_get_a0_src(i, &s2, &a0, &a1, &frame);
        len = put(buf, kSize, len,
                  "%s{\"i\":%d,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"words\":%d,"
                  "\"func\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\","
                  "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"frame\":%u,\"stk\":[\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\","
                  "\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\"]}",
                  i == 0 ? "" : ",", int(i), int(x), int(y), int(w), int(h), fw0, fw1, int(words), func, sp, ra, s1, s2,
                  a0, a1, frame, stk[0], stk[1], stk[2], stk[3], stk[4], stk[5], stk[6], stk[7], stk[8], stk[9]);
    }
    put(buf, kSize, len, "]}");
    debug_server_send_fmt("%s", buf);
}

void handle_c0_history(int32_t id, const char*) {
    constexpr size_t kSize = 65536;
    const std::unique_ptr<char[]> text = zeroed(kSize);
    if (!text) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"OOM\"}", id);
    char* buf = text.get();
    const uint32_t count = gpu_get_c0_count();
    size_t len = put(buf, kSize, 0, "{\"id\":%d,\"ok\":true,\"count\":%d,\"total\":%llu,\"reads\":[", id, int(count),
                     static_cast<unsigned long long>(gpu_get_c0_total()));
    for (uint32_t i = 0; i < count && len < 65236; ++i) {
        uint32_t x = 0, y = 0, w = 0, h = 0, func = 0, sp = 0, s1 = 0, fw0 = 0, fw1 = 0, reads = 0;
        gpu_get_c0_history(i, &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads);
        len = put(buf, kSize, len,
                  "%s{\"i\":%d,\"frame\":%u,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"func\":\"0x%08X\",\"sp\":\"0x%08X\","
                  "\"s1\":\"0x%08X\",\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"reads\":%d}",
                  i == 0 ? "" : ",", int(i), gpu_get_c0_frame(i), int(x), int(y), int(w), int(h), func, sp, s1, fw0,
                  fw1, int(reads));
    }
    put(buf, kSize, len, "]}");
    debug_server_send_fmt("%s", buf);
}

void handle_capture_quads(int32_t id, const char*) {
    gpu_arm_shaded_quad_capture();
    send_ok(id);
}

void handle_get_quads(int32_t id, const char*) {
    const GpuShadedQuadRecord* quads = nullptr;
    const uint32_t count = gpu_get_shaded_quad_capture(&quads);
    char buf[8192];
    size_t len = put(buf, sizeof buf, 0, "{\"id\":%d,\"ok\":true,\"count\":%d,\"quads\":[", id, int(count));
    for (uint32_t i = 0; i < count && quads != nullptr && len < 7936; ++i) {
        const GpuShadedQuadRecord& q = quads[i];
        len = put(buf, sizeof buf, len,
                  "%s{\"v\":[%d,%d,%d,%d,%d,%d,%d,%d],\"c\":[\"0x%06X\",\"0x%06X\",\"0x%06X\",\"0x%06X\"]}",
                  i == 0 ? "" : ",", q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3],
                  q.color[0] & 0xFFFFFFu, q.color[1] & 0xFFFFFFu, q.color[2] & 0xFFFFFFu, q.color[3] & 0xFFFFFFu);
    }
    put(buf, sizeof buf, len, "]}");
    debug_server_send_fmt("%s", buf);
}

void handle_gte_state(int32_t id, const char*) {
    const CPUState* cpu = debug_server_cpu();
    if (cpu == nullptr) return send_error(id, "no cpu");
    char buf[2048];
    size_t len = put(buf, sizeof buf, 0, "{\"id\":%d,\"ok\":true,\"gte_exec\":%llu,\"gte_ctrl\":[", id,
                     static_cast<unsigned long long>(gte_get_exec_count()));
    for (int i = 0; i < 32; ++i) len = put(buf, sizeof buf, len, "%s\"0x%08X\"", i == 0 ? "" : ",", cpu->gte_ctrl[i]);
    len = put(buf, sizeof buf, len, "],\"gte_data\":[");
    for (int i = 0; i < 32; ++i) len = put(buf, sizeof buf, len, "%s\"0x%08X\"", i == 0 ? "" : ",", cpu->gte_data[i]);
    put(buf, sizeof buf, len, "]}");
    debug_server_send_fmt("%s", buf);
}

namespace {

// One GTE dump: entries buffer of `entries_size` bytes filled by `fill`, reply `extra` bytes larger.
template <typename Fill, typename Reply>
void gte_dump(int32_t id, size_t entries_size, size_t extra, Fill fill, Reply reply) {
    const std::unique_ptr<char[]> entries = zeroed(entries_size);
    const std::unique_ptr<char[]> out = zeroed(entries_size + extra);
    if (!entries || !out) return send_error(id, "oom");
    const int emitted = fill(entries.get(), entries_size);
    reply(out.get(), entries_size + extra, emitted, entries.get());
    debug_server_send_line(out.get());
}

int dump_count(const char* line, int64_t top) { return int(std::clamp<int64_t>(json_get_int(line, "count", 64), 1, top)); }

}  // namespace

void handle_gte_ring_dump(int32_t id, const char* line) {
    const int count = dump_count(line, 4096);
    // newest, frame, offset and render select entries of the ring, which this runtime does not keep.
    gte_dump(
        id, size_t(count) * 720 + 256, 256, [](char* b, size_t s) { return gte_rtp_ring_dump_json(b, s); },
        [id](char* out, size_t size, int emitted, const char* entries) {
            std::snprintf(out, size, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"emitted\":%d,\"entries\":[%s]}", id,
                          static_cast<unsigned long long>(gte_rtp_ring_total()), emitted, entries);
        });
}

void handle_gte_intpl_dump(int32_t id, const char* line) {
    const int count = dump_count(line, 512);
    const int offset = int(std::max<int64_t>(0, json_get_int(line, "offset", 0)));
    gte_dump(
        id, size_t(count) * 420 + 256, 256, [](char* b, size_t s) { return gte_intpl_ring_dump_json(b, s); },
        [id, offset](char* out, size_t size, int emitted, const char* entries) {
            std::snprintf(out, size,
                          "{\"id\":%d,\"ok\":true,\"total\":%llu,\"emitted\":%d,\"offset\":%d,\"entries\":[%s]}", id,
                          static_cast<unsigned long long>(gte_intpl_ring_total()), emitted, offset, entries);
        });
}

void handle_gte_frame_stats(int32_t id, const char* line) {
    const int frames = int(std::clamp<int64_t>(json_get_int(line, "frames", 120), 1, 512));
    gte_dump(
        id, size_t(frames) * 96 + 256, 128, [frames](char* b, size_t s) { return gte_fstat_dump_json(b, s, frames); },
        [id](char* out, size_t size, int emitted, const char* entries) {
            std::snprintf(out, size, "{\"id\":%d,\"ok\":true,\"emitted\":%d,\"frames\":[%s]}", id, emitted, entries);
        });
}

void handle_gte_latch_dump(int32_t id, const char* line) {
    const int count = dump_count(line, 256);
    gte_dump(
        id, size_t(count) * 720 + 256, 128, [](char* b, size_t s) { return gte_latch_dump_json(b, s); },
        [id](char* out, size_t size, int emitted, const char* entries) {
            std::snprintf(out, size, "{\"id\":%d,\"ok\":true,\"latch_total\":%llu,\"emitted\":%d,\"entries\":[%s]}", id,
                          static_cast<unsigned long long>(gte_latch_total()), emitted, entries);
        });
}
