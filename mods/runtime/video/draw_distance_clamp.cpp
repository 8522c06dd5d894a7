// Draw-distance clamp table.
#include "mods/runtime/video/draw_distance_clamp.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMaxClampSites = 256;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

std::vector<PSXDrawDistanceClampSite> s_sites;

}  // namespace

const std::vector<PSXDrawDistanceClampSite>& psx_draw_distance_clamp_sites() { return s_sites; }
void psx_draw_distance_clamp_sites_reset() { s_sites.clear(); }

extern "C" int psx_draw_distance_set_clamp_sites(const PSXDrawDistanceClampSite* sites, int count) {
    s_sites.clear();
    if (sites == nullptr || count < 0) count = 0;
    if (count > kMaxClampSites) {
        std::fprintf(stderr, "psxzorv: [[draw_distance.clamp]] lists %d sites; keeping the first %d\n", count,
                     kMaxClampSites);
        count = kMaxClampSites;
    }
    for (int i = 0; i < count; ++i) {
        PSXDrawDistanceClampSite site = sites[i];
        site.address &= kPhysicalMask;
        s_sites.push_back(site);
    }
    std::stable_sort(s_sites.begin(), s_sites.end(),
                     [](const auto& a, const auto& b) { return a.address < b.address; });
    return int(s_sites.size());
}
