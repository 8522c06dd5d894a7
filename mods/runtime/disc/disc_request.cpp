// The disc-request provider a plugin installs during activation, the front end's mounted-disc
// resolver and its progress heartbeat.
#include "mods/runtime/disc/disc_request.h"

#include <filesystem>

#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/runtime_mods.h"
#include "state/netplay.h"

namespace PSXZorvV4 {

namespace {

PsxModDiscRequestFn s_provider = nullptr;
const ModResolution::Plugin* s_provider_plugin = nullptr;
PsxModMountedDiscPathFn s_mounted_path = nullptr;
PsxModMountedDiscNumberFn s_mounted_number = nullptr;
PsxModProgressFn s_progress = nullptr;

}  // namespace

void forget_disc_request_provider() {
    s_provider = nullptr;
    s_provider_plugin = nullptr;
}

void forget_mounted_disc_resolver() {
    s_mounted_path = nullptr;
    s_mounted_number = nullptr;
}

std::string mounted_disc_path() {
    const RuntimeMods& mods = runtime_mods();
    if (s_mounted_path == nullptr) return !mods.effective_disc_path.empty() ? mods.effective_disc_path : mods.disc_path;
    const char* mounted = s_mounted_path();
    if (mounted == nullptr || *mounted == '\0') return {};
    std::error_code ec;
    if (!mods.effective_disc_path.empty() && std::filesystem::equivalent(mounted, mods.disc_path, ec) && !ec)
        return mods.effective_disc_path;
    return mounted;
}

PsxModProgressFn progress_hook() { return s_progress; }

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" void psx_mod_set_disc_request_provider(PsxModDiscRequestFn fn) {
    if (fn == nullptr) {
        forget_disc_request_provider();
        return;
    }
    const RuntimeMods& mods = runtime_mods();
    if (!plan_active() || !mods.activating || mods.current_plugin == nullptr || mods.netplay_view ||
        psx_netplay_active())
        return;
    s_provider = fn;
    s_provider_plugin = mods.current_plugin;
}

extern "C" int mod_runtime_disc_request(int* disc) {
    if (disc == nullptr) return 0;
    *disc = 0;
    if (s_provider == nullptr || !plan_active() || runtime_mods().netplay_view || psx_netplay_active() ||
        !psx_mod_game_started())
        return 0;
    int result = 0;
    run_in_plugin_context(s_provider_plugin, nullptr, [&] { result = s_provider(disc); });
    return result;
}

extern "C" void mod_runtime_set_mounted_disc_resolver(PsxModMountedDiscPathFn path, PsxModMountedDiscNumberFn number) {
    s_mounted_path = path;
    s_mounted_number = number;
}

extern "C" int psx_mod_mounted_disc(void) { return s_mounted_number != nullptr ? s_mounted_number() : 0; }

extern "C" void mod_runtime_set_progress_hook(PsxModProgressFn fn) { s_progress = fn; }
