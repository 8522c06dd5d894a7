// The registered in-game menu provider and disc operations, on the emulation thread.
#include "devices/input/menu_provider.h"

namespace {

constexpr uint32_t kProviderVersion = 2;

const PsxMenuProvider* s_provider = nullptr;
const void* s_disc_ops = nullptr;

}  // namespace

extern "C" int psx_menu_set_provider(const PsxMenuProvider* provider) {
    if (provider != nullptr && provider->version != kProviderVersion) return 0;
    s_provider = provider;
    return 1;
}

extern "C" const PsxMenuProvider* psx_menu_provider(void) { return s_provider; }

extern "C" void psx_menu_set_disc_ops(const void* ops) { s_disc_ops = ops; }

extern "C" const void* psx_menu_disc_ops(void) { return s_disc_ops; }
