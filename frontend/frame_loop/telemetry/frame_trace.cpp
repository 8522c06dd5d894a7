// Frame trace: the writers are plain stores into the open record; commit copies it into the ring
// slot of its sequence number, and readers skip slots overwritten by a later record.
#include "frontend/frame_loop/telemetry/frame_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/env_switch.h"

namespace {

constexpr uint32_t kDefaultCapacity = 2048;

const char* const kStageNames[PSX_FRAME_TRACE_STAGES] = {
    "guest_sim",     "pair_total",     "eye_begin_l",      "eye_guest_l",      "eye_end_l",
    "eye_restore_l", "eye_begin_r",    "eye_guest_r",      "eye_end_r",        "eye_restore_r",
    "xr_wait_frame", "xr_begin_frame", "xr_acquire",       "xr_wait_image",    "xr_copy",
    "xr_release",    "xr_end_frame",   "pose_age",         "hud_capture",      "hud_draw",
    "hud_readback",  "game_env",       "game_world",       "game_text",        "game_traverse",
    "game_icon",     "game_submit",    "game_laser",       "game_select",      "snapshot_extract",
    "snapshot_publish", "xr_locate",   "host_prep",
};

const char* const kFlagNames[] = {"published", "stale", "shed",         "failed",          "xr_empty",
                                  "scene",     "io",    "no_telemetry", "baseline_reused", "xr_repeat"};

bool s_configured = false;
int s_enabled = 0;
uint32_t s_capacity = kDefaultCapacity;
uint64_t s_opened = 0;
uint64_t s_committed = 0;
uint64_t s_missing = 0;
uint64_t s_last_open_ms = 0;
bool s_published_seen = false;
uint64_t s_published_open_ms = 0;
uint64_t (*s_clock)(void) = nullptr;
char s_runtime[128] = "";
uint32_t s_target_period_us = 0;
PsxFrameTraceRecord s_open;
bool s_is_open = false;
PsxFrameTraceRecord s_ring[PSX_FRAME_TRACE_RING];

void configure_once() {
    if (!s_configured) psx_frame_trace_configure_from_env();
}

void copy_text(char* to, const char* from) {
    std::strncpy(to, from, 23);
    to[23] = '\0';
}

uint32_t saturating_add(uint32_t a, uint64_t b) {
    const uint64_t sum = uint64_t(a) + b;
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}

// Text written like snprintf at the running length, never past the buffer; the length keeps
// counting so that a short buffer still measures the whole export.
struct Out {
    char* buffer;
    size_t size;
    size_t length;

    void put(const char* format, auto... values) {
        char* at = length < size ? buffer + length : nullptr;
        const int n = std::snprintf(at, at ? size - length : 0, format, values...);
        if (n > 0) length += size_t(n);
    }
    void text(const char* s) { put("%s", s); }
};

// JSON-escapes text, stopping before the character whose escaped form would pass limit.
void put_escaped(Out& out, const char* text, size_t limit) {
    size_t used = 0;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        char piece[8];
        if (c == '"' || c == '\\') std::snprintf(piece, sizeof piece, "\\%c", c);
        else if (c == '\n') std::snprintf(piece, sizeof piece, "\\n");
        else if (c < 0x20) std::snprintf(piece, sizeof piece, "\\u%04x", c);
        else std::snprintf(piece, sizeof piece, "%c", c);
        const size_t n = std::strlen(piece);
        if (used + n > limit) return;
        used += n;
        out.text(piece);
    }
}

// A CSV field in double quotes with inner quotes doubled, so commas, quotes and line breaks in
// notes keep the columns intact.
void put_csv_text(Out& out, const char* text) {
    out.text("\"");
    for (const char* p = text; *p; ++p) {
        if (*p == '"') out.text("\"\"");
        else out.put("%c", *p);
    }
    out.text("\"");
}

// Calls visit for each selected record, oldest first.
void for_each_selected(int count, auto visit) {
    const uint64_t available = s_committed < s_capacity ? s_committed : s_capacity;
    const uint64_t n = count <= 0 || uint64_t(count) > available ? available : uint64_t(count);
    for (uint64_t seq = s_committed - n + 1; seq <= s_committed; ++seq) {
        const PsxFrameTraceRecord& r = s_ring[(seq - 1) % s_capacity];
        if (r.seq == seq) visit(r);
    }
}

bool usable(char* buffer, int size) {
    return size >= 0 && !(buffer != nullptr && size == 0);
}

}  // namespace

extern "C" void psx_frame_trace_configure_from_env(void) {
    s_configured = true;
    s_enabled = env_switch_on("PSX_FRAME_TRACE");
    const char* cap = env_switch_text("PSX_FRAME_TRACE_CAP");
    if (cap == nullptr || cap[0] == '\0') return;
    const long long value = std::strtoll(cap, nullptr, 0);
    if (value < 64) return;
    uint32_t capacity = 64;
    while (capacity < value && capacity < PSX_FRAME_TRACE_RING) capacity <<= 1;
    s_capacity = capacity;
}

extern "C" int psx_frame_trace_enabled(void) {
    configure_once();
    return s_enabled;
}

extern "C" void psx_frame_trace_set_enabled(int enabled) {
    configure_once();
    s_enabled = enabled ? 1 : 0;
}

extern "C" void psx_frame_trace_set_clock(uint64_t (*clock_ms)(void)) { s_clock = clock_ms; }

extern "C" void psx_frame_trace_reset(void) {
    // Record n goes to slot (n - 1) % capacity, so only the first `committed` slots were ever
    // written: clearing those leaves the ring as zero as the rest, without touching its every page.
    const uint64_t written = s_committed < PSX_FRAME_TRACE_RING ? s_committed : uint64_t{PSX_FRAME_TRACE_RING};
    std::memset(s_ring, 0, size_t(written) * sizeof s_ring[0]);
    s_opened = s_committed = s_missing = 0;
    s_last_open_ms = 0;
    s_published_seen = false;
    s_published_open_ms = 0;
    s_is_open = false;
    s_runtime[0] = '\0';
    s_target_period_us = 0;
}

extern "C" int psx_frame_trace_open(void) {
    configure_once();
    if (!s_enabled || s_is_open) return 0;
    std::memset(&s_open, 0, sizeof s_open);
    s_open.seq = s_opened + 1;
    s_open.eye_failed = -1;
    const uint64_t now = s_clock ? s_clock() : 0;
    if (now > s_last_open_ms) s_last_open_ms = now;
    s_open.open_ms = s_last_open_ms;
    ++s_opened;
    s_is_open = true;
    return 1;
}

extern "C" void psx_frame_trace_add(int stage, uint32_t microseconds) {
    if (!s_is_open || stage < 0 || stage >= PSX_FRAME_TRACE_STAGES) return;
    s_open.stages_us[stage] = saturating_add(s_open.stages_us[stage], microseconds);
}

extern "C" void psx_frame_trace_ids(uint64_t guest_frame, uint64_t guest_cycle) {
    if (!s_is_open) return;
    s_open.guest_frame = guest_frame;
    s_open.guest_cycle = guest_cycle;
}

extern "C" void psx_frame_trace_eye_cycles(int eye, uint32_t cycles) {
    if (!s_is_open || (eye != 0 && eye != 1)) return;
    (eye == 0 ? s_open.cycles_l : s_open.cycles_r) = cycles;
}

extern "C" void psx_frame_trace_attempt(uint64_t attempt, uint32_t shed, uint32_t shed_ms) {
    if (!s_is_open) return;
    s_open.attempt = attempt;
    s_open.shed = shed;
    s_open.shed_ms = shed_ms;
    if (shed != 0) s_open.flags |= PSX_FRAME_TRACE_SHED;
}

extern "C" void psx_frame_trace_result(int published, uint64_t pair_id, int eye, const char* failure) {
    if (!s_is_open) return;
    s_open.pair_id = pair_id;
    s_open.eye_failed = eye < 0 ? -1 : eye;
    if (published) {
        s_open.flags |= PSX_FRAME_TRACE_PUBLISHED;
        s_open.source = 1;
        return;
    }
    s_open.flags |= PSX_FRAME_TRACE_STALE;
    if (failure != nullptr && failure[0] != '\0') {
        s_open.flags |= PSX_FRAME_TRACE_FAILED;
        copy_text(s_open.failure, failure);
    }
}

extern "C" void psx_frame_trace_source(uint32_t value) {
    if (s_is_open && s_open.source == 0) s_open.source = uint8_t(value);
}

extern "C" void psx_frame_trace_draw(int eye, uint32_t prims, uint32_t tex_prims) {
    if (!s_is_open || (eye != 0 && eye != 1)) return;
    (eye == 0 ? s_open.prims_l : s_open.prims_r) = prims;
    (eye == 0 ? s_open.tex_prims_l : s_open.tex_prims_r) = tex_prims;
    s_open.prims = prims;
    s_open.tex_prims = tex_prims;
}

extern "C" void psx_frame_trace_gpu(uint64_t bytes, uint32_t leaks) {
    if (!s_is_open) return;
    s_open.tex_bytes += bytes;
    s_open.vram_leaks = saturating_add(s_open.vram_leaks, leaks);
}

extern "C" void psx_frame_trace_gpu_sample(uint32_t scene_us, uint32_t present_us, uint32_t age_frames) {
    if (!s_is_open) return;
    s_open.gpu_scene_us = scene_us;
    s_open.gpu_present_us = present_us;
    s_open.gpu_sample_age_frames = age_frames;
}

extern "C" void psx_frame_trace_xr_cadence(uint32_t display_delta_us, int fresh) {
    if (!s_is_open) return;
    s_open.xr_display_delta_us = display_delta_us;
    s_open.xr_submit_fresh = fresh ? 1 : 0;
    if (!fresh) s_open.flags |= PSX_FRAME_TRACE_XR_REPEAT;
}

extern "C" void psx_frame_trace_flag(uint32_t bits) {
    if (s_is_open) s_open.flags |= bits;
}

extern "C" void psx_frame_trace_note(const char* text) {
    if (s_is_open && text != nullptr) copy_text(s_open.note, text);
}

extern "C" void psx_frame_trace_io(const char* text) {
    if (!s_is_open) return;
    s_open.flags |= PSX_FRAME_TRACE_IO;
    if (text != nullptr) copy_text(s_open.note, text);
}

extern "C" void psx_frame_trace_session(const char* runtime, uint32_t target_period_us) {
    if (!psx_frame_trace_enabled()) return;
    s_target_period_us = target_period_us;
    if (runtime != nullptr && std::strcmp(runtime, s_runtime) != 0) {
        std::strncpy(s_runtime, runtime, sizeof s_runtime - 1);
        s_runtime[sizeof s_runtime - 1] = '\0';
    }
}

extern "C" void psx_frame_trace_commit(void) {
    if (!s_is_open) return;
    bool any_stage = false;
    for (uint32_t us : s_open.stages_us) any_stage |= us != 0;
    if (!any_stage && !(s_open.flags & PSX_FRAME_TRACE_SHED)) {
        ++s_missing;
        s_open.flags |= PSX_FRAME_TRACE_NO_TELEMETRY;
    }
    if (s_open.flags & PSX_FRAME_TRACE_PUBLISHED) {
        s_published_seen = true;
        s_published_open_ms = s_open.open_ms;
        s_open.pair_age_ms = 0;
    } else if (s_published_seen) {
        s_open.pair_age_ms = s_open.open_ms - s_published_open_ms;
    }
    s_ring[(s_open.seq - 1) % s_capacity] = s_open;
    ++s_committed;
    s_is_open = false;
}

extern "C" uint32_t psx_frame_trace_capacity(void) {
    configure_once();
    return s_capacity;
}
extern "C" uint64_t psx_frame_trace_committed(void) { return s_committed; }
extern "C" uint64_t psx_frame_trace_dropped(void) {
    configure_once();
    return s_committed > s_capacity ? s_committed - s_capacity : 0;
}
extern "C" uint64_t psx_frame_trace_missing(void) { return s_missing; }

extern "C" const char* psx_frame_trace_stage_name(int index) {
    return index >= 0 && index < PSX_FRAME_TRACE_STAGES ? kStageNames[index] : "?";
}

extern "C" void psx_frame_trace_flag_names(uint32_t flags, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    size_t length = 0;
    for (size_t bit = 0; bit < sizeof kFlagNames / sizeof kFlagNames[0]; ++bit) {
        if (!(flags & (1u << bit))) continue;
        for (const char* p = length > 0 ? "|" : ""; *p && length + 1 < size; ++p) buffer[length++] = *p;
        for (const char* p = kFlagNames[bit]; *p && length + 1 < size; ++p) buffer[length++] = *p;
        buffer[length] = '\0';
        if (length + 1 >= size) return;
    }
}

extern "C" int psx_frame_trace_read(PsxFrameTraceRecord* buffer, int count) {
    configure_once();
    if (buffer == nullptr || count <= 0 || s_committed == 0) return 0;
    int copied = 0;
    for_each_selected(count, [&](const PsxFrameTraceRecord& r) { buffer[copied++] = r; });
    return copied;
}

extern "C" int psx_frame_trace_to_json(char* buffer, int size, int count) {
    configure_once();
    if (!usable(buffer, size)) return 0;
    Out out{buffer, buffer ? size_t(size) : 0, 0};
    out.put("{\"enabled\":%d,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,\"missing\":%llu,\"runtime\":\"",
            s_enabled, s_capacity, (unsigned long long)s_committed, (unsigned long long)psx_frame_trace_dropped(),
            (unsigned long long)s_missing);
    put_escaped(out, s_runtime, 255);
    out.put("\",\"target_period_us\":%u,\"records\":[", s_target_period_us);
    bool first = true;
    for_each_selected(count, [&](const PsxFrameTraceRecord& r) {
        if (!first) out.text(",");
        first = false;
        out.put("{\"seq\":%llu,\"open_ms\":%llu,\"guest_frame\":%llu,\"guest_cycle\":%llu,\"attempt\":%llu,"
                "\"pair_id\":%llu,\"pair_age_ms\":%llu,\"source\":%u,\"eye_failed\":%d,\"shed\":%u,\"shed_ms\":%u,",
                (unsigned long long)r.seq, (unsigned long long)r.open_ms, (unsigned long long)r.guest_frame,
                (unsigned long long)r.guest_cycle, (unsigned long long)r.attempt, (unsigned long long)r.pair_id,
                (unsigned long long)r.pair_age_ms, unsigned(r.source), r.eye_failed, r.shed, r.shed_ms);
        out.put("\"prims\":%u,\"tex_prims\":%u,\"prims_l\":%u,\"prims_r\":%u,\"tex_prims_l\":%u,\"tex_prims_r\":%u,"
                "\"cycles_l\":%u,\"cycles_r\":%u,\"vram_leaks\":%u,\"tex_bytes\":%llu,\"flags\":%u,",
                r.prims, r.tex_prims, r.prims_l, r.prims_r, r.tex_prims_l, r.tex_prims_r, r.cycles_l, r.cycles_r,
                r.vram_leaks, (unsigned long long)r.tex_bytes, r.flags);
        out.put("\"gpu_scene_us\":%u,\"gpu_present_us\":%u,\"gpu_sample_age_frames\":%u,\"xr_display_delta_us\":%u,"
                "\"xr_submit_fresh\":%u,\"failure\":\"",
                r.gpu_scene_us, r.gpu_present_us, r.gpu_sample_age_frames, r.xr_display_delta_us,
                unsigned(r.xr_submit_fresh));
        put_escaped(out, r.failure, 55);
        out.text("\",\"note\":\"");
        put_escaped(out, r.note, 55);
        out.text("\",\"stages_us\":{");
        for (int s = 0; s < PSX_FRAME_TRACE_STAGES; ++s) out.put("%s\"%s\":%u", s ? "," : "", kStageNames[s], r.stages_us[s]);
        out.text("}}");
    });
    out.text("]}");
    return int(out.length);
}

extern "C" int psx_frame_trace_to_csv(char* buffer, int size, int count) {
    configure_once();
    if (!usable(buffer, size)) return 0;
    Out out{buffer, buffer ? size_t(size) : 0, 0};
    out.text("seq,open_ms,guest_frame,guest_cycle,attempt,pair_id,pair_age_ms,source,eye_failed,flags,shed,"
             "streak_ms,prims,tex_prims,prims_l,prims_r,tex_prims_l,tex_prims_r,cycles_l,cycles_r,vram_leaks,"
             "tex_bytes,xr_display_delta_us,xr_submit_fresh,gpu_scene_us,gpu_present_us,gpu_sample_age_frames");
    for (const char* name : kStageNames) out.put(",%s", name);
    out.text(",failure,note\n");
    for_each_selected(count, [&](const PsxFrameTraceRecord& r) {
        char flags[96];
        psx_frame_trace_flag_names(r.flags, flags, sizeof flags);
        out.put("%llu,%llu,%llu,%llu,%llu,%llu,%llu,%u,%d,\"%s\",%u,%u,", (unsigned long long)r.seq,
                (unsigned long long)r.open_ms, (unsigned long long)r.guest_frame, (unsigned long long)r.guest_cycle,
                (unsigned long long)r.attempt, (unsigned long long)r.pair_id, (unsigned long long)r.pair_age_ms,
                unsigned(r.source), r.eye_failed, flags, r.shed, r.shed_ms);
        out.put("%u,%u,%u,%u,%u,%u,%u,%u,%u,%llu,%u,%u,%u,%u,%u", r.prims, r.tex_prims, r.prims_l, r.prims_r,
                r.tex_prims_l, r.tex_prims_r, r.cycles_l, r.cycles_r, r.vram_leaks, (unsigned long long)r.tex_bytes,
                r.xr_display_delta_us, unsigned(r.xr_submit_fresh), r.gpu_scene_us, r.gpu_present_us,
                r.gpu_sample_age_frames);
        for (uint32_t us : r.stages_us) out.put(",%u", us);
        out.text(",");
        put_csv_text(out, r.failure);
        out.text(",");
        put_csv_text(out, r.note);
        out.text("\n");
    });
    return int(out.length);
}

extern "C" int psx_frame_trace_to_chrome_json(char* buffer, int size, int count) {
    configure_once();
    if (!usable(buffer, size)) return 0;
    Out out{buffer, buffer ? size_t(size) : 0, 0};
    out.text("{\"traceEvents\":[");
    bool first = true;
    for_each_selected(count, [&](const PsxFrameTraceRecord& r) {
        char flags[96];
        psx_frame_trace_flag_names(r.flags, flags, sizeof flags);
        unsigned long long ts = (unsigned long long)r.open_ms * 1000;
        for (int s = 0; s < PSX_FRAME_TRACE_STAGES; ++s) {
            const uint32_t dur = r.stages_us[s];
            if (dur == 0) continue;
            if (!first) out.text(",");
            first = false;
            out.put("{\"name\":\"%s\",\"ph\":\"X\",\"ts\":%llu,\"dur\":%llu,\"pid\":1,\"tid\":1,\"args\":{\"seq\":%llu,"
                    "\"attempt\":%llu,\"pair_id\":%llu,\"flags\":\"%s\"}}",
                    kStageNames[s], ts, (unsigned long long)dur, (unsigned long long)r.seq,
                    (unsigned long long)r.attempt, (unsigned long long)r.pair_id, flags);
            ts += dur;
        }
    });
    out.text("]}");
    return int(out.length);
}

extern "C" void psx_frame_trace_unconfigure_for_test(void) {
    s_configured = false;
    s_enabled = 0;
    s_capacity = kDefaultCapacity;
}
