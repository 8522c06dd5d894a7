// Mod-immediate selectors: the variant plugins choose per selector during activation, and the
// session flags around them.
#include "mods/runtime/hooks/mod_immediate_sites.h"

#include <algorithm>
#include <cstring>

#include "runtime/mod_guest_hooks.h"

uint32_t g_psx_mod_immediate_live = 0;

namespace {

constexpr uint32_t kSelectors = 64;
constexpr uint32_t kMaxVariant = 15;

uint8_t s_selectors[kSelectors] = {};
bool s_online = false;
bool s_activating = false;
bool s_invalid = false;

}  // namespace

// The interpreter patches fetched words only while patching is live.
void psx_mod_immediate_update_live() {
    bool chosen = false;
    for (const uint8_t v : s_selectors) chosen = chosen || v != 0;
    g_psx_mod_immediate_live = chosen && !psx_mod_immediate_sites().empty() ? 1 : 0;
    g_psx_mod_immediate_patch = g_psx_mod_immediate_live != 0 ? psx_mod_immediate_patch : nullptr;
}

extern "C" uint32_t psx_mod_immediate_patch(uint32_t pc, uint32_t word) {
    const std::vector<PSXModImmediateSite>& sites = psx_mod_immediate_sites();
    const uint32_t address = pc & 0x1FFFFFFFu;
    auto it = std::lower_bound(sites.begin(), sites.end(), address,
                               [](const PSXModImmediateSite& site, uint32_t a) { return site.address < a; });
    for (; it != sites.end() && it->address == address; ++it) {
        if (it->expected != word) continue;
        const uint32_t variant = psx_mod_immediate_select(it->group);
        if (variant == 0 || variant > it->value_count) return word;
        return (word & 0xFFFF0000u) | it->values[variant - 1];
    }
    return word;
}

extern "C" int psx_mod_immediate_select(uint32_t index) { return index < kSelectors ? s_selectors[index] : 0; }

extern "C" int psx_mod_immediate_selector(uint32_t index) { return psx_mod_immediate_select(index); }

extern "C" int psx_mod_set_immediate_selector(uint32_t index, uint32_t variant) {
    if (index >= kSelectors || variant > kMaxVariant || !s_activating) return 0;
    if (variant != 0 && s_online) {
        s_invalid = true;
        return 0;
    }
    s_selectors[index] = uint8_t(variant);
    psx_mod_immediate_update_live();
    return psx_mod_immediate_sites().empty() ? 0 : 1;
}

extern "C" void psx_mod_immediate_reset(void) {
    std::memset(s_selectors, 0, sizeof s_selectors);
    s_online = s_activating = s_invalid = false;
    g_psx_mod_immediate_live = 0;
    g_psx_mod_immediate_patch = nullptr;
}

extern "C" void psx_mod_immediate_begin_session(int online) {
    std::memset(s_selectors, 0, sizeof s_selectors);
    s_activating = s_invalid = false;
    psx_mod_immediate_update_live();
    s_online = online != 0;
}

extern "C" void psx_mod_immediate_begin_activation(void) { s_activating = true; }
extern "C" void psx_mod_immediate_end_activation(void) { s_activating = false; }
extern "C" int psx_mod_immediate_session_valid(void) { return s_invalid ? 0 : 1; }
