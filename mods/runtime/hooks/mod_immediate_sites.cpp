// Mod-immediate site table.
#include "mods/runtime/hooks/mod_immediate_sites.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMaxSites = 4096;
constexpr uint32_t kMaxGroup = 63;
constexpr uint32_t kMaxValues = 15;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

std::vector<PSXModImmediateSite> s_sites;

}  // namespace

const std::vector<PSXModImmediateSite>& psx_mod_immediate_sites() { return s_sites; }
void psx_mod_immediate_sites_reset() {
    s_sites.clear();
    psx_mod_immediate_update_live();
}

extern "C" int psx_mod_immediate_set_sites(const PSXModImmediateSite* sites, int count) {
    s_sites.clear();
    if (sites == nullptr || count < 0) count = 0;
    if (count > kMaxSites) {
        std::fprintf(stderr, "psxzorv: [[mod_immediate.sites]] lists %d sites; keeping the first %d\n", count,
                     kMaxSites);
        count = kMaxSites;
    }
    for (int i = 0; i < count; ++i) {
        PSXModImmediateSite site = sites[i];
        if (site.group > kMaxGroup || site.value_count < 1 || site.value_count > kMaxValues) continue;
        site.address &= kPhysicalMask;
        s_sites.push_back(site);
    }
    std::stable_sort(s_sites.begin(), s_sites.end(), [](const auto& a, const auto& b) {
        return a.address != b.address ? a.address < b.address : a.expected < b.expected;
    });
    psx_mod_immediate_update_live();
    return int(s_sites.size());
}

extern "C" int psx_mod_immediate_site_count(void) { return int(s_sites.size()); }
