// Dome call-site list.
#include "gpu/gte/gte_dome_sites.h"

#include <algorithm>

namespace {

constexpr int kMaxDomeSites = 32;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

std::vector<uint32_t> s_sites;

}  // namespace

const std::vector<uint32_t>& gte_ws_dome_sites() { return s_sites; }
void gte_ws_dome_sites_reset() { s_sites.clear(); }

extern "C" void gte_ws_configure_dome_sites(const uint32_t* sites, int count) {
    s_sites.clear();
    if (sites == nullptr) return;
    const int kept = std::clamp(count, 0, kMaxDomeSites);
    for (int i = 0; i < kept; ++i) s_sites.push_back(sites[i] & kPhysicalMask);
}
