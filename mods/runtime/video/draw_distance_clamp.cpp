// Draw-distance clamp table.
#include "mods/runtime/video/draw_distance_clamp.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMaxClampSites = 256;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

std::vector<PSXDrawDistanceClampSite> s_sites;

void update_live() { g_psx_draw_distance_clamp_live = g_psx_draw_distance_clamp != 0 && !s_sites.empty() ? 1 : 0; }

}  // namespace

extern "C" {
uint32_t g_psx_draw_distance_clamp = 0;
uint32_t g_psx_draw_distance_clamp_live = 0;
}

void psx_draw_distance_clamp_sites_reset() {
    s_sites.clear();
    update_live();
}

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
    update_live();
    return int(s_sites.size());
}

extern "C" int psx_draw_distance_clamp_site_count(void) { return int(s_sites.size()); }

extern "C" const PSXDrawDistanceClampSite* psx_draw_distance_clamp_find(uint32_t pc, uint32_t word) {
    const uint32_t address = pc & kPhysicalMask;
    const auto at = std::lower_bound(s_sites.begin(), s_sites.end(), address,
                                     [](const PSXDrawDistanceClampSite& site, uint32_t a) { return site.address < a; });
    return at != s_sites.end() && at->address == address && at->expected == word ? &*at : nullptr;
}

extern "C" int psx_mod_set_draw_distance_clamp(int enable) {
    g_psx_draw_distance_clamp = enable != 0 ? 1 : 0;
    update_live();
    return s_sites.empty() ? 0 : 1;
}

extern "C" int psx_mod_draw_distance_clamp_enabled(void) { return int(g_psx_draw_distance_clamp); }
