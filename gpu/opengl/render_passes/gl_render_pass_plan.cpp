// Render-pass planning and pass-generated presents: the phases the passes of a guest frame may
// take within the spare time, the pass cost model, and the generated frames shown between real ones.
#include <algorithm>
#include <cstdlib>

#include "gpu/gpu_host_hooks.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/widescreen/views/ws_render_pass_plan.h"
#include "runtime/clock/host_clock.h"

namespace {

constexpr double kFrequency = 1e9;  // performance-counter ticks per second
constexpr uint64_t kImageBytesCap = 268435456ull;

struct Planning {
    int share_percent = 0;  // 0 unread
    RenderPassCostModel cost{};
    int cost_w = 0, cost_h = 0;
    uint64_t pass_ticks = 0;  // measured pass cost since the last plan
    InterpTotals last{};      // interpolation totals at the last plan
    GlPassPlanDiag plan_diag{};
    GlPassDiag diag{};
};
Planning s_p;

int share_percent() {
    if (s_p.share_percent == 0) {
        const char* v = std::getenv("PSX_RENDER_PASS_BUDGET");
        char* end = nullptr;
        const long n = v != nullptr && v[0] != '\0' ? std::strtol(v, &end, 10) : 0;
        s_p.share_percent = end != nullptr && *end == '\0' && n >= 5 && n <= 100 ? int(n) : 80;
    }
    return s_p.share_percent;
}

double ms(double ticks) { return ticks * 1000.0 / kFrequency; }

// How many pictures a generation of captures of w x h may hold (0 when too large for two).
uint32_t image_cap(int w, int h) {
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 12;
    if (bytes == 0) return kPassGenerationPictures;
    const uint64_t n = kImageBytesCap / bytes;
    if (n < 2) return 0;
    return n <= 16 ? uint32_t(n) : uint32_t(kPassGenerationPictures);
}

}  // namespace

void gl_render_pass_plan_reset(void) {
    const int share = s_p.share_percent;
    const GlPassPlanDiag plan_diag = s_p.plan_diag;
    const GlPassDiag diag = s_p.diag;
    s_p = Planning{};
    s_p.share_percent = share;
    s_p.plan_diag = plan_diag;
    s_p.diag = diag;
}

extern "C" int gl_renderer_pass_plan(uint32_t period_vblanks, uint32_t offset_vblanks, int32_t* phases,
                                     uint32_t capacity, uint32_t* wanted) {
    gl_acquire("pass_plan");
    if (wanted != nullptr) *wanted = 0;
    const InterpTotals now = interp_totals();
    const auto delta = [](uint64_t a, uint64_t b) { return a >= b ? a - b : a; };
    const double idle = double(delta(now.waited, s_p.last.waited));
    const double present =
        (now.present_ms_total >= s_p.last.present_ms_total ? now.present_ms_total - s_p.last.present_ms_total
                                                            : now.present_ms_total) *
        kFrequency / 1000.0;
    const uint64_t phases_begun = delta(now.phases, s_p.last.phases);
    const double pass = double(s_p.pass_ticks);
    s_p.last = now;
    s_p.pass_ticks = 0;
    const GlPresentHooks& hooks = gl_present_hooks();
    double next_output = 0, output_period = 0, phase_end = 0;
    const GlInterpolationSettings& in = gl_interpolation_settings();
    if (capacity == 0 || phases == nullptr || gl_renderer_pass_unavailable() != 0 || phases_begun == 0 ||
        hooks.interp_schedule_times == nullptr ||
        !hooks.interp_schedule_times(&next_output, &output_period, &phase_end) || !(output_period > 0) ||
        !(phase_end > 0) || !(in.guest_hz > 0))
        return 0;
    const InterpCaptureInfo capture = interp_capture_info();
    const uint32_t cap = image_cap(capture.cap_w, capture.cap_h);
    if (cap == 0) return 0;
    const double F = kFrequency / in.guest_hz;
    const bool cost_holds = s_p.cost_w == capture.cap_w && s_p.cost_h == capture.cap_h;
    const double reserve = now.present_ms_avg * kFrequency / 1000.0;
    const double spare = std::max(0.0, idle + present - 2.0 * reserve);
    RenderPassPlanInput input{};
    input.source_time = phase_end + double(offset_vblanks) * F;
    input.guest_period = double(period_vblanks) * F;
    input.window_start = next_output;
    input.present_interval = output_period;
    input.cost_estimate = cost_holds ? render_pass_cost_estimate(&s_p.cost) : 0.0;
    input.budget = render_pass_budget(spare, pass, input.guest_period, share_percent() / 100.0);
    input.max_phases = std::min(cap - 1, capacity);
    uint32_t out[16];
    uint32_t wanted_count = 0;
    uint32_t planned = render_pass_plan_phases(&input, out, &wanted_count);
    if (wanted != nullptr) *wanted = wanted_count;
    if (wanted_count > 0 && cost_holds && render_pass_cost_note_plan(&s_p.cost)) {
        ++s_p.diag.cost_rewarms;
        input.cost_estimate = 0;
        planned = render_pass_plan_phases(&input, out, nullptr);
    }
    for (uint32_t i = 0; i < planned; ++i) phases[i] = int32_t(out[i]);
    GlPassPlanDiag& d = s_p.plan_diag;
    ++d.plans;
    d.frame = gpu_frame_count();
    d.idle_ms = ms(idle);
    d.present_ms = ms(present);
    d.prior_pass_ms = ms(pass);
    d.present_reserve_ms = ms(2.0 * reserve);
    d.spare_ms = ms(spare);
    d.frame_ms = ms(input.guest_period);
    d.cost_ms = ms(input.cost_estimate);
    d.budget_ms = ms(input.budget);
    d.wanted = wanted_count;
    d.planned = planned;
    if (wanted_count > 0 && planned == 0 && !(input.budget > 0)) ++d.zero_credit_refusals;
    return int(planned);
}

extern "C" void gl_renderer_pass_note_cost(uint64_t ticks) {
    gl_acquire("pass_note_cost");
    const InterpCaptureInfo capture = interp_capture_info();
    if (capture.cap_w != s_p.cost_w || capture.cap_h != s_p.cost_h) {
        s_p.cost = RenderPassCostModel{};
        s_p.cost_w = capture.cap_w;
        s_p.cost_h = capture.cap_h;
    }
    render_pass_cost_add(&s_p.cost, gl_render_pass_allocated_since_begin(), double(ticks));
    s_p.pass_ticks += ticks;
}

int pass_gen_present(uint64_t time) {
    const int slot = pass_generation_active();
    const PassGeneration* g = pass_generation_record(slot);
    const InterpCaptureInfo capture = interp_capture_info();
    if (g == nullptr || !g->valid || !g->consumed || g->duration == 0 || g->wide != capture.wide ||
        g->picture_w != capture.cap_w || g->picture_h != capture.cap_h || g->picture_count < 1)
        return 0;
    const double position = (double(time) - double(g->start)) / double(g->duration);
    const GlInterpolationSettings& in = gl_interpolation_settings();
    uint32_t lower = 0, upper = 0;
    float weight = 0;
    if (!render_pass_gen_select_mode(g->phases, uint32_t(g->picture_count), position, in.hold_mode, &lower, &upper,
                                     &weight)) {
        pass_generation_record(slot)->valid = 0;
        ++s_p.diag.expired;
        return 0;
    }
    if (!interp_present_pair(weight, g->pictures[lower], g->pictures[upper], in.change_adaptive ? 1 : 0)) return 0;
    ++s_p.diag.pass_presents;
    if (lower != upper) ++s_p.diag.blended_presents;
    if (position > 1.015625) ++s_p.diag.late_presents;
    return 1;
}

extern "C" void gl_renderer_pass_service_presents(void) {
    gl_acquire("pass_service_presents");
    const GlPresentHooks& hooks = gl_present_hooks();
    const GlInterpolationSettings& in = gl_interpolation_settings();
    if (gl_renderer_pass_unavailable() != 0 || render_pass_open() || hooks.interp_schedule_due == nullptr ||
        hooks.interp_schedule_consume == nullptr || hooks.interp_schedule_end == nullptr || !(in.guest_hz > 0))
        return;
    const double F = kFrequency / in.guest_hz;
    for (;;) {
        uint64_t due = 0;
        if (!hooks.interp_schedule_due(psx_host_performance_counter(), &due, double(hooks.interp_schedule_end()) + F))
            return;
        if (hooks.latency_mark) hooks.latency_mark(2);
        const int shown = pass_gen_present(due);
        if (hooks.latency_mark) hooks.latency_mark(3);
        if (!shown) return;
        hooks.interp_schedule_consume();
        ++s_p.diag.early_presents;
    }
}

extern "C" GlPassPlanDiag* gl_renderer_pass_plan_diag(GlPassPlanDiag* out) {
    if (out != nullptr) *out = s_p.plan_diag;
    return out;
}

extern "C" void gl_renderer_pass_diag(GlPassDiag* out) {
    gl_acquire("pass_diag");
    if (out == nullptr) return;
    *out = s_p.diag;
    const PassGenerationCounts counts = pass_generation_counts();
    out->promotions = counts.activated;
    out->unmatched_flips = counts.expired;
    out->cost_us = uint64_t(render_pass_cost_estimate(&s_p.cost) * 1e6 / kFrequency);
    const PassGeneration* presented = pass_generation_record(pass_generation_active());
    out->frame_images = presented != nullptr ? uint64_t(presented->picture_count) : 0;
}

extern "C" int gl_renderer_pass_image_textures(uint64_t* bytes) {
    gl_acquire("pass_image_textures");
    int count = 0;
    uint64_t total = 0;
    for (int i = 0; i < kPassGenerations; ++i) {
        const PassGeneration* g = pass_generation_record(i);
        count += g->picture_count;
        total += uint64_t(g->picture_count) * uint64_t(g->picture_w) * uint64_t(g->picture_h) * 4;
    }
    if (bytes != nullptr) *bytes = total;
    return count;
}
