// Audit of mod plugin declarations: this build registers no plugins and reads no manifest's
// plugin list; it counts the package manifests and reports folders that cannot be audited.
#include "mods/mod_audit.h"
#include "mods/mod_services.h"

#include <filesystem>

namespace PSXZorvV4 {

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    ModPluginAudit audit;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            audit.errors.push_back(folder + ": not a folder");
            continue;
        }
        if (fs::is_regular_file(fs::path(folder) / "manifest.toml", ec)) ++audit.manifests;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec) && fs::is_regular_file(it->path() / "manifest.toml", ec)) ++audit.manifests;
        }
    }
    return audit;
}

std::vector<std::string> mod_registered_plugin_ids() { return {}; }

bool mod_plugin_registered(const std::string&) { return false; }

}  // namespace PSXZorvV4
