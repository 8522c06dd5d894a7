// The frame blend and the flash guard: each keeps its own packed copy of the last frame.
#include "frontend/frame_loop/presenting/frame_blend.h"

#include <cstdlib>
#include <cstring>
#include <new>

struct ZorvFrameBlend {
    uint32_t* last = nullptr;
    uint64_t capacity = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t has_last = 0;
};

struct ZorvFlashGuard {
    uint32_t* stored = nullptr;
    uint64_t capacity = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t has_stored = 0;
    int32_t limit = 12;
    int32_t stored_mean[3] = {};
    int32_t previous_mean[3] = {};
    int32_t consecutive = 0;
    int32_t direction = 0;
    int32_t countdown = 0;
    uint64_t frames_seen = 0;
    uint64_t frames_limited = 0;
    uint64_t strobe_events = 0;
    int32_t largest_change = 0;
};

namespace {

constexpr int kStrobeFrames = 45;

bool frame_ok(const uint32_t* pixels, int width, int height, int pitch) {
    return pixels != nullptr && width > 0 && height > 0 && int64_t(pitch) >= 4 * int64_t(width);
}

uint32_t* row_of(uint32_t* pixels, int pitch, int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(pitch) * y);
}

// Per-byte mean rounded down, all four bytes.
uint32_t average(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

// Grows `*buffer` to hold `pixels`; false (nothing changed) when memory ran out.
bool grow(uint32_t** buffer, uint64_t* capacity, uint64_t pixels) {
    if (*capacity >= pixels && *buffer != nullptr) return true;
    auto* grown = static_cast<uint32_t*>(std::realloc(*buffer, pixels * sizeof(uint32_t)));
    if (grown == nullptr) return false;
    *buffer = grown;
    *capacity = pixels;
    return true;
}

void copy_in(uint32_t* packed, uint32_t* pixels, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y) std::memcpy(packed + size_t(y) * width, row_of(pixels, pitch, y), size_t(width) * 4);
}

// Means of the three low bytes over every fourth pixel of every second row.
void measure(uint32_t* pixels, int width, int height, int pitch, int32_t mean[3]) {
    int64_t sum[3] = {};
    int64_t samples = 0;
    for (int y = 0; y < height; y += 2) {
        const uint32_t* row = row_of(pixels, pitch, y);
        for (int x = 0; x < width; x += 4) {
            for (int c = 0; c < 3; ++c) sum[c] += (row[x] >> (8 * c)) & 0xFF;
            ++samples;
        }
    }
    if (samples == 0) samples = 1;
    for (int c = 0; c < 3; ++c) mean[c] = int32_t(sum[c] / samples);
}

// The blend's shared start: the buffer sized for the frame; false when memory ran out.
bool blend_fit(ZorvFrameBlend* s, int width, int height) {
    if (s->last != nullptr && s->width == uint32_t(width) && s->height == uint32_t(height)) return true;
    if (!grow(&s->last, &s->capacity, uint64_t(width) * uint64_t(height))) return false;
    s->width = uint32_t(width);
    s->height = uint32_t(height);
    s->has_last = 0;
    return true;
}

}  // namespace

extern "C" ZorvFrameBlend* zorv_frame_blend_create(void) { return new (std::nothrow) ZorvFrameBlend{}; }

extern "C" void zorv_frame_blend_destroy(ZorvFrameBlend* state) {
    if (state == nullptr) return;
    std::free(state->last);
    delete state;
}

extern "C" void zorv_frame_blend_reset(ZorvFrameBlend* state) {
    if (state != nullptr) state->has_last = 0;
}

extern "C" int zorv_frame_blend_apply(ZorvFrameBlend* state, uint32_t* pixels, int width, int height, int pitch) {
    if (state == nullptr || !frame_ok(pixels, width, height, pitch) || !blend_fit(state, width, height)) return 0;
    const int blended = state->has_last;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = row_of(pixels, pitch, y);
        uint32_t* last = state->last + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const uint32_t fresh = row[x];
            if (blended) row[x] = average(fresh, last[x]);
            last[x] = fresh;
        }
    }
    state->has_last = 1;
    return blended;
}

extern "C" int zorv_frame_blend_apply_holding(ZorvFrameBlend* state, uint32_t* pixels, int width, int height,
                                              int pitch) {
    if (state == nullptr || !frame_ok(pixels, width, height, pitch) || !blend_fit(state, width, height)) return 0;
    if (!state->has_last) return 0;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = row_of(pixels, pitch, y);
        const uint32_t* last = state->last + size_t(y) * width;
        for (int x = 0; x < width; ++x) row[x] = average(row[x], last[x]);
    }
    return 1;
}

extern "C" ZorvFlashGuard* zorv_flash_guard_create(void) { return new (std::nothrow) ZorvFlashGuard{}; }

extern "C" void zorv_flash_guard_destroy(ZorvFlashGuard* state) {
    if (state == nullptr) return;
    std::free(state->stored);
    delete state;
}

extern "C" void zorv_flash_guard_set_limit(ZorvFlashGuard* state, int limit) {
    if (state != nullptr) state->limit = limit < 0 ? 0 : limit > 255 ? 255 : limit;
}

extern "C" int zorv_flash_guard_get_limit(ZorvFlashGuard* state) { return state != nullptr ? state->limit : 0; }

extern "C" void zorv_flash_guard_reset(ZorvFlashGuard* state) {
    if (state == nullptr) return;
    state->has_stored = 0;
    state->consecutive = 0;
    state->direction = 0;
    state->countdown = 0;
}

extern "C" int zorv_flash_guard_apply(ZorvFlashGuard* state, uint32_t* pixels, int width, int height, int pitch) {
    if (state == nullptr || !frame_ok(pixels, width, height, pitch) || state->limit == 0) return 0;
    ZorvFlashGuard& s = *state;
    if (s.stored == nullptr || s.width != uint32_t(width) || s.height != uint32_t(height)) {
        if (!grow(&s.stored, &s.capacity, uint64_t(width) * uint64_t(height))) return 0;
        s.width = uint32_t(width);
        s.height = uint32_t(height);
        zorv_flash_guard_reset(state);
    }
    ++s.frames_seen;
    int32_t mean[3];
    measure(pixels, width, height, pitch, mean);

    if (s.has_stored) {
        int32_t peak = 0, net = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t change = mean[c] - s.previous_mean[c];
            peak = std::abs(change) > peak ? std::abs(change) : peak;
            net += change;
        }
        if (peak > s.largest_change) s.largest_change = peak;
        if (peak >= s.limit && net != 0) {
            const int32_t direction = net > 0 ? 1 : -1;
            if (s.direction != 0 && s.direction != direction) {
                if (s.countdown == 0) ++s.strobe_events;
                s.countdown = kStrobeFrames;
            }
            s.direction = direction;
        }
    }
    if (s.countdown > 0) --s.countdown;
    std::memcpy(s.previous_mean, mean, sizeof mean);

    if (!s.has_stored) {
        copy_in(s.stored, pixels, width, height, pitch);
        std::memcpy(s.stored_mean, mean, sizeof mean);
        s.has_stored = 1;
        s.consecutive = 0;
        return 0;
    }
    int32_t jump = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t d = std::abs(mean[c] - s.stored_mean[c]);
        if (d > jump) jump = d;
    }
    if (jump > s.limit && (s.consecutive < 2 || s.countdown != 0)) {
        int32_t weight = s.limit * 256 / jump;
        weight = weight < 1 ? 1 : weight > 255 ? 255 : weight;
        for (int y = 0; y < height; ++y) {
            uint32_t* row = row_of(pixels, pitch, y);
            uint32_t* stored = s.stored + size_t(y) * width;
            for (int x = 0; x < width; ++x) {
                const uint32_t current = row[x];
                uint32_t out = current & 0xFF000000u;
                for (int c = 0; c < 3; ++c) {
                    const int32_t was = int32_t((stored[x] >> (8 * c)) & 0xFF);
                    const int32_t now = int32_t((current >> (8 * c)) & 0xFF);
                    out |= uint32_t((was + ((now - was) * weight >> 8)) & 0xFF) << (8 * c);
                }
                row[x] = out;
                stored[x] = out;
            }
        }
        measure(pixels, width, height, pitch, s.stored_mean);
        ++s.consecutive;
        ++s.frames_limited;
        return 1;
    }
    s.consecutive = 0;
    copy_in(s.stored, pixels, width, height, pitch);
    std::memcpy(s.stored_mean, mean, sizeof mean);
    return 0;
}

extern "C" void zorv_flash_guard_get_stats(ZorvFlashGuard* state, ZorvFlashGuardStats* stats) {
    if (stats == nullptr) return;
    *stats = ZorvFlashGuardStats{};
    if (state == nullptr) return;
    stats->frames_seen = state->frames_seen;
    stats->frames_limited = state->frames_limited;
    stats->strobe_events = state->strobe_events;
    stats->largest_change = state->largest_change;
    stats->strobe_active = state->countdown > 0 ? 1 : 0;
}
