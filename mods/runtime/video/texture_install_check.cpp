// The replacement-texture install check of a plan's texture feature, with its validation cache.
#include "mods/runtime/video/texture_install_check.h"

#include "config/toml_read.h"
#include "gpu/hd_textures/hd_textures_session.h"

namespace PSXZorvV4 {

namespace {

bool read_pack_ids(const std::string& manifest, std::vector<std::string>* ids) {
    try {
        *ids = toml_strings(parse_toml_file(manifest), "game_ids");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void texture_pack_ids_reader_install() { gpu_hd_textures_set_pack_ids_reader(read_pack_ids); }

TextureValidationCache& texture_validation_cache() {
    static TextureValidationCache cache;
    return cache;
}

bool texture_install_check(const ModPackageManager& store, const ModPackage& package, const std::string& feature,
                           std::string* message, bool recheck) {
    if (store.feature_option_value(package.id, feature, "replacements") == "false") return true;
    texture_pack_ids_reader_install();
    for (const ModResource& resource : package.resources) {
        if (resource.feature != feature || resource.texture_game_id.empty()) continue;
        const std::string path = store.feature_resource_path(package.id, feature, resource.id);
        const std::string key = resource.texture_game_id + "\n" + path;
        TextureValidationCache& cache = texture_validation_cache();
        auto found = cache.find(key);
        if (found == cache.end() || recheck) {
            char pack[4096], verdict[1024];
            const int passed = gpu_hd_textures_validate_install(path.c_str(), resource.texture_game_id.c_str(), pack,
                                                                sizeof pack, verdict, sizeof verdict);
            found = cache.insert_or_assign(key, std::make_pair(passed != 0, std::string(verdict))).first;
        }
        if (!found->second.first) {
            if (message) *message = found->second.second;
            return false;
        }
    }
    return true;
}

}  // namespace PSXZorvV4
