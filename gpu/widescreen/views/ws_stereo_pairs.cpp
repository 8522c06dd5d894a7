// Stereo pairs and local layouts: validation, the shed budget and policy, one eye transaction per
// view from the same starting state, the publish of the complete set and the pair statistics.
#include "gpu/widescreen/views/ws_stereo_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gpu/gte/gte_render_pose.h"
#include "gpu/opengl/presenting/gl_view_records.h"
#include "gpu/opengl/render_passes/gl_stereo_views.h"
#include "gpu/widescreen/views/stereo_shed_policy.h"
#include "gpu/widescreen/views/ws_pair_trace.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/memory/memory.h"

namespace {

struct Pairs {
    RenderStereoStats stats{};
    StereoShedPolicy policy{};
    int busy = 0;
    double mod_budget_ms = 0;
    int env_read = 0;
    double env_budget_ms = 0;
    uint32_t last_frames = 0, last_w = 0, last_h = 0;
    int was_shedding = 0;
};
Pairs s_p;

// The budget for a pair of f guest frames: the environment, else a mod's, else 80% of f frames.
double shed_budget_ms(uint32_t frames) {
    if (!s_p.env_read) {
        s_p.env_read = 1;
        const char* v = std::getenv("PSX_STEREO_SHED_BUDGET_MS");
        char* end = nullptr;
        const double ms = v != nullptr ? std::strtod(v, &end) : 0;
        s_p.env_budget_ms = end != nullptr && end != v && *end == '\0' && ms > 0 && ms < 1000 ? ms : 0;
    }
    if (s_p.env_budget_ms > 0) {
        s_p.stats.budget_source = 2;
        return s_p.env_budget_ms;
    }
    if (s_p.mod_budget_ms > 0) {
        s_p.stats.budget_source = 1;
        return s_p.mod_budget_ms;
    }
    s_p.stats.budget_source = 0;
    return double(frames) * double(g_psx_vblank_cycles) / 33868.8 * 0.8;
}

int refuse(const char* reason) {
    s_p.stats.reason = reason;
    ++s_p.stats.refused;
    return 0;
}

uint64_t us_between(uint64_t a, uint64_t b) { return b > a ? (b - a) / 1000 : 0; }

void note_checkpoints(RenderStereoStats& st, const RenderPassPairCounts& counts) {
    st.checkpoints = counts.checkpoints;
    st.checkpoints_reused = counts.checkpoints_reused;
    st.checkpoint_ram_bytes = counts.checkpoint_bytes;
}

int render_pair(CPUState* cpu, const RenderPassRequest* req, RenderPassCallback callback, void* user, int eyes,
                bool local) {
    if (s_p.busy) return 0;
    RenderStereoStats& st = s_p.stats;
    const uint64_t attempt = ++st.attempts;
    st.failing_eye = -1;
    st.reason = nullptr;
    if (cpu == nullptr || req == nullptr || callback == nullptr || req->size < 16 || req->width == 0 ||
        req->height == 0 || req->phase < 1 || req->phase > 8 || req->x + req->width > 1024 ||
        req->y + req->height > 512)
        return refuse("arguments");
    if (render_pass_status(local ? 3 : 1) != 0) return refuse("status");
    if (!local && pair_trace_open()) {
        pair_trace_add(kTraceGuestSim, pair_trace_since_last_attempt_us());
        pair_trace_attempt(attempt, 0, 0);  // a shed below fills in its streak
    }
    const double budget = shed_budget_ms(req->phase);
    if (req->phase != s_p.last_frames || req->width != s_p.last_w || req->height != s_p.last_h) {
        ++st.budget_changes;
        stereo_shed_policy_reset(&s_p.policy);
        s_p.last_frames = req->phase;
        s_p.last_w = req->width;
        s_p.last_h = req->height;
    }
    stereo_shed_policy_set_budget(&s_p.policy, budget);
    st.budget_ms = budget;
    if (!local) {
        const uint64_t now = psx_host_mono_ms();
        if (stereo_shed_policy_should_shed(&s_p.policy, now)) {
            ++st.shed;
            ++st.frames_skipped;
            st.shed_streak = stereo_shed_policy_streak_sheds(&s_p.policy);
            if (st.shed_streak > st.longest_shed_streak) st.longest_shed_streak = st.shed_streak;
            st.shed_streak_ms = stereo_shed_policy_streak_ms(&s_p.policy, now);
            st.shedding = 1;
            s_p.was_shedding = 1;
            // The record of a shed pair is complete here: the previous pair stays shown.
            pair_trace_attempt(attempt, uint32_t(st.shed_streak), st.shed_streak_ms);
            pair_trace_flag(6);  // "stale" and "shed"
            pair_trace_commit();
            return 0;
        }
        if (s_p.was_shedding)
            std::fprintf(stderr, "psxzorv: stereo shed streak ended after %llu skipped, %u ms\n",
                         static_cast<unsigned long long>(st.shed_streak), st.shed_streak_ms);
        s_p.was_shedding = 0;
        st.shed_streak = 0;
        st.shedding = 0;
    }
    if (g_overlay_flush_pending_cycles != nullptr) g_overlay_flush_pending_cycles(0);
    const uint64_t cycle = psx_get_cycle_count(), stores = g_guest_store_count;
    const RenderPassPairCounts before = render_pass_pair_counts();
    render_pass_begin_pair();
    gl_renderer_stereo_stage_reset();
    s_p.busy = 1;
    const uint64_t t0 = psx_host_performance_counter();
    bool ok = true;
    for (int eye = 0; eye < eyes && ok; ++eye) {
        st.failing_eye = eye;
        if (psx_get_cycle_count() != cycle || g_guest_store_count != stores) {
            st.reason = "checkpoint_changed";
            ok = false;
            break;
        }
        const RenderPassRequest view{16, 0, req->x, req->y, req->width, req->height};
        const uint64_t faults = render_pass_pair_counts().faults;
        if (!render_pass_eye(cpu, &view, callback, user, local ? 2 + eye : eye)) {
            st.reason = render_pass_pair_counts().faults != faults ? "eye_abort" : "eye_refused_or_discarded";
            ok = false;
        }
    }
    int32_t offsets[4][3] = {};
    for (int eye = 0; eye < 4; ++eye)
        render_pass_eye_record(eye, &st.eye_start_cycle[eye], &st.eye_state_hash[eye], st.eye_view[eye]);
    for (int eye = 0; eye < eyes; ++eye)
        for (int k = 0; k < 3; ++k) offsets[eye][k] = st.eye_view[eye][k];
    if (ok) {
        for (int eye = 1; eye < eyes && ok; ++eye)
            if (st.eye_start_cycle[eye] != st.eye_start_cycle[0] ||
                (render_pass_verification_enabled() && st.eye_state_hash[eye] != st.eye_state_hash[0])) {
                st.failing_eye = eye;
                st.reason = "eye_checkpoint_mismatch";
                ok = false;
            }
    }
    const double ms = double(psx_host_performance_counter() - t0) / 1e6;
    const RenderPassPairCounts after = render_pass_pair_counts();
    int published = 0;
    if (ok && after.verify_mismatches == before.verify_mismatches) {
        const uint64_t t_publish = psx_host_performance_counter();
        published = eyes <= 2 ? gl_renderer_stereo_publish(attempt, cycle, &offsets[0][0])
                              : gl_renderer_local_grid_publish(attempt, cycle, &offsets[0][0], eyes);
        if (!published) st.reason = "pair_publish";
        const uint64_t now = psx_host_performance_counter();
        pair_trace_add(kTraceSnapshotPublish, now > t_publish ? std::max<uint64_t>(1, us_between(t_publish, now)) : 0);
        pair_trace_gpu_sample();
    }
    if (published) {
        ++st.published;
        st.last_published_id = attempt;
        st.last_published_cycle = cycle;
        st.failing_eye = -1;
    } else {
        ++st.failed;
        if (st.reason == nullptr) st.reason = "restore_verify";
        st.last_failed_attempt = attempt;
        st.published_at_failure = st.last_published_id;
        st.last_failed_eye = st.failing_eye;
        st.last_failed_reason = st.reason;
        gl_renderer_stereo_stage_reset();
        ++st.frames_skipped;
    }
    st.last_pair_ms = ms;
    if (!local) {
        const uint64_t now = psx_host_mono_ms();
        stereo_shed_policy_note_pair(&s_p.policy, now, published, ms);
        st.avg_pair_ms = stereo_shed_policy_avg_ms(&s_p.policy);
        st.published_age_ms = double(stereo_shed_policy_pair_age_ms(&s_p.policy, now));
    } else {
        st.published_age_ms = 0;
        st.shedding = 0;
        st.avg_pair_ms = st.attempts <= 1 || st.avg_pair_ms == 0 ? ms : 0.1 * ms + 0.9 * st.avg_pair_ms;
    }
    note_checkpoints(st, render_pass_pair_counts());
    pair_trace_add(kTracePairTotal, uint64_t(ms * 1000.0));
    pair_trace_result(published, st.last_published_id, published ? -1 : st.failing_eye,
                      published ? nullptr : st.reason);
    pair_trace_commit();
    s_p.busy = 0;
    return published;
}

}  // namespace

extern "C" int psx_mod_render_stereo(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback,
                                     void* user) {
    return render_pair(cpu, request, callback, user, 2, false);
}

extern "C" int psx_mod_render_local_pair(CPUState* cpu, const RenderPassRequest* request,
                                         RenderPassCallback callback, void* user) {
    return render_pair(cpu, request, callback, user, 2, true);
}

extern "C" int psx_mod_render_local_triple(CPUState* cpu, const RenderPassRequest* request,
                                           RenderPassCallback callback, void* user) {
    return render_pair(cpu, request, callback, user, 3, true);
}

extern "C" int psx_mod_render_local_grid(CPUState* cpu, const RenderPassRequest* request,
                                         RenderPassCallback callback, void* user) {
    return render_pair(cpu, request, callback, user, 4, true);
}

extern "C" int psx_mod_render_capture_rgba_pair(CPUState* cpu, const RenderPassRequest* request,
                                                RenderPassCallback callback, void* user0, void* user1, uint8_t* out,
                                                size_t out_size) {
    if (cpu == nullptr || request == nullptr || callback == nullptr || out == nullptr || s_p.busy ||
        request->size < 16 || request->width == 0 || request->height == 0 || request->x + request->width > 1024 ||
        request->y + request->height > 512 || out_size < size_t(request->width) * request->height * 8 ||
        render_pass_status(1) != 0)
        return 0;
    if (g_overlay_flush_pending_cycles != nullptr) g_overlay_flush_pending_cycles(0);
    const uint64_t t0 = psx_host_performance_counter();
    s_p.busy = 1;
    render_pass_begin_pair();
    gl_renderer_stereo_stage_reset();
    render_pass_set_capture_mode(1);
    const RenderPassRequest view{16, 0, request->x, request->y, request->width, request->height};
    const uint64_t cycle = psx_get_cycle_count(), stores = g_guest_store_count;
    const int left = render_pass_eye(cpu, &view, callback, user0, 0);
    if (psx_get_cycle_count() != cycle || g_guest_store_count != stores) render_pass_invalidate_eye_checkpoint();
    const int right = left && render_pass_eye(cpu, &view, callback, user1, 1);
    render_pass_set_capture_mode(0);
    const uint64_t t_eyes = psx_host_performance_counter();
    pair_trace_add(kTraceHudDraw, us_between(t0, t_eyes));
    const int read = left && right && gl_renderer_stereo_stage_readback_pair(request->width, request->height, out);
    if (left && right) pair_trace_add(kTraceHudReadback, us_between(t_eyes, psx_host_performance_counter()));
    gl_renderer_stereo_stage_reset();
    note_checkpoints(s_p.stats, render_pass_pair_counts());
    s_p.busy = 0;
    pair_trace_add(kTraceHudCapture, us_between(t0, psx_host_performance_counter()));
    return read;
}

extern "C" int psx_mod_render_stereo_status(void) { return s_p.busy ? 6 : render_pass_status(1); }

extern "C" int psx_mod_set_stereo_presentation(uint32_t value) {
    return value <= 1 ? gl_renderer_stereo_set_presentation(int(value)) : 0;
}

extern "C" int psx_mod_set_local_pair_presentation(uint32_t value) {
    return gl_renderer_local_pair_set_presentation(int(value));
}

extern "C" int psx_mod_set_local_grid_presentation(uint32_t value) {
    return gl_renderer_local_grid_set_presentation(int(value));
}

extern "C" int psx_mod_set_local_triple_presentation(uint32_t value) {
    return gl_renderer_local_triple_set_presentation(int(value));
}

extern "C" void psx_mod_stereo_set_budget_ms(double ms) { s_p.mod_budget_ms = ms > 0 && ms < 1000 ? ms : 0; }

extern "C" void psx_mod_stereo_reset_budget(void) {
    stereo_shed_policy_reset(&s_p.policy);
    s_p.stats.shedding = 0;
    s_p.was_shedding = 0;
    s_p.mod_budget_ms = 0;
    ++s_p.stats.budget_changes;
}

extern "C" RenderStereoStats* render_stereo_get_stats(RenderStereoStats* out) {
    if (out != nullptr) *out = s_p.stats;
    return out;
}

extern "C" int render_pass_stereo_pair_fresh(uint64_t a, uint64_t b, uint64_t c) { return b >= a && b - a <= 24 * c; }

namespace {

bool finite_within(const double* v, int n, double limit) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]) || std::fabs(v[i]) > limit) return false;
    return true;
}

bool pose_valid(const RenderPose& p) {
    if (p.size < sizeof(RenderPose) || p.projection > 1 || p.precise > 1) return false;
    for (int32_t r : p.rotation)
        if (r < -4096 || r > 4096) return false;
    for (int32_t t : p.translation)
        if (t < -65536 || t > 65536) return false;
    if (p.projection == 1 && (p.reserved != 0 || p.focal[0] <= 0 || p.focal[1] <= 0)) return false;
    return p.precise == 0 ||
           (finite_within(p.precise_rotation, 9, 1.001) && finite_within(p.precise_translation, 3, 65536.0));
}

}  // namespace

extern "C" int psx_mod_render_view(const RenderPose* pose) {
    if (!g_psx_render_pass_active || pose == nullptr || !pose_valid(*pose)) return 0;
    GteRenderPose g{};
    g.enable = 1;
    std::copy(pose->rotation, pose->rotation + 9, g.rotation);
    std::copy(pose->translation, pose->translation + 3, g.view);
    if (pose->projection == 1) {
        g.projection = 1;
        g.reference_h = pose->reference_h;
        std::copy(pose->focal, pose->focal + 2, g.focal);
        std::copy(pose->offset, pose->offset + 2, g.offset);
    }
    if (pose->precise == 1) {
        g.transform_enable = 1;
        std::copy(pose->precise_rotation, pose->precise_rotation + 9, g.transform);
        std::copy(pose->precise_translation, pose->precise_translation + 3, g.transform + 9);
    }
    gte_render_pose_set(&g);
    return 1;
}

extern "C" int psx_mod_render_view_offset(int32_t x, int32_t y, int32_t z) {
    if (!g_psx_render_pass_active) return 0;
    const int32_t xyz[3] = {x, y, z};
    gte_render_view_set(xyz);
    return 1;
}

extern "C" void render_stereo_reset_session(void) {
    s_p.stats = RenderStereoStats{};
    s_p.stats.failing_eye = -1;
    s_p.busy = 0;
    s_p.mod_budget_ms = 0;
    s_p.last_frames = s_p.last_w = s_p.last_h = 0;
    s_p.was_shedding = 0;
    stereo_shed_policy_init(&s_p.policy);
    stereo_shed_policy_configure_from_env(&s_p.policy);
    stereo_shed_policy_reset(&s_p.policy);
}
