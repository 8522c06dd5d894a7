// The self-check's button masher: a decision per frame boundary, presses held a few frames.
#include "state/selfcheck_mash.h"

namespace {

// UP, DOWN, LEFT, RIGHT, TRIANGLE, CIRCLE, CROSS, SQUARE, L1, R1, L2, R2.
constexpr uint16_t kButtons[12] = {0x10, 0x40, 0x80, 0x20, 0x1000, 0x2000, 0x4000, 0x8000, 0x400, 0x800, 0x100, 0x200};
constexpr uint16_t kStart = 0x8;

struct Mash {
    bool enabled = false;
    uint32_t rate = 75;
    uint32_t state = 12648430;
    uint16_t buttons = 0xFFFF;
    uint32_t hold = 0;
    int64_t last_boundary = -1;
    uint32_t changes = 0;
};

Mash s;

uint32_t xorshift(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

void decide() {
    if (s.hold > 0) {
        --s.hold;
        return;
    }
    const uint16_t before = s.buttons;
    const uint32_t f = selfcheck_mash_step(s.state);
    if (f % 100 < s.rate) {
        const uint32_t h = selfcheck_mash_step(f);
        const uint32_t n = h % 3 + 1;
        uint32_t v = h;
        uint16_t mask = 0;
        for (uint32_t i = 0; i < n; ++i) {
            v = selfcheck_mash_step(v);
            mask |= kButtons[v % 12];
        }
        const uint32_t p = selfcheck_mash_step(v);
        if (p % 100 < 8) mask |= kStart;
        s.buttons = uint16_t(~mask);
        s.state = selfcheck_mash_step(p);
        s.hold = s.state % 3 + 1;
    } else {
        s.buttons = 0xFFFF;
        s.state = selfcheck_mash_step(f);
        s.hold = s.state % 3;
    }
    if (s.buttons != before) ++s.changes;
}

}  // namespace

uint32_t selfcheck_mash_step(uint32_t x) {
    const uint32_t once = xorshift(x);
    return once == 0 && xorshift(once) == 0 ? 0xA5A5A5A5u : once;
}

void selfcheck_mash_reset(bool enabled, uint32_t rate, uint32_t seed) {
    s = Mash{};
    s.enabled = enabled;
    s.rate = rate;
    s.state = seed;
}

bool selfcheck_mash_enabled(void) { return s.enabled; }

uint16_t selfcheck_mash_buttons(uint32_t boundary) {
    if (s.last_boundary != int64_t(boundary)) {
        s.last_boundary = boundary;
        decide();
    }
    return s.buttons;
}

uint32_t selfcheck_mash_changes(void) { return s.changes; }
