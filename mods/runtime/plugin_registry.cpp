// The plugin registry and the audit of registered ids against the manifests that declare them.
#include "mods/runtime/plugin_registry.h"

#include <filesystem>
#include <map>
#include <set>

#include "mods/runtime/mod_audit.h"
#include "mods/runtime/mod_services.h"
#include "mods/package_store/package_manager.h"

namespace PSXZorvV4 {

namespace {

struct RegisteredPlugin {
    PsxModPluginFn savestate = nullptr;
    PsxModPluginFn activation = nullptr;
    PsxModPluginFn session_reset = nullptr;
    PsxModPluginFn vblank = nullptr;
    PsxModPcmFn pcm = nullptr;
    std::vector<ModFunctionEntryHook> function_hooks;
    std::vector<ModFunctionEntryHook> guest_functions;
    std::vector<ModInstructionHook> address_hooks;
    bool function_override = false;
};

std::map<std::string, RegisteredPlugin>& registry() {
    static std::map<std::string, RegisteredPlugin> plugins;
    return plugins;
}

std::map<std::string, PsxModOptionChangedFn>& option_callbacks() {
    static std::map<std::string, PsxModOptionChangedFn> callbacks;
    return callbacks;
}

const RegisteredPlugin* find_plugin(const std::string& id) {
    const auto found = registry().find(id);
    return found == registry().end() ? nullptr : &found->second;
}

template <typename Fn>
bool register_single(const std::string& id, Fn fn, Fn RegisteredPlugin::*slot) {
    if (!valid_mod_id(id) || fn == nullptr) return false;
    RegisteredPlugin& plugin = registry()[id];
    if (plugin.*slot != nullptr) return false;
    plugin.*slot = fn;
    return true;
}

bool register_function_hook(const std::string& id, uint32_t address, PsxModEntryFn entry, PsxModFilterFn filter) {
    if (!valid_mod_id(id) || (entry == nullptr && filter == nullptr) || address == 0) return false;
    RegisteredPlugin& plugin = registry()[id];
    for (const ModFunctionEntryHook& hook : plugin.function_hooks) {
        if ((hook.address & 0x1FFFFFFFu) == (address & 0x1FFFFFFFu)) return false;
    }
    plugin.function_hooks.push_back({address, entry, filter});
    return true;
}

// Main RAM and its mirrors, word-aligned, below the cached-segment end.
bool instruction_address_ok(uint32_t address) {
    return address < 0xC0000000u && (address & 3u) == 0 && (address & 0x1F800000u) == 0;
}

bool load_or_store(uint32_t word) {
    const uint32_t op = word >> 26;
    return (op >= 0x20 && op <= 0x26) || (op >= 0x28 && op <= 0x2B) || op == 0x2E || op == 0x32 || op == 0x3A;
}

bool has_callbacks(const RegisteredPlugin& p) {
    return p.savestate || p.activation || p.session_reset || p.vblank || p.pcm || !p.function_hooks.empty() ||
           !p.guest_functions.empty() || !p.address_hooks.empty();
}

}  // namespace

bool mod_register_activation_plugin(const std::string& id, PsxModPluginFn fn) {
    return register_single(id, fn, &RegisteredPlugin::activation);
}
bool mod_register_session_reset_plugin(const std::string& id, PsxModPluginFn fn) {
    return register_single(id, fn, &RegisteredPlugin::session_reset);
}
bool mod_register_vblank_plugin(const std::string& id, PsxModPluginFn fn) {
    return register_single(id, fn, &RegisteredPlugin::vblank);
}
bool mod_register_pcm_plugin(const std::string& id, PsxModPcmFn fn) {
    return register_single(id, fn, &RegisteredPlugin::pcm);
}
bool mod_register_savestate_plugin(const std::string& id, PsxModPluginFn fn) {
    return register_single(id, fn, &RegisteredPlugin::savestate);
}

bool mod_register_function_entry_plugin(const std::string& id, uint32_t address, PsxModEntryFn fn) {
    return fn != nullptr && register_function_hook(id, address, fn, nullptr);
}

bool mod_register_function_filter_plugin(const std::string& id, uint32_t address, PsxModFilterFn fn) {
    return fn != nullptr && register_function_hook(id, address, nullptr, fn);
}

bool mod_register_guest_function_plugin(const std::string& id, uint32_t address, PsxModEntryFn fn) {
    const uint32_t physical = address & 0x1FFFFFFFu;
    if (!valid_mod_id(id) || fn == nullptr || address >= 0xC0000000u || (address & 3u) != 0 ||
        (physical >> 24) != 0x0Fu) {
        return false;
    }
    RegisteredPlugin& plugin = registry()[id];
    for (const auto& [other_id, other] : registry()) {
        for (const ModFunctionEntryHook& hook : other.guest_functions) {
            if (hook.address == physical) return false;
        }
    }
    plugin.guest_functions.push_back({physical, fn, nullptr});
    return true;
}

bool mod_register_instruction_plugin(const std::string& id, uint32_t address, uint32_t word, PsxModEntryFn fn) {
    if (!valid_mod_id(id) || fn == nullptr || !instruction_address_ok(address)) return false;
    const uint32_t physical = address & 0x1FFFFFFCu;
    RegisteredPlugin& plugin = registry()[id];
    for (const ModInstructionHook& hook : plugin.address_hooks) {
        if (hook.address == physical) return false;
    }
    plugin.address_hooks.push_back({physical, word, fn, nullptr});
    return true;
}

bool mod_register_memory_address_plugin(const std::string& id, uint32_t address, uint32_t word,
                                        PsxModMemoryAddressFn fn) {
    if (!valid_mod_id(id) || fn == nullptr || !load_or_store(word) || !instruction_address_ok(address)) return false;
    const uint32_t physical = address & 0x1FFFFFFCu;
    RegisteredPlugin& plugin = registry()[id];
    for (const ModInstructionHook& hook : plugin.address_hooks) {
        if (hook.address == physical && hook.word == word && hook.memory_address != nullptr) return false;
    }
    plugin.address_hooks.push_back({physical, word, nullptr, fn});
    return true;
}

bool mod_register_option_changed_plugin(const std::string& id, PsxModOptionChangedFn fn) {
    if (id.empty() || fn == nullptr) return false;
    option_callbacks()[id] = fn;
    return true;
}

bool mod_register_function_override_marker(const std::string& id) {
    if (!valid_mod_id(id)) return false;
    RegisteredPlugin& plugin = registry()[id];
    const bool was = plugin.function_override;
    plugin.function_override = true;
    return !was;
}

bool mod_plugin_registered(const std::string& id) {
    const RegisteredPlugin* plugin = find_plugin(id);
    return plugin != nullptr && (has_callbacks(*plugin) || plugin->function_override);
}

std::vector<std::string> mod_registered_plugin_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, plugin] : registry()) {
        if (has_callbacks(plugin)) ids.push_back(id);
    }
    return ids;
}

PsxModPcmFn mod_pcm_callback(const std::string& id) {
    const RegisteredPlugin* plugin = find_plugin(id);
    return plugin ? plugin->pcm : nullptr;
}

PsxModOptionChangedFn mod_option_changed_callback(const std::string& id) {
    const auto found = option_callbacks().find(id);
    return found == option_callbacks().end() ? nullptr : found->second;
}

std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id) {
    const RegisteredPlugin* plugin = find_plugin(id);
    return plugin ? plugin->function_hooks : std::vector<ModFunctionEntryHook>{};
}

std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id) {
    const RegisteredPlugin* plugin = find_plugin(id);
    return plugin ? plugin->guest_functions : std::vector<ModFunctionEntryHook>{};
}

std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id) {
    const RegisteredPlugin* plugin = find_plugin(id);
    return plugin ? plugin->address_hooks : std::vector<ModInstructionHook>{};
}

bool mod_plugin_has_vblank(const std::string& id) {
    const RegisteredPlugin* plugin = find_plugin(id);
    return plugin != nullptr && plugin->vblank != nullptr;
}

void mod_invoke_activation_plugin(const std::string& id) {
    const RegisteredPlugin* plugin = find_plugin(id);
    if (plugin && plugin->activation) plugin->activation();
}

void mod_invoke_vblank_plugin(const std::string& id) {
    const RegisteredPlugin* plugin = find_plugin(id);
    if (plugin && plugin->vblank) plugin->vblank();
}

void mod_invoke_savestate_plugin(const std::string& id) {
    const RegisteredPlugin* plugin = find_plugin(id);
    if (plugin && plugin->savestate) plugin->savestate();
}

void mod_reset_plugin_sessions() {
    for (const auto& [id, plugin] : registry()) {
        if (plugin.session_reset) plugin.session_reset();
    }
}

void mod_clear_plugins_for_tests() {
    registry().clear();
    option_callbacks().clear();
}

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    ModPluginAudit audit;
    std::set<std::string> declared;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            audit.errors.push_back(folder + ": not a directory");
            continue;
        }
        fs::recursive_directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code file_ec;
            if (it->path().filename() != "manifest.toml" || !it->is_regular_file(file_ec)) continue;
            ModPackage package;
            std::string error;
            if (!ModPackageManager::read_manifest(it->path(), package, &error)) {
                audit.errors.push_back(it->path().string() + ": " + error);
                continue;
            }
            ++audit.manifests;
            for (const ModPlugin& plugin : package.plugins) declared.insert(plugin.id);
        }
        if (ec) audit.errors.push_back(folder + ": " + ec.message());
    }
    audit.declared.assign(declared.begin(), declared.end());
    for (const std::string& id : mod_registered_plugin_ids()) {
        if (declared.count(id) == 0) audit.undeclared.push_back(id);
    }
    return audit;
}

}  // namespace PSXZorvV4

extern "C" {

int psx_mod_register_activation_plugin(const char* id, PsxModPluginFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_activation_plugin(id, fn);
}
int psx_mod_register_session_reset_plugin(const char* id, PsxModPluginFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_session_reset_plugin(id, fn);
}
int psx_mod_register_vblank_plugin(const char* id, PsxModPluginFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_vblank_plugin(id, fn);
}
int psx_mod_register_pcm_plugin(const char* id, PsxModPcmFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_pcm_plugin(id, fn);
}
int psx_mod_register_savestate_plugin(const char* id, PsxModPluginFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_savestate_plugin(id, fn);
}
int psx_mod_register_function_entry_plugin(const char* id, uint32_t address, PsxModEntryFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_function_entry_plugin(id, address, fn);
}
int psx_mod_register_function_filter_plugin(const char* id, uint32_t address, PsxModFilterFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_function_filter_plugin(id, address, fn);
}
int psx_mod_register_guest_function_plugin(const char* id, uint32_t address, PsxModEntryFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_guest_function_plugin(id, address, fn);
}
int psx_mod_register_instruction_plugin(const char* id, uint32_t address, uint32_t word, PsxModEntryFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_instruction_plugin(id, address, word, fn);
}
int psx_mod_register_memory_address_plugin(const char* id, uint32_t address, uint32_t word, PsxModMemoryAddressFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_memory_address_plugin(id, address, word, fn);
}
int psx_mod_register_option_changed_plugin(const char* id, PsxModOptionChangedFn fn) {
    return id != nullptr && PSXZorvV4::mod_register_option_changed_plugin(id, fn);
}

}  // extern "C"
