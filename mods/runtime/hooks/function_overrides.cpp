// Function overrides that plugins register, and their arming for the plugins of the plan.
#include "mods/runtime/hooks/function_overrides.h"

#include <vector>

#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"

namespace PSXZorvV4 {

// One override as its plugin registered it; armed while the runtime's table holds it for the plan.
struct FunctionOverridePlugin {
    std::string name;
    std::string plugin_id;
    uint32_t address = 0;
    PsxFuncOverrideHandler handler = nullptr;
    uint32_t guard_words[4] = {};
    int guard_count = 0;
    int cycles = 0;
    bool armed = false;
};

namespace {

std::vector<FunctionOverridePlugin>& overrides() {
    static std::vector<FunctionOverridePlugin> list;
    return list;
}

// The handler in the plan plugin's context, with the guest CPU state finishable.
int invoke_package_override(CPUState* cpu, PsxFuncOverrideHandler handler, void* context) {
    int result = 0;
    run_in_plugin_context(static_cast<const ModResolution::Plugin*>(context), cpu,
                          [&] { result = handler(cpu) != 0 ? 1 : 0; });
    return result;
}

}  // namespace

void disarm_function_overrides() {
    func_override_reset_package_armed();
    for (FunctionOverridePlugin& entry : overrides()) entry.armed = false;
}

bool arm_function_overrides(const ModResolution& plan, bool netplay_view, std::string& error) {
    for (FunctionOverridePlugin& entry : overrides()) {
        const ModResolution::Plugin* owner = nullptr;
        for (const ModResolution::Plugin& plugin : plan.plugins) {
            if (plugin.id == entry.plugin_id) {
                owner = &plugin;
                break;
            }
        }
        if (owner == nullptr) continue;
        const int result =
            netplay_view ? 2
                         : func_override_add_package_scoped(entry.name.c_str(), entry.address, entry.handler,
                                                            entry.guard_count != 0 ? entry.guard_words : nullptr,
                                                            uint32_t(entry.guard_count), entry.cycles,
                                                            invoke_package_override,
                                                            const_cast<ModResolution::Plugin*>(owner));
        if (result != 0) {
            error = "Cannot arm function override " + entry.name + " (registration error " + std::to_string(result) +
                    ")";
            return false;
        }
        entry.armed = true;
    }
    return true;
}

void mod_clear_function_overrides_for_tests() {
    disarm_function_overrides();
    overrides().clear();
}

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" int psx_mod_register_function_override(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                                   const uint32_t* guard, int guard_count, int cycles) {
    if (name == nullptr || name[0] == '\0' || (address & 0x1FFFFFFFu) == 0 || (address & 3u) != 0 ||
        handler == nullptr || guard_count > 4 || guard_count < 0 || (guard == nullptr && guard_count != 0) ||
        cycles < -1)
        return 0;
    const std::string full = name;
    const size_t colon = full.find(':');
    const std::string plugin_id = full.substr(0, colon);
    if (plugin_id.empty() || (colon != std::string::npos && colon + 1 == full.size())) return 0;
    for (const FunctionOverridePlugin& entry : overrides()) {
        if (entry.name == full && entry.address == address) return 0;
    }
    FunctionOverridePlugin entry;
    entry.name = full;
    entry.plugin_id = plugin_id;
    entry.address = address;
    entry.handler = handler;
    for (int i = 0; i < guard_count; ++i) entry.guard_words[i] = guard[i];
    entry.guard_count = guard_count;
    entry.cycles = cycles;
    overrides().push_back(entry);
    mod_register_function_override_marker(plugin_id);
    return 1;
}
