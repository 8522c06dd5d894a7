// Rate-adaptive resampling ring: 16-bit frames in at the producer's rate, out at the consumer's,
// with a slowly steered ratio that holds the buffered amount at a target.
#include "devices/audio/resample_ring.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

double buffered_frames(const RabRing* r) {
    const double fill = double(r->write_pos) - r->read_pos;
    return fill > 0 ? fill : 0;
}

// Windowed-sinc bank, each phase row normalised to unit sum.
void build_filter(RabRing* r) {
    const RabConfig& c = r->config;
    const double g = c.in_rate > c.out_rate ? 0.92 * c.out_rate / c.in_rate : 0.92;
    const double h = r->half_taps;
    for (int p = 0; p < c.phases; ++p) {
        float* row = r->filter + size_t(p) * size_t(c.taps);
        for (int k = 0; k < c.taps; ++k) {
            const double x = (k + 1 - h) - double(p) / c.phases;
            const double w = std::fabs(x / h) < 1
                                 ? 0.42 - 0.5 * std::cos(kPi * (x / h + 1)) + 0.08 * std::cos(2 * kPi * (x / h + 1))
                                 : 0.0;
            const double s = std::fabs(g * x) < 1e-9 ? 1.0 : std::sin(kPi * g * x) / (kPi * g * x);
            row[k] = float(w * g * s);
        }
        double sum = 0;
        for (int k = 0; k < c.taps; ++k) sum += row[k];
        if (sum > 1e-12) {
            const float scale = float(1.0 / sum);
            for (int k = 0; k < c.taps; ++k) row[k] *= scale;
        }
    }
}

int16_t to_sample(float v, double gain) {
    const double s = clamp(double(v) * gain * 32768.0, -32768.0, 32767.0);
    return int16_t(std::nearbyint(s));  // the default rounding mode: nearest, ties to even
}

}  // namespace

extern "C" void rab_config_defaults(RabConfig* config) {
    if (config == nullptr) return;
    *config = RabConfig{};
    config->channels = 2;
    config->in_rate = 48000.0;
    config->out_rate = 48000.0;
    config->taps = 32;
    config->phases = 512;
    config->target_ms = 180.0;
    config->max_ms = 280.0;
    config->kp = 0.02;
    config->ki = 0.0;
    config->max_adjust = 0.005;
    config->smooth_ms = 75.0;
    config->slew_pct_per_s = 0.75;
    config->deadband_ms = 1.0;
    config->tuning_a = 12.0;
    config->tuning_b = 235.0;
}

extern "C" int rab_init(RabRing* r, const RabConfig* config) {
    if (r == nullptr || config == nullptr) return RAB_ERR_NULL;
    if (config->channels != 1 && config->channels != 2) return RAB_ERR_CHANNELS;
    if (config->taps < 4 || config->taps % 2 != 0) return RAB_ERR_TAPS;
    if (config->phases < 16) return RAB_ERR_PHASES;
    if (!(config->in_rate > 0) || !(config->out_rate > 0)) return RAB_ERR_RATE;
    std::memset(r, 0, sizeof *r);
    r->config = *config;
    r->half_taps = config->taps / 2;
    r->filter = static_cast<float*>(std::calloc(size_t(config->phases) * size_t(config->taps), sizeof(float)));
    if (r->filter == nullptr) return RAB_ERR_FILTER_ALLOC;
    build_filter(r);
    const double span_ms = std::fmax(config->max_ms, config->target_ms + 40);
    r->capacity = uint64_t(config->in_rate * span_ms / 1000) + uint64_t(config->taps) + 2;
    r->ring = static_cast<float*>(std::calloc(size_t(r->capacity) * size_t(config->channels), sizeof(float)));
    if (r->ring == nullptr) {
        std::free(r->filter);
        r->filter = nullptr;
        return RAB_ERR_RING_ALLOC;
    }
    r->write_pos = 0;
    r->read_pos = r->half_taps - 1;
    r->step = config->in_rate / config->out_rate;
    return 0;
}

extern "C" void rab_free(RabRing* r) {
    if (r == nullptr) return;
    std::free(r->filter);
    std::free(r->ring);
    r->filter = nullptr;
    r->ring = nullptr;
}

extern "C" double rab_fill_ms(const RabRing* r) { return buffered_frames(r) * 1000 / r->config.in_rate; }

extern "C" void rab_push(RabRing* r, const int16_t* frames, uint32_t n) {
    if (r == nullptr || r->ring == nullptr || frames == nullptr) return;
    const int channels = r->config.channels;
    for (uint32_t i = 0; i < n; ++i) {
        if (double(r->write_pos) - r->read_pos >= double(r->capacity - 1)) {
            r->read_pos += 1;
            ++r->stats.overruns;
        }
        float* slot = r->ring + size_t(r->write_pos % r->capacity) * size_t(channels);
        const int16_t* in = frames + size_t(i) * size_t(channels);
        if (r->xfade_left > 0) {
            const float f = 1.0f - float(r->xfade_left) / float(r->xfade_len);
            for (int ch = 0; ch < channels; ++ch) {
                const float held = r->held_in[ch];
                slot[ch] = held + (float(in[ch]) * (1.0f / 32768.0f) - held) * f;
            }
            --r->xfade_left;
        } else {
            for (int ch = 0; ch < channels; ++ch) slot[ch] = float(in[ch]) * (1.0f / 32768.0f);
        }
        ++r->write_pos;
    }
    r->stats.frames_pushed += n;
}

extern "C" void rab_pull(RabRing* r, int16_t* out, uint32_t n) {
    if (r == nullptr || r->ring == nullptr || out == nullptr) return;
    const RabConfig& c = r->config;
    const int channels = c.channels;

    const double fill_ms = rab_fill_ms(r);
    r->stats.fill_ms = fill_ms;
    if (!r->playing && fill_ms >= c.target_ms) r->playing = 1;

    // The controller runs once per block.
    const double dt = clamp(double(n) * 1000 / c.out_rate, 0.1, 100.0);
    const bool in_band = c.target_ms - c.deadband_ms < fill_ms && fill_ms < c.target_ms + c.deadband_ms;
    const double error = in_band ? 0.0 : (fill_ms - c.target_ms) / c.target_ms;
    r->err_filtered += dt / (c.smooth_ms + dt) * (error - r->err_filtered);
    const double u = c.kp * r->err_filtered + r->integral;
    // Anti-windup: integrate only while unsaturated or while the error pulls back out.
    if ((u >= -c.max_adjust && u <= c.max_adjust) || (u > c.max_adjust && r->err_filtered < 0) ||
        (u < -c.max_adjust && r->err_filtered > 0)) {
        r->integral = clamp(r->integral + c.ki * r->err_filtered * dt / 1000, -c.max_adjust, c.max_adjust);
    }
    const double desired = clamp(u, -c.max_adjust, c.max_adjust);
    const double slew = (c.slew_pct_per_s / 100) * dt / 1000;
    r->adjust += clamp(desired - r->adjust, -slew, slew);
    r->step = (c.in_rate / c.out_rate) * (1 + r->adjust);
    r->stats.adjust = r->adjust;

    const double ramp = 1 / (c.out_rate * 0.003);
    for (uint32_t i = 0; i < n; ++i) {
        const double fl = std::floor(r->read_pos);
        const int64_t base = int64_t(fl);
        double gain_target;
        if (r->playing && double(base + r->half_taps) < double(r->write_pos)) {
            int phase = int((r->read_pos - fl) * c.phases);
            if (phase > c.phases - 1) phase = c.phases - 1;
            const float* row = r->filter + size_t(phase) * size_t(c.taps);
            float acc[2] = {0.0f, 0.0f};
            const uint64_t first = uint64_t(base - r->half_taps + 1);
            for (int k = 0; k < c.taps; ++k) {
                const float* frame = r->ring + size_t((first + uint64_t(k)) % r->capacity) * size_t(channels);
                for (int ch = 0; ch < channels; ++ch) acc[ch] += row[k] * frame[ch];
            }
            for (int ch = 0; ch < channels; ++ch) r->last_out[ch] = acc[ch];
            r->read_pos += r->step;
            gain_target = 1;
        } else {
            gain_target = 0;
            if (r->playing) {
                r->playing = 0;
                ++r->stats.underruns;
            }
        }
        if (r->gain < gain_target) {
            r->gain = std::fmin(r->gain + ramp, gain_target);
        } else if (r->gain > gain_target) {
            r->gain = std::fmax(r->gain - ramp, gain_target);
        }
        int16_t* frame_out = out + size_t(i) * size_t(channels);
        for (int ch = 0; ch < channels; ++ch) frame_out[ch] = to_sample(r->last_out[ch], r->gain);
    }
    r->stats.frames_pulled += n;
}

extern "C" void rab_resume_after_sink(RabRing* r) {
    if (r == nullptr || r->ring == nullptr) return;
    r->xfade_left = 0;
    r->xfade_len = 0;
    if (r->playing && double(int64_t(std::floor(r->read_pos)) + r->half_taps) < double(r->write_pos)) {
        if (r->write_pos > 0) {
            const float* newest = r->ring + size_t((r->write_pos - 1) % r->capacity) * size_t(r->config.channels);
            for (int ch = 0; ch < r->config.channels; ++ch) r->held_in[ch] = newest[ch];
            const int32_t len = int32_t(r->config.in_rate * 0.003);
            r->xfade_left = r->xfade_len = len > 1 ? len : 1;
        }
    } else {
        r->playing = 0;
    }
    r->err_filtered = 0;
    r->adjust = 0;
    r->integral = 0;
    r->step = r->config.in_rate / r->config.out_rate;
}

extern "C" void rab_get_stats(const RabRing* r, RabStats* out) {
    if (r != nullptr && out != nullptr) *out = r->stats;
}
