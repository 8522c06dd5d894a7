// Audit of mod plugin declarations against the plugins this build registers.
#pragma once

#include <string>
#include <vector>

namespace PSXZorvV4 {

struct ModPluginAudit {
    std::vector<std::string> undeclared;  // registered but declared by no manifest
    std::vector<std::string> declared;
    std::vector<std::string> errors;
    size_t manifests = 0;
};

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& folders);

}  // namespace PSXZorvV4
