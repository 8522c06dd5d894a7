// Render-pass planning: phases, budget, cost model, picture selection and the slot to write.
#include "gpu/widescreen/views/ws_render_pass_plan.h"

#include <algorithm>
#include <cmath>

enum : uint32_t { kMostCandidates = 64, kMostPlanned = 16, kDefaultReprobe = 30, kMostReprobe = 960 };

extern "C" uint32_t render_pass_plan_phases(const RenderPassPlanInput* in, uint32_t* phases, uint32_t* wanted) {
    if (wanted != nullptr) *wanted = 0;
    if (in == nullptr || phases == nullptr || in->max_phases == 0) return 0;
    const double T = in->guest_period, b = in->present_interval, e = in->window_start;
    double s = in->source_time;
    if (!(std::isfinite(T) && T > 0) || !(std::isfinite(b) && b > 0) || !std::isfinite(s) || !std::isfinite(e))
        return 0;
    // The first source time after the window start.
    if (s <= e) s += T * (std::floor((e - s) / T) + 1.0);
    double collected[kMostCandidates];
    uint32_t n = 0;
    for (; s < e + b && n < kMostCandidates; s += T) {
        const double f = (s - e) / b;
        if (f < 1.0 / 64.0) continue;
        if (f >= 1.0) break;
        collected[n++] = f;
    }
    if (n == 0) return 0;
    if (wanted != nullptr) *wanted = n;
    uint32_t g = std::min({n, in->max_phases, uint32_t(kMostPlanned)});
    const double B = in->budget, k = in->cost_estimate;
    if (B >= 0) {
        if (k > 0)
            g = uint32_t(std::min<double>(g, std::max(0.0, std::floor(B / k))));
        else
            g = std::min<uint32_t>(g, B > 0 ? 1 : 0);
    }
    if (g == 0) return 0;
    const auto q16 = [](double f) {
        return uint32_t(std::max(1.0, std::min(65535.0, std::floor(f * 65536.0 + 0.5))));
    };
    if (g == n) {
        for (uint32_t i = 0; i < n; ++i) phases[i] = q16(collected[i]);
        return n;
    }
    uint32_t written = 0;
    int64_t previous = -1;
    for (uint32_t j = 0; j < g; ++j) {
        const uint32_t index = std::min(uint32_t(std::floor((j + 0.5) * n / g)), n - 1);
        if (int64_t(index) == previous) continue;
        previous = index;
        phases[written++] = q16(collected[index]);
    }
    return written;
}

extern "C" double render_pass_budget(double load1, double load2, double cap, double share) {
    if (!(cap > 0) || !(share > 0)) return 0;
    return std::min(cap, (std::max(load1, 0.0) + std::max(load2, 0.0)) * std::min(share, 1.0));
}

extern "C" void render_pass_cost_add(RenderPassCostModel* m, int cold, double sample) {
    if (m == nullptr || !std::isfinite(sample) || sample < 0) return;
    // The first passes after a surface was made are slow: skipped, unless every sample is.
    if (cold && m->cold_skipped < 8) {
        ++m->cold_skipped;
        return;
    }
    m->cold_skipped = 0;
    m->plans = 0;
    if (m->samples < 3) {
        m->warm[m->samples++] = sample;
        if (m->samples < 3) return;
        double sorted[3] = {m->warm[0], m->warm[1], m->warm[2]};
        std::sort(sorted, sorted + 3);
        m->estimate = sorted[1];
        if (m->remembered > 0) {
            // A re-probe that found the cost no lower than three quarters of before probes less often.
            if (m->estimate <= 0.75 * m->remembered)
                m->reprobe_every = kDefaultReprobe;
            else
                m->reprobe_every =
                    std::min<uint32_t>(kMostReprobe, 2 * (m->reprobe_every == 0 ? kDefaultReprobe : m->reprobe_every));
            m->remembered = 0;
        }
        return;
    }
    if (sample > 0) m->estimate = m->estimate > 0 ? 0.75 * m->estimate + 0.25 * sample : sample;
}

extern "C" double render_pass_cost_estimate(const RenderPassCostModel* m) {
    return m != nullptr && m->samples > 2 ? m->estimate : 0;
}

extern "C" int render_pass_cost_note_plan(RenderPassCostModel* m) {
    if (m == nullptr || m->samples < 3) return 0;
    const uint32_t every = m->reprobe_every == 0 ? kDefaultReprobe : m->reprobe_every;
    if (++m->plans < every) return 0;
    m->remembered = m->estimate;
    m->samples = 0;
    m->cold_skipped = 0;
    m->plans = 0;
    return 1;
}

extern "C" double render_pass_ema(double old_value, double sample) {
    if (!std::isfinite(sample)) return old_value;
    return old_value > 0 ? 0.75 * old_value + 0.25 * sample : sample;
}

static int select_in(const uint32_t* p, uint32_t n, double x, int hold, uint32_t* lower, uint32_t* upper,
                     float* weight) {
    if (p == nullptr || n == 0 || lower == nullptr || upper == nullptr || weight == nullptr) return 0;
    const double X = x * 65536.0;
    *weight = 0;
    if (X <= p[0]) {
        *lower = *upper = 0;
        return 1;
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (!(X < p[i + 1])) continue;
        const double t = (X - p[i]) / (double(p[i + 1]) - double(p[i]));
        if (p[i + 1] <= p[i] || t <= 1.0 / 256.0) {
            *lower = *upper = i;
        } else if (t >= 255.0 / 256.0) {
            *lower = *upper = i + 1;
        } else {
            *lower = i;
            *upper = hold ? i : i + 1;
            *weight = hold ? 0.0f : float(t);
        }
        return 1;
    }
    *lower = *upper = n - 1;
    return 1;
}

extern "C" int render_pass_select(const uint32_t* phases, uint32_t count, double x, uint32_t* lower,
                                  uint32_t* upper, float* weight) {
    return select_in(phases, count, x, 0, lower, upper, weight);
}

extern "C" int render_pass_gen_select(const uint32_t* phases, uint32_t count, double x, uint32_t* lower,
                                      uint32_t* upper, float* weight) {
    return render_pass_gen_select_mode(phases, count, x, 0, lower, upper, weight);
}

extern "C" int render_pass_gen_select_mode(const uint32_t* phases, uint32_t count, double x, int hold,
                                           uint32_t* lower, uint32_t* upper, float* weight) {
    if (x > 4) return 0;
    return select_in(phases, count, x, hold, lower, upper, weight);
}

extern "C" int render_pass_generation_write(int in_use, uint32_t valid_mask, const uint64_t* stamps, int count) {
    if (count <= 0 || stamps == nullptr) return -1;
    const int n = std::min(count, 32);
    for (int i = 0; i < n; ++i)
        if (i != in_use && !(valid_mask & (1u << i))) return i;
    int oldest = -1;
    for (int i = 0; i < n; ++i)
        if (i != in_use && (oldest < 0 || stamps[i] < stamps[oldest])) oldest = i;
    return oldest;
}
