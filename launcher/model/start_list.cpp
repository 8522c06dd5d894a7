// The model's start-from list and the player's choice in it.
#include "launcher/model/start_list.h"

#include <cstring>

#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_model.h"

namespace {

constexpr int kStartCapacity = static_cast<int>(sizeof LauncherModel::start_entries / sizeof(LauncherStartEntry));

const LauncherStartEntry* chosen(const LauncherModel* m) {
    const int i = launcher_model_start_selected(m);
    return i >= 0 && i < m->start_count ? &m->start_entries[i] : nullptr;
}

}  // namespace

extern "C" int launcher_model_start_from_available(const LauncherModel* m) { return m != nullptr && m->start_offered; }

extern "C" void launcher_model_set_start_entries(LauncherModel* m, const LauncherStartEntry* entries, int count,
                                                 const LauncherStartStatus* status) {
    if (m == nullptr) return;
    if (entries == nullptr || count < 0) count = 0;
    if (count > kStartCapacity) count = kStartCapacity;
    if (count > 0) std::memcpy(m->start_entries, entries, sizeof(LauncherStartEntry) * static_cast<size_t>(count));
    m->start_count = count;
    m->start_index = -1;
    m->start_status = status != nullptr ? *status : LauncherStartStatus{};
}

extern "C" int launcher_model_start_count(const LauncherModel* m) {
    return launcher_model_start_from_available(m) != 0 ? m->start_count : 0;
}

extern "C" const LauncherStartEntry* launcher_model_start_entry(const LauncherModel* m, int i) {
    return m != nullptr && i >= 0 && i < kStartCapacity && i < m->start_count ? &m->start_entries[i] : nullptr;
}

extern "C" int launcher_model_start_selected(const LauncherModel* m) { return m != nullptr ? m->start_index : -1; }

extern "C" void launcher_model_select_start(LauncherModel* m, int i) {
    if (m == nullptr) return;
    const LauncherStartEntry* entry =
        launcher_model_start_from_available(m) != 0 ? launcher_model_start_entry(m, i) : nullptr;
    if (entry == nullptr || (entry->kind != 1 && entry->kind != 2)) {
        m->start_index = -1;
        return;
    }
    if (entry->kind == 1 && entry->disc > 0) {
        for (int d = 0; d < launcher_model_disc_count(m); ++d) {
            if (launcher_model_disc_number(m, d) == entry->disc) launcher_model_select_disc(m, d);
        }
    }
    m->start_index = i;
    m->settings.record_replay = 0;
}

extern "C" int launcher_model_start_handover(const LauncherModel* m, int* slot, const char** path) {
    if (slot != nullptr) *slot = -1;
    if (path != nullptr) *path = nullptr;
    const LauncherStartEntry* entry = m != nullptr ? chosen(m) : nullptr;
    if (entry == nullptr) return 0;
    if (entry->kind == 1 && entry->slot >= 0) {
        if (slot != nullptr) *slot = entry->slot;
        return 1;
    }
    if (entry->path[0] == '\0') return 0;
    if (path != nullptr) *path = entry->path;
    return 2;
}

void launcher_start_list_disc_selected(LauncherModel* m, int disc_number) {
    const LauncherStartEntry* entry = chosen(m);
    if (entry != nullptr && entry->kind == 1 && entry->disc != disc_number) m->start_index = -1;
}

void launcher_start_list_clear_choice(LauncherModel* m) { m->start_index = -1; }
