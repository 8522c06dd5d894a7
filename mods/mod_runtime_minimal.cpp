// The mod runtime without mod packages: start-up refuses an existing mods folder, flags are kept.
#include "mods/mod_runtime.h"

namespace PSXZorvV4 {

namespace {

bool s_hide_hidden_features = false;
bool s_content_negotiation = false;

}  // namespace

bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string&, uint32_t, const std::string&,
                            std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(mods_root, ec)) return true;
    if (error) *error = "this build cannot run mod packages; " + mods_root.string() + " is not loaded";
    return false;
}

void mod_runtime_set_hide_hidden_features(bool hide) { s_hide_hidden_features = hide; }
bool mod_runtime_hide_hidden_features() { return s_hide_hidden_features; }
void mod_runtime_set_netplay_content_negotiation(bool on) { s_content_negotiation = on; }
bool mod_runtime_netplay_content_negotiation() { return s_content_negotiation; }

}  // namespace PSXZorvV4
