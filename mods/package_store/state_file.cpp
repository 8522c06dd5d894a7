// state.toml: the player's stored selections, quick-mods flags and shared-source bindings.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/toml_read.h"
#include "mods/package_store/manifest_limits.h"
#include "mods/package_store/package_files.h"
#include "mods/package_store/package_manager.h"
#include "runtime/atomic_write.h"
#include "runtime/path_trust.h"

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

// A refusal of the state file's own rules, reported unchanged after the path.
struct StateRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string quote_toml(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            // Other control bytes are not allowed raw in a TOML string.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// An option or resource id as a key that reads back as one key: bare unless it holds a ".".
std::string toml_key(const std::string& id) {
    for (const char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return quote_toml(id);
    return id.empty() ? quote_toml(id) : id;
}

const char* boolean(bool value) { return value ? "true" : "false"; }

std::string state_text(const ModPackageManager& store) {
    std::string out = "format_version = 2\n";
    if (!store.quick_mods.empty()) {
        out += "\n[quick_mods]\n";
        for (const auto& [key, visible] : store.quick_mods) out += quote_toml(key) + " = " + boolean(visible) + "\n";
    }
    if (!store.shared_sources.empty()) {
        out += "\n[sources]\n";
        for (const auto& [id, path] : store.shared_sources) out += quote_toml(id) + " = " + quote_toml(path) + "\n";
    }
    for (const auto& [id, selection] : store.selections) {
        out += "\n[[package]]\nid = " + quote_toml(id) + "\n";
        if (!selection.version.empty()) out += "version = " + quote_toml(selection.version) + "\n";
        const ModPackage* package = find_selected(store.packages, id, selection);
        if (package != nullptr && package->features.size() == 1 && package->features[0].legacy) {
            out += std::string("enabled = ") + boolean(selection.enabled) + "\n";
            if (!selection.values.empty()) {
                out += "[package.values]\n";
                for (const auto& [option, value] : selection.values) out += toml_key(option) + " = " + quote_toml(value) + "\n";
            }
        }
    }
    for (const auto& [id, selection] : store.selections) {
        const ModPackage* package = find_selected(store.packages, id, selection);
        for (const auto& [feature_id, feature] : selection.features) {
            out += "\n[[feature]]\npackage_id = " + quote_toml(id) + "\nid = " + quote_toml(feature_id) + "\n";
            bool enabled = feature.enabled;
            if (!feature.enabled_set && package != nullptr) {
                for (const ModFeature& declared : package->features)
                    if (declared.id == feature_id) {
                        enabled = declared.default_enabled;
                        break;
                    }
            }
            out += std::string("enabled = ") + boolean(enabled) + "\n";
            if (!feature.values.empty()) {
                out += "[feature.values]\n";
                for (const auto& [option, value] : feature.values) out += toml_key(option) + " = " + quote_toml(value) + "\n";
            }
            if (!feature.resource_paths.empty()) {
                out += "[feature.resources]\n";
                for (const auto& [resource, path] : feature.resource_paths)
                    out += toml_key(resource) + " = " + quote_toml(path) + "\n";
            }
        }
    }
    return out;
}

const toml::value* find(const toml::value& table, const std::string& key) { return toml_find(table, key); }

// Option values as texts: booleans and integers in their canonical spelling, strings as they are.
std::map<std::string, std::string> scalar_values(const toml::value& owner, const char* refusal) {
    std::map<std::string, std::string> values;
    const toml::value* table = find(owner, "values");
    if (table == nullptr) return values;
    if (!table->is_table()) throw StateRefusal(refusal);
    for (const auto& [key, value] : table->as_table()) {
        if (value.is_boolean()) {
            values[key] = value.as_boolean() ? "true" : "false";
        } else if (value.is_integer()) {
            values[key] = std::to_string(value.as_integer());
        } else if (value.is_string()) {
            values[key] = value.as_string().str;
        } else {
            throw StateRefusal(refusal);
        }
    }
    return values;
}

const toml::array* array_of(const toml::value& document, const std::string& key) {
    const toml::value* value = find(document, key);
    if (value == nullptr) return nullptr;
    return &value->as_array();
}

void read_state(const toml::value& document, ModPackageManager& store) {
    const int64_t format = toml_int(document, "format_version");
    if (format != 1 && format != 2) throw StateRefusal("unsupported state format_version");
    if (const toml::value* quick = toml_table(document, "quick_mods")) {
        for (const auto& [key, value] : quick->as_table())
            if (value.is_boolean()) store.quick_mods[key] = value.as_boolean();
    }
    if (const toml::value* sources = toml_table(document, "sources")) {
        for (const auto& [key, value] : sources->as_table()) {
            if (!valid_mod_id(key) || !value.is_string()) throw StateRefusal("invalid shared source binding");
            store.shared_sources[key] = value.as_string().str;
        }
    }
    if (const toml::array* packages = array_of(document, "package")) {
        for (const toml::value& entry : *packages) {
            const std::string id = toml_string(entry, "id");
            if (!valid_mod_id(id)) throw StateRefusal("invalid state package id");
            ModSelection selection;
            const toml::value* enabled = find(entry, "enabled");
            selection.enabled = enabled != nullptr && enabled->is_boolean() && enabled->as_boolean();
            const toml::value* version = find(entry, "version");
            if (version != nullptr && version->is_string()) selection.version = version->as_string().str;
            selection.values = scalar_values(entry, "state option values must be scalar");
            store.selections[id] = std::move(selection);
        }
    }
    if (format != 2) return;
    if (const toml::array* features = array_of(document, "feature")) {
        for (const toml::value& entry : *features) {
            const std::string package_id = toml_string(entry, "package_id");
            const std::string id = toml_string(entry, "id");
            if (!valid_mod_id(package_id) || !valid_mod_id(id)) throw StateRefusal("invalid state feature identity");
            ModFeatureSelection feature;
            feature.enabled = toml_bool(entry, "enabled");
            feature.enabled_set = true;
            feature.values = scalar_values(entry, "state feature option values must be scalar");
            if (const toml::value* resources = find(entry, "resources")) {
                if (!resources->is_table()) throw StateRefusal("invalid state feature resource id");
                for (const auto& [key, value] : resources->as_table()) {
                    if (!valid_mod_id(key)) throw StateRefusal("invalid state feature resource id");
                    if (!value.is_string()) throw StateRefusal("state feature resource paths must be strings");
                    feature.resource_paths[key] = value.as_string().str;
                }
            }
            store.selections[package_id].features[id] = std::move(feature);
        }
    }
}

// Reads a state text into `store` as load_state does; throws on a refusal.
void parse_state(const std::string& text, const std::string& origin, ModPackageManager& store) {
    if (text.size() > kTomlMaxBytes) throw StateRefusal("state.toml is too large");
    check_manifest_limits(text);
    read_state(parse_toml_text(text, origin), store);
}

// Whether load_state would take the text back; the refusal in `reason` otherwise.
bool state_text_readable(const std::string& text, const std::string& origin, std::string& reason) {
    ModPackageManager scratch{fs::path()};
    try {
        parse_state(text, origin, scratch);
        return true;
    } catch (const StateRefusal& refusal) {
        reason = refusal.what();
    } catch (const std::exception& failure) {
        reason = toml_error_line(failure);
    }
    return false;
}

}  // namespace

bool ModPackageManager::save_state(std::string* error) const {
    const auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    const fs::path folder = state_dir();
    std::error_code ec;
    if (const int code = path_make_folders(folder.string()); code != 0) {
        return fail("cannot create mods directory: " + std::string(std::strerror(code)));
    }
    const fs::path temporary = folder / "state.toml.tmp";
    const fs::path target = folder / "state.toml";
    const std::string text = state_text(*this);
    // A file the reader refuses would stop the mods at every later start: the old file stays.
    std::string refusal;
    if (!state_text_readable(text, target.string(), refusal)) return fail("cannot store state: " + refusal);
    // A state stored as it stands is not written again: every start saves, and a flush to disk is slow.
    std::vector<uint8_t> stored;
    if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == text.size() &&
        read_file(target, stored, nullptr) &&
        std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()) == text) {
        fs::remove(temporary, ec);  // left by an interrupted save
        return true;
    }
    // Made afresh with the product's own mode: what an interrupted save left at the name goes first.
    unlink(temporary.c_str());
    std::FILE* file = path_create_file(temporary.c_str(), "wbx");
    if (file == nullptr) return fail("cannot write " + temporary.string());
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool flushed = file_flush_to_disk(file) == 1;
    if ((std::fclose(file) != 0) || !written || !flushed) return fail("cannot finish " + temporary.string());
    // A failed rename keeps the previous state.toml: the old choices are never given up for nothing.
    fs::rename(temporary, target, ec);
    if (ec) return fail("cannot publish state: " + ec.message());
    atomic_write_sync_folder(target.c_str());
    return true;
}

bool ModPackageManager::load_state(std::string* error) {
    selections.clear();
    quick_mods.clear();
    shared_sources.clear();
    const fs::path path = state_dir() / "state.toml";
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (ec) {
        if (error) *error = path.string() + ": " + ec.message();
        return false;
    }
    if (!exists) return true;
    try {
        // A link to a device or a huge file is refused before anything is read.
        if (!fs::is_regular_file(path, ec)) throw StateRefusal("state.toml is not a regular file");
        if (fs::file_size(path, ec) > kTomlMaxBytes) throw StateRefusal("state.toml is too large");
        parse_state(read_toml_source(path), path.string(), *this);
        return true;
    } catch (const StateRefusal& refusal) {
        if (error) *error = path.string() + ": " + refusal.what();
    } catch (const std::exception& failure) {
        if (error) *error = path.string() + ": " + toml_error_line(failure);
    }
    return false;
}

bool ModPackageManager::quick_visible(const std::string& package_id, const std::string& feature_id) const {
    const auto found = quick_mods.find(package_id + "/" + feature_id);
    if (found != quick_mods.end()) return found->second;
    const ModFeature* feature = selected_feature(package_id, feature_id);
    return feature != nullptr && feature->quick;
}

bool ModPackageManager::set_quick_visible(const std::string& package_id, const std::string& feature_id, bool visible,
                                          std::string* error) {
    if (selected_feature(package_id, feature_id) == nullptr) {
        if (error) *error = "unknown feature: " + package_id + "/" + feature_id;
        return false;
    }
    const std::map<std::string, bool> previous = quick_mods;
    quick_mods[package_id + "/" + feature_id] = visible;
    if (save_state(error)) return true;
    quick_mods = previous;
    return false;
}

}  // namespace PSXZorvV4
