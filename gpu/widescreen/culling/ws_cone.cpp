// Aspect cone and angle widening, with the visibility memory that gives edge objects hysteresis.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/culling/ws_cone.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_title_config.h"

namespace {

constexpr int kSites = 256;
constexpr int kSlots = 512;

enum Counter { kCalls, kNoWidening, kTitleKept, kKeptNarrow, kKeptWide, kKeptHysteresis, kDropped, kDroppedQueue };

struct AngleSite {
    uint32_t address, expected;
};

struct ConeSite {
    uint32_t address, expected;
    uint32_t cosine_threshold;
    uint8_t object_reg, x_reg, z_reg, y_reg;
    uint8_t queue_guard;
    uint64_t counters[8];
};

struct Slot {
    uint32_t site, object;  // object 0 = free slot
    uint32_t frame;
    uint8_t inside;
};

struct Cone {
    AngleSite angles[kSites];
    int32_t angle_count;
    uint64_t angle_calls, angle_unwidened;
    int32_t angle_max_in, angle_max_out;
    ConeSite sites[kSites];
    int32_t site_count;
    uint32_t forward_addr;
    int32_t forward_offsets[3];
    int32_t type_offset, hysteresis, reserve;
    uint32_t queue_count_addrs[3];
    int32_t queue_capacities[3];
    uint32_t queue_type_masks[3];
    uint32_t queue_longest[3];
    uint64_t counters[8];
    Slot memory[kSlots];
    bool active;
};

Cone cone_at_load() {
    Cone c{};
    c.forward_offsets[1] = 2;
    c.forward_offsets[2] = 4;
    return c;
}

Cone cone = cone_at_load();

void clear_memory() {
    std::memset(cone.memory, 0, sizeof cone.memory);
    cone.active = false;
}

void count(ConeSite& site, Counter c) {
    ++site.counters[c];
    ++cone.counters[c];
}

int32_t display_w() { return ws_margin_display_width(); }

// The object's slot in the visibility memory, taken or refreshed for the current frame.
Slot& slot_for(uint32_t site, uint32_t object) {
    const uint32_t now = ws_frame();
    const uint32_t start = ((site >> 2) * 0x77 ^ (object >> 2) * 0x1B1) & (kSlots - 1);
    Slot* free_slot = nullptr;
    Slot* oldest = nullptr;
    for (uint32_t i = 0; i < 8; ++i) {
        Slot& s = cone.memory[(start + i) & (kSlots - 1)];
        if (s.object != 0 && s.site == site && s.object == object) {
            s.frame = now;
            return s;
        }
        if (!free_slot && (s.object == 0 || now - s.frame > 120)) free_slot = &s;
        if (!oldest || now - s.frame > now - oldest->frame) oldest = &s;
    }
    Slot& taken = free_slot ? *free_slot : *oldest;
    taken = Slot{site, object, now, 0};
    return taken;
}

}  // namespace

void ws_cone_reset(void) { cone = cone_at_load(); }

void ws_cone_sites_mark(uint64_t* filter) {
    for (int i = 0; i < cone.angle_count; ++i) ws_filter_mark(filter, cone.angles[i].address);
    for (int i = 0; i < cone.site_count; ++i) ws_filter_mark(filter, cone.sites[i].address);
}

WsConeDebug ws_cone_debug(void) {
    WsConeDebug d{};
    std::memcpy(d.counters, cone.counters, sizeof d.counters);
    std::memcpy(d.longest_queues, cone.queue_longest, sizeof d.longest_queues);
    d.angle_calls = cone.angle_calls;
    d.angle_unwidened = cone.angle_unwidened;
    d.angle_max_in = cone.angle_max_in;
    d.angle_max_out = cone.angle_max_out;
    return d;
}

extern "C" {

void gpu_ws_set_angle_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    cone.angle_count = addresses && expected ? std::clamp(count, 0, kSites) : 0;
    for (int i = 0; i < cone.angle_count; ++i) cone.angles[i] = {addresses[i] & 0x1FFFFFFFu, expected[i]};
    cone.angle_calls = cone.angle_unwidened = 0;
    cone.angle_max_in = cone.angle_max_out = 0;
    ws_interp_refresh();
}

int32_t psx_ws_widen_angle_q12(int32_t angle, int32_t widen_pixels) {
    if (widen_pixels <= 0 || angle == 0) return angle;
    if (uint32_t(angle) >= 1024) return 1023;
    const double turn = 2.0 * M_PI / 4096.0;
    const double widened = std::atan(std::tan(angle * turn) * (widen_pixels + 160) / 160.0) / turn;
    return std::clamp(int32_t(std::round(widened)), 1, 1023);
}

int32_t psx_ws_angle_widen(int32_t angle) {
    ++cone.angle_calls;
    const int32_t m = ws_scale_to_320(psx_ws_x_margin(), display_w());
    if (m <= 0) {
        ++cone.angle_unwidened;
        return angle;
    }
    const int32_t result = psx_ws_widen_angle_q12(angle, m);
    cone.angle_max_in = std::max(cone.angle_max_in, angle);
    cone.angle_max_out = std::max(cone.angle_max_out, result);
    return result;
}

int psx_ws_angle_site(uint32_t pc, uint32_t word, int32_t* out) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (int i = 0; i < cone.angle_count; ++i) {
        if (cone.angles[i].address != p || cone.angles[i].expected != word) continue;
        if (out) *out = psx_ws_angle_widen(int16_t(word & 0xFFFF));
        return 1;
    }
    return 0;
}

void gpu_ws_set_aspect_cone(const uint32_t* addresses, const uint32_t* expected, const int32_t* cosine_thresholds,
                            const int32_t* object_regs, const int32_t* x_regs, const int32_t* z_regs,
                            const int32_t* y_regs, const uint8_t* queue_guards, int count, uint32_t forward_addr,
                            const uint32_t* forward_offsets, int32_t object_type_offset, int32_t hysteresis_pixels,
                            int32_t queue_reserve, const uint32_t* queue_count_addrs,
                            const uint32_t* queue_capacities, const uint32_t* queue_type_masks) {
    cone.site_count = addresses && expected ? std::clamp(count, 0, kSites) : 0;
    for (int i = 0; i < cone.site_count; ++i) {
        ConeSite& s = cone.sites[i];
        s = ConeSite{};
        s.address = addresses[i] & 0x1FFFFFFFu;
        s.expected = expected[i];
        s.cosine_threshold = cosine_thresholds ? uint32_t(cosine_thresholds[i]) : 0;
        s.object_reg = object_regs ? uint8_t(object_regs[i] & 31) : 0;
        s.x_reg = x_regs ? uint8_t(x_regs[i] & 31) : 0;
        s.z_reg = z_regs ? uint8_t(z_regs[i] & 31) : 0;
        s.y_reg = y_regs ? uint8_t(y_regs[i] & 31) : 0;
        s.queue_guard = queue_guards ? queue_guards[i] : 1;
    }
    cone.forward_addr = forward_addr;
    for (int i = 0; i < 3; ++i) {
        cone.forward_offsets[i] = forward_offsets ? int32_t(forward_offsets[i]) : 2 * i;
        cone.queue_count_addrs[i] = queue_count_addrs ? queue_count_addrs[i] : 0;
        cone.queue_capacities[i] = queue_capacities ? int32_t(queue_capacities[i]) : 0;
        cone.queue_type_masks[i] = queue_type_masks ? queue_type_masks[i] : 0;
        cone.queue_longest[i] = 0;
    }
    cone.type_offset = object_type_offset;
    cone.hysteresis = hysteresis_pixels;
    cone.reserve = queue_reserve;
    clear_memory();
    std::memset(cone.counters, 0, sizeof cone.counters);
    ws_interp_refresh();
}

int psx_ws_aspect_cone_contains(int32_t x, int32_t z, int32_t y, int32_t forward_x, int32_t forward_z,
                                int32_t forward_y, int32_t cosine_threshold, int32_t widen_pixels) {
    if (cosine_threshold <= 0 || cosine_threshold >= 1024 || widen_pixels < 0) return 0;
    const double fx = forward_x, fz = forward_z, fy = forward_y;
    const double o = std::hypot(fx, fz);
    if (o < 1) return 0;
    const double d = (x * fx + z * fz + y * fy) / 4096.0;
    if (d <= 0) return 0;
    const double k = cosine_threshold / 1024.0;
    const double e = d * std::sqrt((1 - k * k) / (k * k));
    const double v = (fz * fy * z + fx * fy * x - o * o * y) / (o * 4096.0);
    if (std::fabs(v) > e) return 0;
    const double h = (x * fz - z * fx) / o;
    return std::fabs(h) <= (widen_pixels + 160) / 160.0 * e ? 1 : 0;
}

int32_t psx_ws_aspect_cone_result(uint32_t pc, uint32_t computed, uint32_t object, int32_t x, int32_t z, int32_t y) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    ConeSite* site = nullptr;
    for (int i = 0; i < cone.site_count && !site; ++i)
        if (cone.sites[i].address == p) site = &cone.sites[i];
    if (!site) return int32_t(computed);
    count(*site, kCalls);
    const int32_t w = display_w();
    const int32_t m = ws_scale_to_320(psx_ws_x_margin(), w);
    if (m < 1) {
        count(*site, kNoWidening);
        if (cone.active) clear_memory();
        return int32_t(computed);
    }
    cone.active = true;
    for (int q = 0; q < 3; ++q)
        if (cone.queue_count_addrs[q] != 0)
            cone.queue_longest[q] = std::max(cone.queue_longest[q], ws_read_u16(cone.queue_count_addrs[q]));
    Slot& slot = slot_for(site->address, object);
    if (computed == 0) {
        slot.inside = 1;
        count(*site, kTitleKept);
        return 0;
    }
    const int32_t narrow = std::max(m - ws_scale_to_320(ws_config().cull_guard_pixels, w), 0);
    const int32_t fx = ws_read_s16(cone.forward_addr + cone.forward_offsets[0]);
    const int32_t fz = ws_read_s16(cone.forward_addr + cone.forward_offsets[1]);
    const int32_t fy = ws_read_s16(cone.forward_addr + cone.forward_offsets[2]);
    const int32_t c = int32_t(site->cosine_threshold);
    if (psx_ws_aspect_cone_contains(x, z, y, fx, fz, fy, c, narrow)) {
        slot.inside = 1;
        count(*site, kKeptNarrow);
        return 0;
    }
    const bool wide = psx_ws_aspect_cone_contains(x, z, y, fx, fz, fy, c, m);
    if (!wide) {
        const bool kept = slot.inside != 0 &&
                          psx_ws_aspect_cone_contains(x, z, y, fx, fz, fy, c, m + ws_scale_to_320(cone.hysteresis, w));
        if (!kept) {
            slot.inside = 0;
            count(*site, kDropped);
            return 1;
        }
    }
    if (site->queue_guard) {
        if (object == 0) {
            slot.inside = 0;
            count(*site, kDroppedQueue);
            return 1;
        }
        const uint32_t type = ws_read_u8(object + uint32_t(cone.type_offset));
        for (int q = 0; type < 32 && q < 3; ++q) {
            if (!((cone.queue_type_masks[q] >> type) & 1)) continue;
            if (cone.queue_capacities[q] > 0 && cone.queue_count_addrs[q] != 0) {
                const int32_t limit = cone.reserve > cone.queue_capacities[q] ? 0 : cone.queue_capacities[q] - cone.reserve;
                if (int32_t(ws_read_u16(cone.queue_count_addrs[q])) >= limit) {
                    slot.inside = 0;
                    count(*site, kDroppedQueue);
                    return 1;
                }
            }
            break;
        }
    }
    slot.inside = 1;
    count(*site, wide ? kKeptWide : kKeptHysteresis);
    return 0;
}

int psx_ws_aspect_cone_site(const CPUState* cpu, uint32_t pc, uint32_t word, uint32_t computed, uint32_t* out) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (int i = 0; i < cone.site_count; ++i) {
        const ConeSite& s = cone.sites[i];
        if (s.address != p || (word != 0 && s.expected != word)) continue;
        if (out)
            *out = uint32_t(psx_ws_aspect_cone_result(pc, computed, cpu->r[s.object_reg], int16_t(cpu->r[s.x_reg]),
                                                      int16_t(cpu->r[s.z_reg]), int16_t(cpu->r[s.y_reg])));
        return 1;
    }
    return 0;
}

int gpu_ws_get_aspect_cone_site_debug(uint32_t pc, void* out) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    if (!out) return 0;
    for (int i = 0; i < cone.site_count; ++i) {
        if (cone.sites[i].address != p) continue;
        const uint32_t tagged = pc | 0x80000000u;
        std::memcpy(out, &tagged, 4);
        std::memcpy(static_cast<uint8_t*>(out) + 8, cone.sites[i].counters, sizeof cone.sites[i].counters);
        return 1;
    }
    return 0;
}

}  // extern "C"
