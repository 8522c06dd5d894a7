// Native text catalogue: messages by id from a JSON document, and the strict UTF-8 decoder.
#include <nlohmann/json.hpp>

#include "text/native/native_text.h"

namespace PSXZorvV4 {

namespace {

constexpr size_t kCatalogMaxBytes = 8388608;

std::string string_of(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool lower_hex_64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

bool native_text_utf8(const std::string& text, std::vector<uint32_t>& code_points, std::string& error) {
    code_points.clear();
    error.clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        size_t length;
        uint32_t value;
        if (lead >= 0x01 && lead <= 0x7F) {
            code_points.push_back(lead);
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
        } else {
            error = "Invalid UTF-8 text";
            return false;
        }
        if (text.size() - i < length) {
            error = "Truncated UTF-8 text";
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const uint8_t b = uint8_t(text[i + k]);
            if ((b & 0xC0) != 0x80) {
                error = "Invalid UTF-8 continuation";
                return false;
            }
            value = value << 6 | (b & 0x3Fu);
        }
        static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            error = "Invalid Unicode scalar";
            return false;
        }
        code_points.push_back(value);
        i += length;
    }
    return true;
}

bool NativeTextCatalog::load(const std::string& document, const std::string& language, std::string& error) {
    entries_.clear();
    error.clear();
    if (document.size() > kCatalogMaxBytes) {
        error = "Translation catalog exceeds 8 MiB";
        return false;
    }
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(document);
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
        return false;
    }
    const auto schema = root.is_object() ? root.find("schema") : root.end();
    const bool schema_1 = root.is_object() && schema != root.end() && schema->is_number() && *schema == 1;
    const std::string doc_language = root.is_object() ? string_of(root, "language") : std::string();
    const auto list = root.is_object() ? root.find("entries") : root.end();
    if (!schema_1 || doc_language.empty() || (!language.empty() && doc_language != language) ||
        list == root.end() || !list->is_array()) {
        error = "Expected native-text schema 1 and the selected language";
        return false;
    }
    std::map<std::string, NativeTextEntry> loaded;
    std::vector<uint32_t> decoded;
    for (const nlohmann::json& element : *list) {
        NativeTextEntry e;
        bool translation_string = false;
        if (element.is_object()) {
            e.id = string_of(element, "id");
            e.original = string_of(element, "original");
            e.translation = string_of(element, "translation");
            e.source_sha256 = string_of(element, "source_sha256");
            const auto t = element.find("translation");
            translation_string = t != element.end() && t->is_string();
        }
        if (!element.is_object() || e.id.empty() || e.id.size() > 160 || e.original.empty() || !translation_string ||
            loaded.count(e.id) != 0) {
            error = "Invalid or duplicate translation ID: " + e.id;
            return false;
        }
        if (!lower_hex_64(e.source_sha256)) {
            error = "Missing source SHA-256: " + e.id;
            return false;
        }
        std::string reason;
        if (!native_text_utf8(e.original, decoded, reason) || !native_text_utf8(e.translation, decoded, reason)) {
            error = e.id + ": " + reason;
            return false;
        }
        const std::string id = e.id;
        loaded.emplace(id, std::move(e));
    }
    entries_ = std::move(loaded);
    return true;
}

const NativeTextEntry* NativeTextCatalog::find(const std::string& id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace PSXZorvV4
