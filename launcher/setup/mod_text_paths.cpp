// Mod text options that hold file paths: the file dialog's filter for each, kept per provider,
// package, feature and option.
#include "launcher/setup/mod_text_paths.h"

#include <cstring>
#include <new>

#include "mods/package_store/selection/launcher_provider.h"

namespace {

constexpr int kMaxEntries = 128;
constexpr size_t kIdSize = 96;

struct Entry {
    Entry* next;
    const ZorvLauncherCModProvider* provider;  // a key only, never called
    char package_id[kIdSize];
    char feature_id[kIdSize];
    char option_id[kIdSize];
    ZorvLauncherCModTextPath record;
};

Entry* s_paths = nullptr;  // registration order
int s_count = 0;

bool id_fits(const char* id, bool may_be_empty) {
    if (id == nullptr) return may_be_empty;
    const size_t length = strnlen(id, kIdSize);
    return length < kIdSize && (may_be_empty || length > 0);
}

bool record_valid(const ZorvLauncherCModTextPath& record) {
    if (record.pattern_count < 0 || record.pattern_count > 8) return false;
    if (strnlen(record.description, sizeof record.description) == sizeof record.description) return false;
    for (int i = 0; i < record.pattern_count; ++i) {
        const size_t length = strnlen(record.patterns[i], sizeof record.patterns[i]);
        if (length == 0 || length == sizeof record.patterns[i]) return false;
    }
    return true;
}

// The link that points at the entry of the keys (the list's tail link when there is none).
Entry** find(const ZorvLauncherCModProvider* provider, const char* package_id, const char* feature_id,
             const char* option_id) {
    const char* feature = feature_id != nullptr ? feature_id : "";
    Entry** link = &s_paths;
    for (; *link != nullptr; link = &(*link)->next) {
        const Entry& e = **link;
        if (e.provider == provider && std::strcmp(e.package_id, package_id) == 0 &&
            std::strcmp(e.feature_id, feature) == 0 && std::strcmp(e.option_id, option_id) == 0) {
            break;
        }
    }
    return link;
}

bool keys_valid(const ZorvLauncherCModProvider* provider, const char* package_id, const char* feature_id,
                const char* option_id) {
    return provider != nullptr && id_fits(package_id, false) && id_fits(feature_id, true) && id_fits(option_id, false);
}

}  // namespace

extern "C" int zorv_launcher_register_mod_text_path_v1(const ZorvLauncherCModProvider* provider,
                                                       const char* package_id, const char* feature_id,
                                                       const char* option_id, const ZorvLauncherCModTextPath* record) {
    if (!keys_valid(provider, package_id, feature_id, option_id)) return 0;
    if (record != nullptr && !record_valid(*record)) return 0;
    Entry** link = find(provider, package_id, feature_id, option_id);
    if (record == nullptr) {
        if (Entry* gone = *link; gone != nullptr) {
            *link = gone->next;
            delete gone;
            --s_count;
        }
        return 1;
    }
    Entry* entry = *link;
    if (entry == nullptr) {
        if (s_count >= kMaxEntries) return 0;
        entry = new (std::nothrow) Entry{};
        if (entry == nullptr) return 0;
        entry->provider = provider;
        std::strcpy(entry->package_id, package_id);
        std::strcpy(entry->feature_id, feature_id != nullptr ? feature_id : "");
        std::strcpy(entry->option_id, option_id);
        *link = entry;
        ++s_count;
    }
    std::memset(&entry->record, 0, sizeof entry->record);
    std::strcpy(entry->record.description, record->description);
    entry->record.pattern_count = record->pattern_count;
    for (int i = 0; i < record->pattern_count; ++i) std::strcpy(entry->record.patterns[i], record->patterns[i]);
    return 1;
}

extern "C" int zorv_launcher_get_mod_text_path_v1(const ZorvLauncherCModProvider* provider, const char* package_id,
                                                  const char* feature_id, const char* option_id,
                                                  ZorvLauncherCModTextPath* out) {
    if (out != nullptr) std::memset(out, 0, sizeof *out);
    if (!keys_valid(provider, package_id, feature_id, option_id)) return 0;
    const Entry* entry = *find(provider, package_id, feature_id, option_id);
    if (entry == nullptr) return 0;
    if (out != nullptr) *out = entry->record;
    return 1;
}

extern "C" void zorv_launcher_unregister_mod_text_paths(const ZorvLauncherCModProvider* provider) {
    Entry** link = &s_paths;
    while (*link != nullptr) {
        Entry* entry = *link;
        if (entry->provider == provider) {
            *link = entry->next;
            delete entry;
            --s_count;
        } else {
            link = &entry->next;
        }
    }
}

extern "C" int launcher_mod_text_path_set(const ZorvLauncherCModProvider* provider, const char* package_id,
                                          const char* feature_id, const char* option_id, const char* value) {
    if (provider == nullptr || package_id == nullptr || option_id == nullptr || value == nullptr) return 0;
    if (strnlen(value, 128) >= 128) return 0;
    if (feature_id != nullptr && feature_id[0] != '\0') {
        if (provider->feature_set_option == nullptr) return 0;
        return provider->feature_set_option(provider->context, package_id, feature_id, option_id, value) != 0 ? 1 : 0;
    }
    using SetOption = int (*)(void*, const char*, const char*, const char*);
    SetOption set_option = nullptr;
    std::memcpy(&set_option, reinterpret_cast<const unsigned char*>(provider) + 11 * sizeof(void*), sizeof set_option);
    if (set_option == nullptr) return 0;
    return set_option(provider->context, package_id, option_id, value) != 0 ? 1 : 0;
}
