// Far geometry of RTPS/RTPT: which horizontal factor a vertex takes by its depth, the SZ
// statistics and the dome probe table.
#include "gpu/gte/gte_far_geometry.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "gpu/gte/gte_dome_sites.h"
#include "gpu/widescreen/ws_scene.h"

namespace {

using PSXZorv::GTE::Ratio;

constexpr int32_t kFarThreshold = 900;
constexpr int kProbeEntries = 48;
constexpr int32_t kProbeLimit = 4000;
// Widest and tallest display side the dome ratio takes.
constexpr int32_t kDomeSideLimit = 65535;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

struct SzStats {
    uint32_t minimum = 0x7FFFFFFFu;
    int32_t maximum = 0;
    int32_t count = 0;
    uint32_t far = 0;
};

struct ProbeEntry {
    uint32_t address, count, maximum;
};

struct FarGeometry {
    int32_t threshold = kFarThreshold;
    bool suppress = false;
    bool dome = false;
    Ratio dome_ratio;
    bool probe = false;
    int32_t probe_limit = kProbeLimit;
    ProbeEntry entries[kProbeEntries] = {};
    SzStats stats;
};

FarGeometry s_far;

void count_vertex(uint32_t sz3) {
    SzStats& s = s_far.stats;
    s.minimum = std::min(s.minimum, sz3);
    s.maximum = std::max(s.maximum, int32_t(sz3));
    if (s.count < INT32_MAX) ++s.count;
}

bool far(uint32_t sz3) { return int64_t{sz3} >= s_far.threshold; }

// The dome factor for a far vertex while the expansion is on and the scene presents wide.
Ratio dome_rule(uint32_t sz3, bool count) {
    if (!s_far.dome || !s_far.dome_ratio.applies() || gpu_ws_present_native_43()) return Ratio{};
    if (count) count_vertex(sz3);
    if (!far(sz3)) return Ratio{};
    if (count && s_far.stats.far < UINT32_MAX) ++s_far.stats.far;
    return s_far.dome_ratio;
}

// The dome-site list is compared with the site value minus 8 (the return address of the call).
bool dome_site() {
    const std::vector<uint32_t>& sites = gte_ws_dome_sites();
    const uint32_t site = (PSXZorv::GTE::kProjectionSite - 8) & kPhysicalMask;
    return std::find(sites.begin(), sites.end(), site) != sites.end();
}

}  // namespace

namespace PSXZorv::GTE {

Ratio far_x_factor(const Ratio& aspect, uint32_t sz3, bool count) {
    if (dome_site()) return dome_rule(sz3, count);
    if (s_far.suppress && aspect.applies()) {
        if (count) count_vertex(sz3);
        if (!far(sz3)) return aspect;
        if (count) ++s_far.stats.far;
        return dome_rule(sz3, count);
    }
    if (aspect.applies()) return aspect;
    return dome_rule(sz3, count);
}

bool far_geometry_in_use() { return (s_far.dome && s_far.dome_ratio.applies()) || s_far.probe; }

void dome_probe_note(uint32_t sz3) {
    if (!s_far.probe || int64_t{sz3} < s_far.probe_limit) return;
    ProbeEntry* slot = nullptr;
    for (ProbeEntry& e : s_far.entries) {
        if (e.count != 0 && e.address == kProjectionSite) {
            slot = &e;
            break;
        }
    }
    if (slot == nullptr) {
        for (ProbeEntry& e : s_far.entries) {
            if (e.count == 0) {
                slot = &e;
                break;
            }
        }
    }
    if (slot == nullptr) return;
    slot->address = kProjectionSite;
    ++slot->count;
    slot->maximum = std::max(slot->maximum, sz3);
}

void far_geometry_reset() {
    s_far = FarGeometry{};
    projection_hook_refresh();
}

}  // namespace PSXZorv::GTE

extern "C" void gte_ws_set_far_threshold(int32_t threshold) { s_far.threshold = threshold; }

extern "C" int32_t gte_ws_get_far_threshold(void) { return s_far.threshold; }

extern "C" void gte_ws_set_suppress(int on) { s_far.suppress = on != 0; }

extern "C" void gte_ws_set_dome_expand(int32_t on, int32_t width, int32_t height) {
    s_far.dome = on != 0;
    s_far.dome_ratio = Ratio{};
    if (width > 0 && height > 0 && width <= kDomeSideLimit && height <= kDomeSideLimit &&
        3 * int64_t{width} > 4 * int64_t{height}) {
        const int64_t num = 3 * int64_t{width}, den = 4 * int64_t{height}, g = std::gcd(num, den);
        s_far.dome_ratio = Ratio{num / g, den / g};
    }
    PSXZorv::GTE::projection_hook_refresh();
}

extern "C" void gte_ws_get_sz_stats(uint32_t* minimum, int32_t* maximum, int32_t* count, uint32_t* far) {
    const SzStats& s = s_far.stats;
    if (minimum) *minimum = s.count == 0 ? 0 : s.minimum;
    if (maximum) *maximum = s.maximum;
    if (count) *count = s.count;
    if (far) *far = s.far;
    s_far.stats = SzStats{};
}

extern "C" void gte_dome_probe(int on, int limit) {
    s_far.probe = on != 0;
    if (limit >= 1) s_far.probe_limit = limit;
    if (s_far.probe) std::fill(std::begin(s_far.entries), std::end(s_far.entries), ProbeEntry{});
    PSXZorv::GTE::projection_hook_refresh();
}

extern "C" int gte_dome_probe_dump(uint32_t* addresses, uint32_t* counts, uint32_t* maxima, int capacity) {
    int n = 0;
    for (const ProbeEntry& e : s_far.entries) {
        if (n >= capacity) break;
        if (e.count == 0) continue;
        if (addresses) addresses[n] = e.address;
        if (counts) counts[n] = e.count;
        if (maxima) maxima[n] = e.maximum;
        ++n;
    }
    return n;
}
