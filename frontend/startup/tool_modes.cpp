// The tool modes of the command line that do their work and end the process.
#include "frontend/startup/tool_modes.h"

#include <cstdio>
#include <cstring>

#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/disc_path.h"
#include "mods/runtime/mod_audit.h"
#include "mods/runtime/plugin_registry.h"

int find_mod_plugin_audit(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--audit-mod-plugins") == 0) return i;
    }
    return 0;
}

int run_mod_plugin_audit(int argc, char** argv, int at) {
    std::vector<std::string> folders;
    for (int i = at + 1; i < argc && std::strncmp(argv[i], "--", 2) != 0; ++i) folders.emplace_back(argv[i]);
    const PSXZorvV4::ModPluginAudit audit = PSXZorvV4::mod_audit_registered_plugins(folders);
    const size_t registered = PSXZorvV4::mod_registered_plugin_ids().size();
    std::printf("mod plugin audit: %zu manifest(s), %zu declared id(s), %zu registered id(s)\n", audit.manifests,
                audit.declared.size(), registered);
    for (const std::string& error : audit.errors) std::printf("  manifest error: %s\n", error.c_str());
    for (const std::string& id : audit.undeclared) std::printf("  UNDECLARED (can never run): %s\n", id.c_str());
    const bool pass = !folders.empty() && audit.errors.empty() && audit.undeclared.empty();
    std::printf("mod plugin audit: %s\n", pass ? "PASS" : "FAIL");
    std::fflush(stdout);
    return pass ? 0 : 1;
}

int run_launcher_disc_check(const StartupState& state) {
    const std::string title_id = state.config ? state.config->id : std::string();
    const std::string disc = state.options.disc ? PSXZorvV4::resolve_disc_path(*state.options.disc).mount_path
                                                : state.chosen_disc;
    const PSXZorvV4::DiscIdentity identity = PSXZorvV4::identify_disc(disc, title_id, 0, false, false);
    const bool serial_found = !identity.boot_serial.empty();
    const bool serial_ok = title_id.empty() || identity.serial_matched;
    // 1 ok, 2 warning (readable but no volume), 3 refused (unreadable or another game's disc).
    const int verdict = !identity.opened || !serial_ok ? 3 : identity.iso_found ? 1 : 2;
    const bool crc_required = state.config && state.config->has_disc_crc;
    std::printf("launcher-disc-check expected=%s serial=%s verdict=%d iso=%d handoff=%d crc_required=%d config=%s\n",
                title_id.c_str(), identity.boot_serial.c_str(), verdict, serial_found ? 1 : 0, 0, crc_required ? 1 : 0,
                state.active_config_path.c_str());
    std::fflush(stdout);
    return serial_found && verdict == 1 ? 0 : 1;
}
