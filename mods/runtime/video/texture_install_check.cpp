// The replacement-texture install check of a plan's texture feature, with its validation cache.
#include "mods/runtime/video/texture_install_check.h"

#include "config/toml_read.h"
#include "gpu/hd_textures/hd_textures_session.h"

namespace PSXZorvV4 {

namespace {

bool read_pack_ids(const std::string& manifest, std::vector<std::string>* ids, std::string* error) {
    try {
        *ids = toml_strings(parse_toml_file(manifest), "game_ids");
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

}  // namespace

void texture_pack_ids_reader_install() { gpu_hd_textures_set_pack_ids_reader(read_pack_ids); }

TextureValidationCache& texture_validation_cache() {
    static TextureValidationCache cache;
    return cache;
}

const TextureValidation& texture_validate(const std::string& game_id, const std::string& path, bool recheck) {
    TextureValidationCache& cache = texture_validation_cache();
    const std::string key = game_id + "\n" + path;
    auto found = cache.find(key);
    if (found == cache.end() || recheck) {
        texture_pack_ids_reader_install();
        char pack[4096], verdict[1024];
        const int passed =
            gpu_hd_textures_validate_install(path.c_str(), game_id.c_str(), pack, sizeof pack, verdict, sizeof verdict);
        found = cache.insert_or_assign(key, TextureValidation{passed != 0, verdict, passed != 0 ? pack : ""}).first;
    }
    return found->second;
}

std::string texture_pack_folder(const std::string& path) {
    for (const auto& [key, check] : texture_validation_cache()) {
        const size_t line = key.find('\n');
        if (check.passed && line != std::string::npos && key.compare(line + 1, std::string::npos, path) == 0)
            return check.pack;
    }
    return path;
}

bool texture_install_check(const ModPackageManager& store, const ModPackage& package, const std::string& feature,
                           std::string* message, bool recheck) {
    if (store.feature_option_value(package.id, feature, "replacements") == "false") return true;
    for (const ModResource& resource : package.resources) {
        if (resource.feature != feature || resource.texture_game_id.empty()) continue;
        const std::string path = store.feature_resource_path(package.id, feature, resource.id);
        const TextureValidation& check = texture_validate(resource.texture_game_id, path, recheck);
        if (!check.passed) {
            if (message) *message = check.status;
            return false;
        }
    }
    return true;
}

}  // namespace PSXZorvV4
