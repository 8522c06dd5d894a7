// The present image ring: one zero-filled block for all 600 slots, allocated on first use.
#include "frontend/frame_loop/telemetry/present_image_ring.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/env_switch.h"

namespace {

constexpr int kSlots = 600;
constexpr int kRows = 120;
constexpr int kMaxWidth = 720;
constexpr size_t kSlotBytes = size_t(kMaxWidth) * kRows * 2;

struct Slot {
    uint32_t frame;
    uint32_t sequence;
    uint16_t width;
    uint8_t valid;
    uint16_t* pixels;
};

enum class Enabled { kUndecided, kOn, kOff };

Slot s_slots[kSlots];
uint16_t* s_storage = nullptr;
int s_write = 0;
uint32_t s_count = 0;
Enabled s_enabled = Enabled::kUndecided;
int s_frozen = 0;

uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t(((r & 0xF8) << 8) | ((g >> 2) << 5) | (b >> 3));
}

// The slot to fill next, with its header written; null when a push is not taken.
Slot* next_slot(uint32_t frame, int width) {
    if (!present_image_ring_accepting()) return nullptr;
    Slot& slot = s_slots[s_write];
    s_write = (s_write + 1) % kSlots;
    ++s_count;
    slot.frame = frame;
    slot.sequence = s_count;
    slot.width = uint16_t(width);
    slot.valid = 1;
    return &slot;
}

int hand_out(const Slot& slot, uint8_t** pixels, int* width, int* height) {
    const size_t count = size_t(slot.width) * kRows;
    auto* rgb = static_cast<uint8_t*>(std::malloc(count * 3));
    if (rgb == nullptr) return 0;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t word = slot.pixels[i];
        rgb[i * 3 + 0] = uint8_t((word >> 8) & 0xF8);
        rgb[i * 3 + 1] = uint8_t((word >> 3) & 0xFC);
        rgb[i * 3 + 2] = uint8_t(word << 3);
    }
    *pixels = rgb;
    if (width != nullptr) *width = slot.width;
    if (height != nullptr) *height = kRows;
    return 1;
}

}  // namespace

extern "C" int present_image_ring_thumb_w(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const int64_t w = (int64_t(width) * kRows + height / 2) / height;
    return w < 1 ? 1 : w > kMaxWidth ? kMaxWidth : int(w);
}

extern "C" int present_image_ring_accepting(void) {
    if (s_frozen) return 0;
    if (s_enabled == Enabled::kUndecided) {
        s_enabled = env_switch_starts("PSX_PRESENT_IMAGE_RING", '0') ? Enabled::kOff : Enabled::kOn;
    }
    if (s_enabled == Enabled::kOff) return 0;
    if (s_storage == nullptr) {
        s_storage = static_cast<uint16_t*>(std::calloc(kSlots, kSlotBytes));
        if (s_storage == nullptr) {
            s_enabled = Enabled::kOff;
            return 0;
        }
        for (int i = 0; i < kSlots; ++i) s_slots[i].pixels = s_storage + size_t(i) * (kSlotBytes / 2);
    }
    return 1;
}

extern "C" void present_image_ring_push(uint32_t frame, const uint8_t* pixels, int width, int stride, int bottom_up) {
    if (pixels == nullptr || width < 1 || width > kMaxWidth) return;
    Slot* slot = next_slot(frame, width);
    if (slot == nullptr) return;
    for (int r = 0; r < kRows; ++r) {
        const uint8_t* src = pixels + std::ptrdiff_t(bottom_up ? kRows - 1 - r : r) * stride;
        uint16_t* dst = slot->pixels + size_t(r) * width;
        for (int x = 0; x < width; ++x) dst[x] = rgb565(src[x * 4], src[x * 4 + 1], src[x * 4 + 2]);
    }
}

extern "C" void present_image_ring_push_argb(uint32_t frame, const uint32_t* pixels, int width, int height,
                                             int stride) {
    if (pixels == nullptr || width < 1 || height < 1) return;
    const int out_w = present_image_ring_thumb_w(width, height);
    Slot* slot = next_slot(frame, out_w);
    if (slot == nullptr) return;
    for (int y = 0; y < kRows; ++y) {
        uint16_t* dst = slot->pixels + size_t(y) * out_w;
        const int64_t y0 = int64_t(y) * height / kRows;
        int64_t y1 = int64_t(y + 1) * height / kRows;
        if (y1 < y0 + 1) y1 = y0 + 1;
        if (y1 > height) y1 = height;
        for (int x = 0; x < out_w; ++x) {
            const int64_t x0 = int64_t(x) * width / out_w;
            int64_t x1 = int64_t(x + 1) * width / out_w;
            if (x1 < x0 + 1) x1 = x0 + 1;
            if (x1 > width) x1 = width;
            if (y0 >= height || x0 >= width) {
                dst[x] = 0;
                continue;
            }
            uint64_t r = 0, g = 0, b = 0;
            for (int64_t sy = y0; sy < y1; ++sy) {
                const uint32_t* row = pixels + sy * stride;
                for (int64_t sx = x0; sx < x1; ++sx) {
                    r += (row[sx] >> 16) & 0xFF;
                    g += (row[sx] >> 8) & 0xFF;
                    b += row[sx] & 0xFF;
                }
            }
            const uint64_t n = uint64_t((y1 - y0) * (x1 - x0));
            dst[x] = rgb565(uint32_t(r / n), uint32_t(g / n), uint32_t(b / n));
        }
    }
}

extern "C" void present_image_ring_set_frozen(int frozen) { s_frozen = frozen ? 1 : 0; }
extern "C" int present_image_ring_frozen(void) { return s_frozen; }

extern "C" void present_image_ring_span(uint32_t* lowest, uint32_t* highest, uint32_t* count) {
    uint32_t lo = 0, hi = 0, n = 0;
    for (const Slot& slot : s_slots) {
        if (!slot.valid) continue;
        if (n == 0 || slot.frame < lo) lo = slot.frame;
        if (n == 0 || slot.frame > hi) hi = slot.frame;
        ++n;
    }
    if (lowest != nullptr) *lowest = lo;
    if (highest != nullptr) *highest = hi;
    if (count != nullptr) *count = n;
}

extern "C" void present_image_ring_sequence_span(uint32_t* lowest, uint32_t* highest) {
    uint32_t lo = 0, hi = 0;
    for (const Slot& slot : s_slots) {
        if (!slot.valid) continue;
        if (lo == 0 || slot.sequence < lo) lo = slot.sequence;
        if (slot.sequence > hi) hi = slot.sequence;
    }
    if (lowest != nullptr) *lowest = hi == 0 ? 0 : lo;
    if (highest != nullptr) *highest = hi;
}

extern "C" int present_image_ring_get_rgb(uint32_t frame, uint8_t** pixels, int* width, int* height) {
    if (pixels == nullptr || s_storage == nullptr) return 0;
    for (const Slot& slot : s_slots) {
        if (slot.valid && slot.frame == frame) return hand_out(slot, pixels, width, height);
    }
    return 0;
}

extern "C" int present_image_ring_get_sequence_rgb(uint32_t sequence, uint8_t** pixels, int* width, int* height,
                                                   uint32_t* frame) {
    if (pixels == nullptr || s_storage == nullptr) return 0;
    for (const Slot& slot : s_slots) {
        if (!slot.valid || slot.sequence != sequence) continue;
        if (!hand_out(slot, pixels, width, height)) return 0;
        if (frame != nullptr) *frame = slot.frame;
        return 1;
    }
    return 0;
}

void present_image_ring_reset(void) {
    for (Slot& slot : s_slots) {
        slot.frame = slot.sequence = 0;
        slot.width = 0;
        slot.valid = 0;
    }
    s_write = 0;
    s_count = 0;
    s_enabled = Enabled::kUndecided;
    s_frozen = 0;
}
