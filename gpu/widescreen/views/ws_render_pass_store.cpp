// Render-pass store filter: RAM and scratchpad written in place, the GPU and its DMA let through.
#include "gpu/widescreen/views/ws_render_pass_store.h"

#include "gpu/widescreen/views/ws_render_pass.h"

enum : int { APPLIED = -1, DROP_SPU = 0, DROP_CDROM = 1, DROP_TIMERS = 2, DROP_DMA = 3, DROP_GPU = 4, DROP_OTHER = 5 };

static inline bool in_range(uint32_t p, uint32_t lo, uint32_t hi) { return p >= lo && p <= hi; }

static void store_bytes(uint8_t* at, uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

extern "C" int render_pass_mmio_class(uint32_t address, uint32_t value, uint32_t width) {
    const uint32_t p = address & 0x1FFFFFFFu;
    if (in_range(p, 0x1F801810u, 0x1F801817u)) {
        const uint32_t command = value >> 24;
        // GP0 words, and of GP1 only the DMA direction and the GPU information requests.
        const bool allowed =
            width == 4 && (p == 0x1F801810u || (p == 0x1F801814u && (command == 0x04u || command == 0x10u)));
        return allowed ? APPLIED : DROP_GPU;
    }
    if (in_range(p, 0x1F8010F0u, 0x1F8010F7u) || in_range(p, 0x1F801070u, 0x1F801077u) ||
        in_range(p, 0x1F8010A0u, 0x1F8010AFu) || in_range(p, 0x1F8010E0u, 0x1F8010EFu))
        return APPLIED;
    if (in_range(p, 0x1F801080u, 0x1F8010FFu)) return DROP_DMA;
    if (in_range(p, 0x1F801C00u, 0x1F801FFFu)) return DROP_SPU;
    if (in_range(p, 0x1F801800u, 0x1F801803u)) return DROP_CDROM;
    if (in_range(p, 0x1F801100u, 0x1F80112Fu)) return DROP_TIMERS;
    return DROP_OTHER;
}

// A device register store: the reason it is dropped, or APPLIED after the callback made it.
static int device_store(const RenderPassMachine* m, uint32_t p, uint32_t value, uint32_t width) {
    const int kind = render_pass_mmio_class(p, value, width);
    if (kind != APPLIED) return kind;
    if (m->mmio_write == nullptr) return DROP_OTHER;
    m->mmio_write(p, value, width);
    return APPLIED;
}

extern "C" int render_pass_store_to(const RenderPassMachine* m, uint32_t address, uint32_t value, uint32_t width) {
    if (m->isolated) return APPLIED;
    if (address >= 0xC0000000u) return DROP_OTHER;
    const uint32_t p = address & 0x1FFFFFFFu & ~(width - 1);
    if (p < 0x00800000u) {
        if (m->ram == nullptr || m->ram_size == 0) return DROP_OTHER;
        store_bytes(m->ram + (p & (m->ram_size - 1)), value, width);
        return APPLIED;
    }
    if (p - 0x1F800000u < m->scratchpad_size) {
        store_bytes(m->scratchpad + (p - 0x1F800000u), value, width);
        return APPLIED;
    }
    if (in_range(p, 0x1F801000u, 0x1F803FFFu)) return device_store(m, p, value, width);
    return DROP_OTHER;
}
