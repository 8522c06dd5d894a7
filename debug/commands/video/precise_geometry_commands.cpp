// Precise-geometry commands: the geometry and texture corrections, the PGXP engine's settings,
// rings and shadows, and the precise NCLIP statistics.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "debug/server/command_handlers.h"
#include "debug/server/handler_helpers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "gpu/enhancements.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_settings.h"

namespace {

using ull = unsigned long long;

// A setting argument: absent, not a number or negative is -1 (keep).
int64_t setting(const char* line, const char* key) {
    const int64_t value = json_get_int(line, key, -1);
    return value < 0 ? -1 : value;
}

// An address argument in hexadecimal text (a bare decimal number is rewritten by the scan).
bool address_field(const char* line, const char* key, uint32_t* out) {
    char text[32];
    if (json_get_str(line, key, text, sizeof text) == nullptr) return false;
    *out = hex_to_u32(text);
    return true;
}

// "tolerance": blanks, quotes and colons after the key are skipped; a number follows or nothing changes.
void apply_tolerance(const char* line) {
    const char* at = std::strstr(line, "\"tolerance\"");
    if (at == nullptr) return;
    at += std::strlen("\"tolerance\"");
    while (*at == ' ' || *at == '\t' || *at == '"' || *at == ':') ++at;
    if (*at == '-' || *at == '.' || (*at >= '0' && *at <= '9')) pgxp_set_tolerance(float(std::strtod(at, nullptr)));
}

// The engine's settings as both replies list them.
void put_settings(char* out, size_t size, size_t* len) {
    debug_text_put(out, size, len,
                   "\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"position_fallback\":%d,"
                   "\"preserve_projection\":%d,\"culling\":%d",
                   pgxp_enabled(), pgxp_cpu_mode(), double(pgxp_tolerance()), pgxp_position_fallback(),
                   pgxp_preserve_projection(), pgxp_culling());
}

// The counters of the block, the last six inside "word".
const char* const kStatNames[27] = {
    "lookups",       "dataflow_hit",   "fallback_hit",    "native",      "value_mismatch", "trunc_reject",
    "tolerance_reject", "depth_only",  "w_valid",         "produced",    "swc2_stores",    "ppp_produced",
    "ppp_window_fallback", "tri_precise", "tri_mixed",    "tri_native",  "rect_bypass",    "rect_partial",
    "nclip_precise", "nclip_disagree", "nclip_corrected", "lookups",     "hit",            "untracked",
    "mismatch",      "partial",        "no_z"};

}  // namespace

void handle_geom_correction(int32_t id, const char*) {
    uint32_t lookups = 0, hits = 0, stale = 0, conflicts = 0;
    gte_geometry_correction_stats(&lookups, &hits, &stale, &conflicts);
    uint64_t tex[5] = {};
    gpu_texture_correction_stats(&tex[0], &tex[1], &tex[2], &tex[3], &tex[4]);
    uint64_t stats[27] = {};
    pgxp_get_stats(stats);
    char out[2048];
    size_t len = 0;
    debug_text_put(out, sizeof out, &len,
                   "{\"id\":%d,\"ok\":true,\"geometry_correction\":%d,\"texture_correction\":%d,"
                   "\"geometry_vertex_hits\":%u,\"perspective_triangles\":%llu,\"texcorr\":{\"attempts\":%llu,"
                   "\"armed\":%llu,\"no_correction\":%llu,\"no_source\":%llu,\"no_depth\":%llu},\"lookups\":%u,"
                   "\"miss_unrecorded\":%u,\"miss_ambiguous\":%u,\"pgxp\":{",
                   id, gte_geometry_correction_enabled(), gpu_texture_correction_enabled(), hits,
                   ull(gpu_texture_correction_hits()), ull(tex[0]), ull(tex[1]), ull(tex[2]), ull(tex[3]), ull(tex[4]),
                   lookups, stale, conflicts);
    put_settings(out, sizeof out, &len);
    for (int i = 0; i < 27; ++i)
        debug_text_put(out, sizeof out, &len, "%s\"%s\":%llu", i == 21 ? ",\"word\":{" : ",", kStatNames[i],
                       ull(stats[i]));
    debug_text_put(out, sizeof out, &len, "}}}");
    debug_server_send_line(out);
}

// Applies the given settings in order, then reads them back with the renderer's depth state.
void handle_pgxp(int32_t id, const char* line) {
    const int64_t geometry = setting(line, "geometry"), texture = setting(line, "texture");
    if (geometry >= 0) gte_geometry_correction_set(geometry != 0);
    if (texture >= 0) gpu_texture_correction_set(texture != 0);
    else if (geometry >= 0) gpu_texture_correction_set(gpu_texture_correction_enabled());
    void (*const setters[4])(int) = {pgxp_set_cpu_mode, pgxp_set_position_fallback, pgxp_set_preserve_projection,
                                     pgxp_set_culling};
    const char* const keys[4] = {"cpu_mode", "position_fallback", "preserve_projection", "culling"};
    for (int i = 0; i < 4; ++i)
        if (const int64_t v = setting(line, keys[i]); v >= 0) setters[i](v != 0);
    apply_tolerance(line);

    uint64_t tris = 0, clears = 0, seams = 0;
    gl_renderer_pgxp_render_stats(&tris, &clears, &seams);
    uint64_t reasons[5] = {};
    gl_renderer_pgxp_depth_clear_reasons(reasons);
    char out[1024];
    size_t len = 0;
    debug_text_put(out, sizeof out, &len, "{\"id\":%d,\"ok\":true,", id);
    put_settings(out, sizeof out, &len);
    debug_text_put(out, sizeof out, &len,
                   ",\"suppress\":%u,\"active\":%d,\"depth_buffer\":%d,\"depth_tris\":%llu,\"depth_clears\":%llu,"
                   "\"seam_tris\":%llu,\"depth_clear_reasons\":{\"config\":%llu,\"area\":%llu,\"fill\":%llu,"
                   "\"threshold\":%llu,\"present\":%llu}}",
                   pgxp_test_suppress_depth(), pgxp_test_active(), gl_renderer_get_pgxp_depth(), ull(tris),
                   ull(clears), ull(seams), ull(reasons[0]), ull(reasons[1]), ull(reasons[2]), ull(reasons[3]),
                   ull(reasons[4]));
    debug_server_send_line(out);
}

namespace {

constexpr size_t kTriRecordBytes = 80;

uint64_t le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

struct TriFilter {
    int64_t frame, pass, x0, y0, x1, y1;
    bool box;
};

bool tri_selected(const uint8_t* r, const TriFilter& f) {
    if (f.frame >= 0 && uint64_t(f.frame) != le(r + 8, 4)) return false;
    if (f.pass >= 0 && uint8_t(f.pass) != r[17]) return false;
    if (!f.box) return true;
    for (int i = 0; i < 3; ++i) {
        const uint8_t* v = r + 20 + 20 * i;
        const int64_t x = int16_t(le(v + 5, 2)), y = int16_t(le(v + 7, 2));
        if (f.x0 <= x && x <= f.x1 && f.y0 <= y && y <= f.y1) return true;
    }
    return false;
}

void put_tri(char* out, size_t size, size_t* len, const uint8_t* r, bool first) {
    debug_text_put(out, size, len, "%s{\"seq\":%llu,\"f\":%u,\"a\":\"0x%08X\",\"op\":\"0x%02X\",\"pass\":%u,\"v\":[",
                   first ? "" : ",", ull(le(r, 8)), unsigned(le(r + 8, 4)), unsigned(le(r + 12, 4)), unsigned(r[16]),
                   unsigned(r[17]));
    for (int i = 0; i < 3; ++i) {
        const uint8_t* v = r + 20 + 20 * i;
        debug_text_put(out, size, len, "%s[%u,\"0x%08X\",%d,%d,%d,%d,%u,%u]", i == 0 ? "" : ",", unsigned(v[0]),
                       unsigned(le(v + 1, 4)), int(int16_t(le(v + 5, 2))), int(int16_t(le(v + 7, 2))),
                       int(int32_t(le(v + 9, 4))), int(int32_t(le(v + 13, 4))), unsigned(v[17]),
                       unsigned(le(v + 18, 2)));
    }
    debug_text_put(out, size, len, "]}");
}

// Walks the held records of a ring newest first, keeps up to count that pass the filter and
// answers them oldest first under the member's name; "oom" when a buffer cannot be had.
template <class Selected, class Put>
void send_ring_walk(int32_t id, const void* base, uint32_t capacity, uint64_t total, size_t record_bytes,
                    int64_t count, size_t text_per_record, const char* member, Selected selected, Put put) {
    const uint64_t held = base != nullptr ? std::min<uint64_t>(total, capacity) : 0;
    const size_t size = size_t(count) * text_per_record + 256;
    const std::unique_ptr<const uint8_t*[]> kept(new (std::nothrow) const uint8_t*[size_t(count)]);
    const std::unique_ptr<char, decltype(&std::free)> out(static_cast<char*>(std::malloc(size)), &std::free);
    if (!kept || !out) return send_error(id, "oom");
    const auto* ring = static_cast<const uint8_t*>(base);
    int64_t n = 0;
    for (uint64_t i = 0; i < held && n < count; ++i) {
        const uint8_t* r = ring + record_bytes * ((total - 1 - i) % capacity);
        if (selected(r)) kept[n++] = r;
    }
    size_t len = 0;
    debug_text_put(out.get(), size, &len, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%lld,\"%s\":[", id,
                   ull(total), static_cast<long long>(n), member);
    for (int64_t k = n - 1; k >= 0; --k) put(out.get(), size, &len, kept[k], k == n - 1);
    debug_text_put(out.get(), size, &len, "]}");
    debug_server_send_line(out.get());
}

}  // namespace

// Walks the held records newest first, keeps up to "count" that pass the filters, lists them oldest first.
void handle_pgxp_tri_ring(int32_t id, const char* line) {
    const TriFilter f = {json_get_int(line, "frame", -1), json_get_int(line, "pass", -1),
                         json_get_int(line, "x0", -2048),  json_get_int(line, "y0", -2048),
                         json_get_int(line, "x1", 2047),   json_get_int(line, "y1", 2047),
                         std::strstr(line, "\"x0\"") != nullptr};
    const int64_t count = std::clamp<int64_t>(json_get_int(line, "count", 4096), 1, 16384);
    const void* base = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_tri_ring(&base, &capacity);
    send_ring_walk(id, base, capacity, total, kTriRecordBytes, count, 400, "tris",
                   [&f](const uint8_t* r) { return tri_selected(r, f); }, put_tri);
}

namespace {

constexpr size_t kStoreRecordBytes = 40;
constexpr size_t kMissRecordBytes = 24;

struct StoreFilter {
    uint32_t lo, hi, pc;
    bool by_pc;
    int64_t frame;
};

bool store_selected(const uint8_t* r, const StoreFilter& f) {
    const uint32_t address = uint32_t(le(r + 16, 4));
    if (address < f.lo || address >= f.hi) return false;
    if (f.by_pc && uint32_t(le(r + 12, 4)) != f.pc) return false;
    return f.frame < 0 || uint64_t(f.frame) == le(r + 8, 4);
}

void put_store(char* out, size_t size, size_t* len, const uint8_t* r, bool first) {
    debug_text_put(out, size, len,
                   "%s{\"seq\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"a\":\"0x%08X\",\"v\":\"0x%08X\",\"op\":\"0x%02X\","
                   "\"reg\":%u,\"src_live\":%u,\"src_flags\":%u,\"dst_flags\":%u,\"x16\":%d,\"y16\":%d}",
                   first ? "" : ",", ull(le(r, 8)), unsigned(le(r + 8, 4)), unsigned(le(r + 12, 4)),
                   unsigned(le(r + 16, 4)), unsigned(le(r + 20, 4)), unsigned(r[24]), unsigned(r[25]),
                   unsigned(r[26]), unsigned(le(r + 28, 2)), unsigned(le(r + 30, 2)), int(int32_t(le(r + 32, 4))),
                   int(int32_t(le(r + 36, 4))));
}

const char* miss_reason(uint8_t reason) {
    static const char* const kNames[] = {"untracked", "mismatch", "partial", "no_z"};
    return reason >= 1 && reason <= 4 ? kNames[reason - 1] : "?";
}

// The text buffer of "pgxp_shadow"; slots are added while the text is shorter than the limit.
char s_shadow_text[28800];
constexpr size_t kShadowTextLimit = 28672;

}  // namespace

// Walks the held stores newest first, keeps up to "count" that pass the filters, lists them oldest first.
void handle_pgxp_store_ring(int32_t id, const char* line) {
    StoreFilter f = {0, 0xFFFFFFFFu, 0, false, json_get_int(line, "frame", -1)};
    address_field(line, "addr_lo", &f.lo);
    address_field(line, "addr_hi", &f.hi);
    f.by_pc = address_field(line, "pc", &f.pc);
    const int64_t count = std::clamp<int64_t>(json_get_int(line, "count", 1024), 1, 65536);
    const void* base = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_store_ring(&base, &capacity);
    if (base == nullptr || capacity == 0) return send_error(id, "pgxp store ring not allocated (engine never armed)");
    send_ring_walk(id, base, capacity, total, kStoreRecordBytes, count, 200, "stores",
                   [&f](const uint8_t* r) { return store_selected(r, f); }, put_store);
}

// Consecutive shadows from the first key (memory words step by 4, registers by 1) up to the first
// key without one, as many as fit the text buffer.
void handle_pgxp_shadow(int32_t id, const char* line) {
    char space[16] = "";
    json_get_str(line, "space", space, sizeof space);
    const int kind = std::strcmp(space, "gpr") == 0 ? 1 : std::strcmp(space, "gte") == 0 ? 2 : 0;
    uint32_t key = 0;
    if (kind == 0) address_field(line, "addr", &key);
    else key = uint32_t(json_get_int(line, "index", 0));
    const int64_t count = std::clamp<int64_t>(json_get_int(line, "count", 1), 1, 256);
    const uint32_t step = kind == 0 ? 4 : 1;

    size_t len = 0;
    debug_text_put(s_shadow_text, sizeof s_shadow_text, &len, "{\"id\":%d,\"ok\":true,\"slots\":[", id);
    for (int64_t i = 0; i < count && len < kShadowTextLimit; ++i, key += step) {
        int live = 0;
        uint32_t value = 0, flags = 0, z = 0;
        int32_t x = 0, y = 0;
        if (!pgxp_debug_shadow(kind, key, &live, &value, &flags, &x, &y, &z)) break;
        debug_text_put(s_shadow_text, sizeof s_shadow_text, &len,
                       "%s{\"key\":\"0x%08X\",\"live\":%d,\"value\":\"0x%08X\",\"flags\":%u,\"x16\":%d,\"y16\":%d,"
                       "\"z\":%u}",
                       i == 0 ? "" : ",", key, live, value, flags, x, y, z);
    }
    debug_text_put(s_shadow_text, sizeof s_shadow_text, &len, "]}");
    debug_server_send_line(s_shadow_text);
}

// The last "count" misses the ring holds, oldest first.
void handle_pgxp_miss_ring(int32_t id, const char* line) {
    const int64_t count = std::max<int64_t>(json_get_int(line, "count", 256), 0);
    const void* base = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_word_miss_ring(&base, &capacity);
    const uint64_t held = base != nullptr ? std::min<uint64_t>(total, capacity) : 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(count), held);

    // Sized by the entries listed: a huge "count" lists at most the held ones.
    if (n > (SIZE_MAX - 256) / 160) return send_error(id, "oom");
    const size_t size = size_t(n) * 160 + 256;
    const std::unique_ptr<char, decltype(&std::free)> out(static_cast<char*>(std::malloc(size)), &std::free);
    if (!out) return send_error(id, "oom");
    const auto* ring = static_cast<const uint8_t*>(base);
    size_t len = 0;
    debug_text_put(out.get(), size, &len, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(total));
    for (uint64_t s = total - n; s < total; ++s) {
        const uint8_t* r = ring + kMissRecordBytes * (s % capacity);
        debug_text_put(out.get(), size, &len,
                       "%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"packet\":\"0x%08X\",\"shadow\":\"0x%08X\",\"flags\":%u,"
                       "\"live\":%u,\"reason\":\"%s\"}",
                       s == total - n ? "" : ",", ull(le(r, 8)), unsigned(le(r + 8, 4)), unsigned(le(r + 12, 4)),
                       unsigned(le(r + 16, 4)), unsigned(r[20]), unsigned(r[21]), miss_reason(r[22]));
    }
    debug_text_put(out.get(), size, &len, "]}");
    debug_server_send_line(out.get());
}
