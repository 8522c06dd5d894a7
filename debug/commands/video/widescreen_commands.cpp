// Widescreen commands: aspect-cone sites, the margin override, tag statistics, the projection
// squash, native-wide presentation, the backdrop ring, UI groups, the census and the column fix.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/json_text.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "debug/server/video_hooks.h"
#include "gpu/enhancements.h"
#include "gpu/gp0/gp0_execute.h"
#include "gpu/gte/gte_far_geometry.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/backgrounds/ws_bg2d.h"
#include "gpu/widescreen/ws_census.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/software/sw_backend.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/culling/ws_cone.h"
#include "gpu/widescreen/culling/ws_cull.h"
#include "gpu/widescreen/ws_debug.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/ws_title_config.h"
#include "runtime/interpreter/interp_ws_backdrop.h"

namespace {

// Appends one statistics object {"tag_calls",...,"last_hit_frame"} from six counters.
void tag_object(std::string* text, const char* name, const uint64_t s[6]) {
    debug_text_append(text,
                      ",\"%s\":{\"tag_calls\":%llu,\"tag_rejected\":%llu,\"hit\":%llu,\"stale\":%llu,"
                      "\"guard_mismatch\":%llu,\"last_tag_frame\":%u,\"last_hit_frame\":%u}",
                      name, static_cast<unsigned long long>(s[0]), static_cast<unsigned long long>(s[1]),
                      static_cast<unsigned long long>(s[2]), static_cast<unsigned long long>(s[3]),
                      static_cast<unsigned long long>(s[4]), uint32_t(s[5]), uint32_t(s[5] >> 32));
}

// A fragment report inserted after "ok":true, built in a buffer of `size` bytes.
void fragment_reply(int32_t id, size_t size, int (*report)(char*, size_t)) {
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]());
    if (!buffer) return send_error(id, "alloc failed");
    report(buffer.get(), size);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, buffer.get());
}

// The value of a key that "ws_backdrop_margin" and "ws_far_threshold" read as absent.
constexpr int64_t kMissing = -123456789;

const char* margin_mode_name(int32_t margin) {
    if (margin == -2) return "adaptive";
    if (margin < 0) return "whole-row";
    return margin == 0 ? "off" : "widen-cols";
}

}  // namespace

void handle_ws_aspect_cone_site(int32_t id, const char* line) {
    char text[40];
    if (json_get_str(line, "address", text, sizeof text) == nullptr) return send_error(id, "missing address");
    const uint32_t physical = hex_to_u32(text) & 0x1FFFFFFFu;
    struct {
        uint32_t pc;
        uint32_t pad;
        uint64_t counters[8];
    } site{};
    if (gpu_ws_get_aspect_cone_site_debug(physical, &site) == 0)
        return send_error(id, "aspect-cone site not configured");
    const uint64_t* c = site.counters;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"address\":\"0x%08X\",\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,"
        "\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,"
        "\"queue_reject\":%llu}",
        id, physical | 0x80000000u, static_cast<unsigned long long>(c[0]), static_cast<unsigned long long>(c[1]),
        static_cast<unsigned long long>(c[2]), static_cast<unsigned long long>(c[3]),
        static_cast<unsigned long long>(c[4]), static_cast<unsigned long long>(c[5]),
        static_cast<unsigned long long>(c[6]), static_cast<unsigned long long>(c[7]));
}

void handle_ws_margin(int32_t id, const char* line) {
    const int64_t value = json_get_int(line, "value", -2);
    if (value < -1 || value > 0x7FFFFFFF) return send_error(id, "missing value (>=0 to force, -1 to clear)");
    gpu_ws_set_margin_override(int32_t(value));
    GpuWsDebugInfo info{};
    gpu_ws_get_debug(&info);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"override\":%d,\"x_margin\":%d,\"activation_margin\":%d,\"active\":%u}",
                          id, int(value), info.x_margin, info.activation_margin, info.active);
}

void handle_ws_tag_stats(int32_t id, const char*) {
    uint64_t hud[6] = {}, background[6] = {}, hud_roles[6] = {}, world_roles[6] = {};
    gpu_ws_get_tag_stats(hud, background);
    gpu_ws_get_role_stats(hud_roles, world_roles);
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"frame\":%llu", static_cast<unsigned long long>(debug_server_frame_count()));
    tag_object(&text, "hud", hud);
    tag_object(&text, "background", background);
    tag_object(&text, "hud_roles", hud_roles);
    tag_object(&text, "world_roles", world_roles);
    text += "}";
    debug_server_send_line(text.c_str());
}

void handle_ws_aspect(int32_t id, const char* line) {
    const int64_t num = json_get_int(line, "num", -1);
    const int64_t den = json_get_int(line, "den", -1);
    if (num <= 0 || den <= 0 || num > 0x7FFFFFFF || den > 0x7FFFFFFF)
        return send_error(id, "need num>0 den>0 (4 3 = squash off)");
    gte_set_display_aspect(int32_t(num), int32_t(den));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d}", id, int(num), int(den));
}

void handle_ws_backdrop_ring(int32_t id, const char*) { fragment_reply(id, size_t(64) << 10, psx_ws_backdrop_ring_json); }

void handle_ws_ui_groups(int32_t id, const char*) { fragment_reply(id, size_t(512) << 10, psx_ws_ui_groups_json); }

void handle_ws_census(int32_t id, const char* line) {
    char action[16] = "";
    json_get_str(line, "action", action, sizeof action);
    if (std::strcmp(action, "on") == 0 || std::strcmp(action, "off") == 0) {
        const int on = action[1] == 'n' ? 1 : 0;
        gpu_ws_census_set(on);
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"seq\":%llu}", id, on,
                              static_cast<unsigned long long>(gpu_ws_census_seq()));
        return;
    }
    const int64_t start = json_get_int(line, "start", -1);
    const int64_t end = json_get_int(line, "end", -1);
    if (start < 0 || end < 0) return send_error(id, "missing start/end (or action on|off)");
    char out[512] = "";
    const char* requested = json_get_str(line, "out", out, sizeof out);
    std::string path;
    const char* why = nullptr;
    if (!debug_output_path(DebugOutputFolder::kDiagnostics, requested, "psx_census.csv", &path, &why))
        return send_error(id, why);
    const int64_t rows = gpu_ws_census_dump(uint32_t(start), uint32_t(end), path.c_str());
    if (rows < 0) return send_error(id, "census dump: cannot open file");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"rows\":%lld,\"path\":\"%s\",\"seq\":%llu}", id,
                          static_cast<long long>(rows), debug_json_escaped(path.c_str()).c_str(),
                          static_cast<unsigned long long>(gpu_ws_census_seq()));
}

void handle_qvr6_freshfix(int32_t id, const char* line) {
    const int64_t on = json_get_int(line, "on", -1);
    if (on >= 0) gpu_ws_qvr6_set_freshfix(on != 0 ? 1 : 0);
    int32_t total = 0;
    int32_t bad = -1;
    if (json_get_int(line, "validate", 0) > 0) total = gpu_ws_qvr6_validate(&bad);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"freshfix\":%d,\"last_refill_cols\":%d,\"validate_total\":%d,\"validate_bad\":%d}", id,
        gpu_ws_qvr6_freshfix_get(), gpu_ws_qvr6_refill_cols(), total, bad);
}

void handle_ws_nw(int32_t id, const char* line) {
    const DebugVideoHooks& hooks = debug_video_hooks();
    const int64_t on = json_get_int(line, "on", -1);
    if (on >= 0 && hooks.set_native_wide != nullptr) hooks.set_native_wide(on != 0 ? 1 : 0);
    const int64_t correction = json_get_int(line, "projection_correction", -1);
    if (correction >= 0) psx_mod_set_native_wide_projection_correction(correction != 0 ? 1 : 0);
    GpuWsDebugInfo info{};
    gpu_ws_get_debug(&info);
    uint64_t vertices = 0;
    const int correcting = gpu_ws_native_wide_projection_correction(&vertices);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"native_wide\":%d,\"mode\":%d,\"nw_extra\":%d,\"projection_correction\":%d,"
        "\"projection_vertices\":%llu,\"nclip_rescues\":%llu,\"oversize_triangles\":%llu}",
        id, hooks.native_wide != nullptr ? hooks.native_wide() : 0, info.mode, info.native_wide_extra, correcting,
        static_cast<unsigned long long>(vertices), static_cast<unsigned long long>(gpu_ws_native_wide_nclip_rescues()),
        static_cast<unsigned long long>(gl_renderer_wide_triangle_recovery_count()));
}

// A selector mode switches the stretch on in phase mode. No count of stretched primitives is kept:
// "applied" reads 0.
void handle_ws_dbg_stretch(int32_t id, const char* line) {
    const int64_t mode = json_get_int(line, "mode", -1);
    if (mode >= 0 && mode <= 0x7FFFFFFF) {
        g_dbg_mode = int32_t(mode);
        g_ws_bd_stretch_on = 1;
        g_ws_bd_phase_mode = 1;
    }
    const int64_t pct = json_get_int(line, "pct", -1);
    if (pct >= 0 && pct <= 0x7FFFFFFF) g_ws_bd_stretch_pct = int(pct);
    char text[40];
    if (json_get_str(line, "lo", text, sizeof text) != nullptr) g_dbg_lo = hex_to_u32(text) & 0x1FFFFFFFu;
    if (json_get_str(line, "hi", text, sizeof text) != nullptr) g_dbg_hi = hex_to_u32(text) & 0x1FFFFFFFu;
    if (json_get_str(line, "clut", text, sizeof text) != nullptr) g_dbg_clut = hex_to_u32(text) & 0xFFFFu;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"mode\":%d,\"on\":%d,\"pct\":%d,\"lo\":\"%08x\",\"hi\":\"%08x\",\"clut\":\"%04x\","
        "\"matched\":%u,\"matched_tagged\":%u,\"applied\":0}",
        id, g_dbg_mode, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_dbg_lo, g_dbg_hi, g_dbg_clut, g_dbg_match_n,
        g_dbg_match_tagged);
}

// Native-wide HUD tagging by rectangles is not built: the switch is checked and answered only.
void handle_ws_hud_mode(int32_t id, const char* line) {
    const int64_t tag_rects = json_get_int(line, "tag_rects", -1);
    if (tag_rects < 0) return send_error(id, "missing tag_rects (0|1)");
    gpu_ws_set_nw_hud_tag_rects(tag_rects != 0 ? 1 : 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tag_rects\":%d}", id, tag_rects != 0 ? 1 : 0);
}

void handle_display_aspect(int32_t id, const char* line) {
    const DebugVideoHooks& hooks = debug_video_hooks();
    if (hooks.display_aspect == nullptr) return send_error(id, "not available");
    const int64_t num = json_get_int(line, "num", -1);
    const int64_t den = json_get_int(line, "den", -1);
    const int adaptive = json_get_int(line, "adaptive", 0) != 0 ? 1 : 0;
    const bool in_range = num >= 0 && num <= 0xFFFF && den >= 0 && den <= 0xFFFF;
    if (!in_range || hooks.display_aspect(unsigned(num), unsigned(den), adaptive) == 0)
        return send_error(id, "invalid display aspect (4:3 or wider, terms 1..99)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d,\"adaptive\":%d}", id, int(num), int(den),
                          adaptive);
}

void handle_ws_backdrop_margin(int32_t id, const char* line) {
    const int64_t m = json_get_int(line, "m", kMissing);
    if (m != kMissing) g_ws_bd_margin = int32_t(m);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"margin\":%d,\"mode\":\"%s\"}", id, g_ws_bd_margin,
                          margin_mode_name(g_ws_bd_margin));
}

// The stretch keeps no statistics of its last run: those read 0.
void handle_ws_backdrop_stretch(int32_t id, const char* line) {
    const struct {
        const char* key;
        int* value;
    } settings[] = {{"on", &g_ws_bd_stretch_on},
                    {"pct", &g_ws_bd_stretch_pct},
                    {"thresh", &g_ws_bd_phase_thresh},
                    {"mode", &g_ws_bd_phase_mode}};
    for (const auto& s : settings) {
        const int64_t v = json_get_int(line, s.key, -1);
        if (v >= 0 && v <= 0x7FFFFFFF) *s.value = int(v);
    }
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"on\":%d,\"pct\":%d,\"thresh\":%d,\"mode\":%d,\"dbg\":{\"applied\":0,\"prims\":0,"
        "\"wide_cur\":0,\"base\":0,\"wide_w\":0,\"off\":0,\"bd_lo\":\"%08x\",\"bd_hi\":\"%08x\",\"src_lo\":\"%08x\","
        "\"src_hi\":\"%08x\"}}",
        id, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_ws_bd_phase_thresh, g_ws_bd_phase_mode, g_ws_backdrop_lo,
        g_ws_backdrop_hi, g_bdg_src_lo, g_bdg_src_hi);
}

void handle_ws_far_threshold(int32_t id, const char* line) {
    const int64_t t = json_get_int(line, "t", kMissing);
    if (t != kMissing) gte_ws_set_far_threshold(static_cast<int32_t>(t));
    uint32_t minimum = 0, far = 0;
    int32_t maximum = 0, count = 0;
    gte_ws_get_sz_stats(&minimum, &maximum, &count, &far);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"threshold\":%d,\"sz_min\":%u,\"sz_max\":%d,\"sz_n\":%d,\"sz_far\":%u}", id,
        gte_ws_get_far_threshold(), minimum, maximum, count, far);
}

void handle_ws_dome(int32_t id, const char* line) {
    const int64_t on = json_get_int(line, "on", 1);
    const int64_t num = json_get_int(line, "num", 16);
    const int64_t den = json_get_int(line, "den", 9);
    gte_ws_set_dome_expand(on != 0 ? 1 : 0, static_cast<int32_t>(std::clamp<int64_t>(num, 0, INT32_MAX)),
                           static_cast<int32_t>(std::clamp<int64_t>(den, 0, INT32_MAX)));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"num\":%lld,\"den\":%lld}", id, on != 0 ? 1 : 0,
                          static_cast<long long>(num), static_cast<long long>(den));
}

void handle_ws_dome_probe(int32_t id, const char* line) {
    const int64_t on = json_get_int(line, "on", -1);
    const int64_t thr = json_get_int(line, "thr", -1);
    if (on >= 0) gte_dome_probe(static_cast<int>(on), static_cast<int>(std::clamp<int64_t>(thr, -1, INT32_MAX)));
    constexpr int kEntries = 48;
    uint32_t addresses[kEntries], counts[kEntries], maxima[kEntries];
    const int n = gte_dome_probe_dump(addresses, counts, maxima, kEntries);
    int order[kEntries];
    for (int i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order, order + n, [&](int a, int b) { return counts[a] > counts[b]; });
    // 48 entries stay well within the reply's 4,015 characters.
    std::string funcs;
    for (int i = 0; i < n; ++i) {
        char entry[96];
        const int k = order[i];
        std::snprintf(entry, sizeof entry, "%s{\"ra\":\"0x%08X\",\"n\":%u,\"max_sz\":%u}", funcs.empty() ? "" : ",",
                      addresses[k], counts[k], maxima[k]);
        funcs += entry;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"n\":%d,\"funcs\":[%s]}", id, n, funcs.c_str());
}
