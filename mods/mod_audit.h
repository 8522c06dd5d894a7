// Audit of mod plugin declarations against the plugins this build registers.
#pragma once

#include <string>
#include <vector>

namespace PSXZorvV4 {

struct ModPluginAudit {
    size_t manifests = 0;
    std::vector<std::string> declared_ids;
    std::vector<std::string> undeclared_ids;  // declared but never registered
    std::vector<std::string> errors;
};

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& folders);
std::vector<std::string> mod_registered_plugin_ids();

}  // namespace PSXZorvV4
