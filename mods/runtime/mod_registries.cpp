// The process-wide registries of media preparers and built-in resolvers.
#include <map>

#include "mods/runtime/mod_services.h"
#include "mods/runtime/plugin_registry.h"

namespace PSXZorvV4 {

namespace {

std::map<std::string, MediaPreparer>& preparers() {
    static std::map<std::string, MediaPreparer> registry;
    return registry;
}

std::map<std::string, ModBuiltinResolver>& resolvers() {
    static std::map<std::string, ModBuiltinResolver> registry;
    return registry;
}

}  // namespace

bool mod_register_media_preparer(const std::string& id, ModPrepareCallable first, ModPrepareCallable second) {
    if (!valid_mod_id(id) || !first || preparers().count(id) != 0) return false;
    preparers().emplace(id, MediaPreparer{std::move(first), std::move(second)});
    return true;
}

const MediaPreparer* find_media_preparer(const std::string& id) {
    const auto found = preparers().find(id);
    return found == preparers().end() ? nullptr : &found->second;
}

bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolver resolver) {
    if (!valid_mod_id(id) || !resolver || resolvers().count(id) != 0) return false;
    resolvers().emplace(id, std::move(resolver));
    return true;
}

const ModBuiltinResolver* find_builtin_resolver(const std::string& id) {
    const auto found = resolvers().find(id);
    return found == resolvers().end() ? nullptr : &found->second;
}

void mod_clear_builtin_resolvers_for_tests() { resolvers().clear(); }

}  // namespace PSXZorvV4
