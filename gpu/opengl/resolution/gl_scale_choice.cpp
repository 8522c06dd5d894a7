// The internal-scale decision and the surface allocation loop.
#include "gpu/opengl/resolution/gl_scale_choice.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kWindowCharge = 1310720;  // 1.25 MiB per level squared
constexpr uint64_t kBudgetCap = 16777216;

bool fits_limit(int k, int unit, int limit) { return static_cast<int64_t>(k) * unit <= limit; }
bool fits_budget(int k, uint64_t charge, uint64_t budget) {
    return static_cast<uint64_t>(k) * static_cast<uint64_t>(k) * charge <= budget;
}

std::string format(const char* fmt, auto... args) {
    char line[512];
    std::snprintf(line, sizeof line, fmt, args...);
    return line;
}

}  // namespace

int gl_scale_apply_max_dim(const char* text, int limit) {
    if (text == nullptr || *text == '\0') return limit;
    int64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return limit;
        v = v * 10 + (*p - '0');
        if (v > 0x7FFFFFFF) return limit;
    }
    if (v >= 1 && (limit == 0 || v < limit)) return static_cast<int>(v);
    return limit;
}

uint64_t gl_scale_budget_mib(const char* text) {
    if (text == nullptr || *text == '\0') return 2048;
    uint64_t v = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
        if (v > kBudgetCap) break;
    }
    return *p == '\0' ? v : 2048;
}

GlScaleOutcome gl_choose_scale(const GlScaleInput& in) {
    GlScaleOutcome out;
    int limit = 0;
    for (const int v : {in.max_texture, in.max_renderbuffer, in.max_viewport_w, in.max_viewport_h})
        if (v > 0) limit = limit == 0 ? v : std::min(limit, v);
    limit = gl_scale_apply_max_dim(in.max_dim_env, limit);
    const uint64_t budget_mib = gl_scale_budget_mib(in.budget_env);
    const uint64_t budget = budget_mib * kMiB;
    out.limit = limit;
    out.budget_bytes = budget;

    const int q = in.requested;
    const int l_cap = std::clamp(q, 1, 32);
    int reasons = q > 32 ? 4 : 0;
    int n = 1;
    if (q > 1) {
        if (limit == 0 && budget == 0) {
            n = l_cap;
        } else {
            for (int k = l_cap; k >= 2; --k) {
                const bool lim_ok = limit == 0 || fits_limit(k, 1024, limit);
                const bool bud_ok = budget == 0 || fits_budget(k, 4 * kMiB, budget);
                if (lim_ok && bud_ok) {
                    n = k;
                    break;
                }
                if (!lim_ok) reasons |= 1;
                if (!bud_ok) reasons |= 2;
            }
        }
    }
    out.full_scale = n;

    int level = 0;
    if (limit == 0 && budget == 0) {
        level = l_cap;
    } else {
        for (int k = l_cap; k >= 2; --k) {
            const bool lim_ok = limit == 0 || fits_limit(k, 512, limit);
            const bool bud_ok = budget == 0 || fits_budget(k, kWindowCharge, budget);
            if (lim_ok && bud_ok) {
                level = k;
                break;
            }
        }
    }
    out.window_level = level;

    const char first = in.hires_env ? in.hires_env[0] : '\0';
    const bool forced = first == '1', forbidden = first == '0';
    if (level >= 2 && !forbidden && (forced || level > n)) {
        out.hires_window = 1;
        out.internal_scale = level;
        out.surface_scale = 1;
        out.clamp_reasons = level < q ? 1 : 0;
        out.message = format(
            "psxzorv: GL internal scale %dx: the full-VRAM surface stops at %dx here (GPU max texture %d, budget "
            "%llu MiB); keeping VRAM at 1x and the displayed area at %dx (high-resolution window)\n",
            q, n, limit, static_cast<unsigned long long>(budget_mib), level);
        return out;
    }
    out.internal_scale = out.surface_scale = n;
    out.clamp_reasons = reasons;
    if (n != q)
        out.message = format("psxzorv: GL internal scale %dx clamped to %dx (%s%s%s; GPU max texture %d, budget %llu MiB)\n",
                             q, n, (reasons & 1) ? "texture limit " : "", (reasons & 2) ? "memory budget " : "",
                             (reasons & 4) ? "ceiling " : "", limit, static_cast<unsigned long long>(budget_mib));
    return out;
}

int gl_scale_allocate(int scale, int (*allocate)(int scale, void* user), void* user, int* retries,
                      std::string* log) {
    for (int s = std::max(scale, 1);; --s) {
        if (allocate(s, user)) return s;
        if (s < 2) return 0;
        if (log) *log += format("psxzorv: GL hr surface %dx%d (%dx) failed to allocate; retrying at %dx\n", 1024 * s,
                                512 * s, s, s - 1);
        if (retries) ++*retries;
    }
}
