// SPU float shadow verifier: compares loudness envelopes of the canonical and the shadow mix
// window by window, calibrates a constant level offset and proves or revokes the shadow.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "devices/spu/spu_shadow.h"

namespace {

constexpr float kFollow = 0.0075f;
constexpr uint32_t kDecimation = 64;
constexpr uint32_t kWindow = 1024;
constexpr uint32_t kMaxLag = 56;
constexpr uint32_t kSpan = kWindow - kMaxLag;  // 968 compared entries

double channel_mean(const float (*w)[2], uint32_t from, uint32_t count, int ch) {
    double sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += w[from + i][ch];
    return sum / count;
}

double window_mean(const float (*w)[2]) {
    return (channel_mean(w, 0, kWindow, 0) + channel_mean(w, 0, kWindow, 1)) / 2.0;
}

double canonical_variance(const float (*w)[2]) {
    double sum = 0;
    for (int ch = 0; ch < 2; ++ch) {
        const double mean = channel_mean(w, 0, kWindow, ch);
        for (uint32_t i = 0; i < kWindow; ++i) sum += (w[i][ch] - mean) * (w[i][ch] - mean);
    }
    return sum / kWindow;
}

// Pearson correlation of canonical entries 56.. against shadow entries lag..; false when either
// side is flat.
bool pearson(const ShadowVerifier& v, uint32_t lag, int ch, double* out) {
    const double ma = channel_mean(v.canon_window, kMaxLag, kSpan, ch);
    const double mb = channel_mean(v.shadow_window, lag, kSpan, ch);
    double cov = 0, va = 0, vb = 0;
    for (uint32_t i = 0; i < kSpan; ++i) {
        const double a = v.canon_window[kMaxLag + i][ch] - ma;
        const double b = v.shadow_window[lag + i][ch] - mb;
        cov += a * b;
        va += a * a;
        vb += b * b;
    }
    va /= kSpan;
    vb /= kSpan;
    if (va <= 1e-12 || vb <= 1e-12) return false;
    *out = (cov / kSpan) / std::sqrt(va * vb);
    return true;
}

double best_correlation(const ShadowVerifier& v) {
    if (canonical_variance(v.canon_window) <= 1e-10) return 1.0;
    bool any = false;
    double best = 0;
    for (int lag = int(kMaxLag); lag >= 0; lag -= 2) {
        double sum = 0;
        int counted = 0;
        for (int ch = 0; ch < 2; ++ch) {
            double c = 0;
            if (pearson(v, uint32_t(lag), ch, &c)) {
                sum += c;
                ++counted;
            }
        }
        if (counted == 0) continue;
        const double value = sum / counted;
        if (!any || value > best) best = value;
        any = true;
    }
    return any ? best : 0.0;
}

// Stores a calibration ratio; true when the window was taken for calibration.
bool calibrate(ShadowVerifier* v, double correlation, double ratio) {
    if (v->calibrated) return false;
    if (correlation < 0.7 || ratio < 0.2 || ratio > 5.0) return false;
    if (ratio >= 0.85 && ratio <= 1.15) return false;
    if (v->calibration_count > 5) return false;
    const uint32_t slot = v->calibration_count < 3 ? v->calibration_count : v->calibration_count - 3;
    v->calibration[slot] = float(ratio);
    v->calibration_count += 1;
    if (v->calibration_count >= 3) {
        const double mean = (double(v->calibration[0]) + v->calibration[1] + v->calibration[2]) / 3.0;
        bool steady = true;
        for (float c : v->calibration) steady = steady && std::fabs(c - mean) <= 0.1 * mean;
        if (steady) {
            double gain = v->gain / mean;
            gain = gain < 0.25 ? 0.25 : (gain > 4.0 ? 4.0 : gain);
            v->gain = float(gain);
            v->calibrated = 1;
            v->strikes = 0;
        }
    }
    return true;
}

int judge_window(ShadowVerifier* v) {
    const double level = window_mean(v->canon_window);
    if (level < 0.002) return 0;
    const double ratio = window_mean(v->shadow_window) / level;
    const double correlation = best_correlation(*v);
    v->last_correlation = float(correlation);
    v->last_level_ratio = float(ratio);
    if (calibrate(v, correlation, ratio)) return 0;

    const bool level_ok = ratio >= 0.55 && ratio <= 1.6;
    const bool good = level_ok && correlation >= 0.5;
    if (v->proven) {
        if (good) {
            if (v->strikes > 0) v->strikes -= 1;
        } else if (++v->strikes >= 3) {
            v->proven = 0;
            v->strikes = 0;
            v->required_good = v->required_good * 2 > 16 ? 16 : v->required_good * 2;
            v->good_run = 0;
            v->reverts += 1;
            std::snprintf(v->pending_reason, sizeof v->pending_reason,
                          "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                          correlation, ratio);
        }
    } else if (good) {
        if (++v->good_run >= v->required_good) {
            v->proven = 1;
            v->strikes = 0;
        }
    } else {
        v->good_run = 0;
    }
    v->correlation_only_failure = correlation < 0.5 && level_ok ? 1 : 0;
    return good ? 1 : 2;
}

void follow(float* f, float x) { *f = *f + (std::fabs(x) - *f) * kFollow; }

}  // namespace

extern "C" void shadow_verifier_init(ShadowVerifier* v) {
    std::memset(v, 0, sizeof *v);
    v->gain = 1.0f;
    v->required_good = 1;
}

extern "C" int shadow_verifier_judge(float canon_l, float canon_r, float shadow_l, float shadow_r, ShadowVerifier* v) {
    follow(&v->canon_env_l, canon_l);
    follow(&v->canon_env_r, canon_r);
    follow(&v->shadow_env_l, shadow_l);
    follow(&v->shadow_env_r, shadow_r);
    if (++v->decimation < kDecimation) return 0;
    v->decimation = 0;
    v->canon_window[v->fill][0] = v->canon_env_l;
    v->canon_window[v->fill][1] = v->canon_env_r;
    v->shadow_window[v->fill][0] = v->shadow_env_l;
    v->shadow_window[v->fill][1] = v->shadow_env_r;
    if (++v->fill < kWindow) return 0;
    v->fill = 0;
    return judge_window(v);
}
