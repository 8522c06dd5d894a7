// Mod-immediate selectors: the variant plugins choose per selector during activation, and the
// session flags around them.
#include "mods/runtime/hooks/mod_immediate_sites.h"

#include <cstring>

uint32_t g_psx_mod_immediate_live = 0;

namespace {

constexpr uint32_t kSelectors = 64;
constexpr uint32_t kMaxVariant = 15;

uint8_t s_selectors[kSelectors] = {};
bool s_online = false;
bool s_activating = false;
bool s_invalid = false;

}  // namespace

void psx_mod_immediate_update_live() {
    bool chosen = false;
    for (const uint8_t v : s_selectors) chosen = chosen || v != 0;
    g_psx_mod_immediate_live = chosen && !psx_mod_immediate_sites().empty() ? 1 : 0;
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
