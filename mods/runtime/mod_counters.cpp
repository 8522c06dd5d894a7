// The process-wide tables of mod text commands and mod counters.
#include "mods/runtime/mod_counters.h"

#include <cstring>
#include <deque>
#include <string>

#include "mods/runtime/plugin_activation.h"

namespace psx {

bool ModCommandRegistry::add(const char* name, PsxModCommandFn callback) {
    if (name == nullptr || name[0] == '\0' || std::strlen(name) >= 64 || callback == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count_; ++i) {
        if (std::strcmp(slots_[i].name, name) == 0) {
            slots_[i].callback = callback;
            return true;
        }
    }
    if (count_ == kSlots) return false;
    std::strcpy(slots_[count_].name, name);
    slots_[count_].callback = callback;
    ++count_;
    return true;
}

int ModCommandRegistry::run(const char* name, const char* args, char* out, int out_size) {
    if (out == nullptr || out_size <= 0) return -1;
    PsxModCommandFn callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; name != nullptr && i < count_ && callback == nullptr; ++i) {
            if (std::strcmp(slots_[i].name, name) == 0) callback = slots_[i].callback;
        }
    }
    out[0] = '\0';
    if (callback == nullptr) return -1;
    const int result = callback(args ? args : "", out, out_size);
    out[out_size - 1] = '\0';
    return result;
}

void ModCommandRegistry::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Slot& slot : slots_) slot = Slot{};
    count_ = 0;
}

ModCommandRegistry& mod_command_registry() {
    static ModCommandRegistry registry;
    return registry;
}

}  // namespace psx

namespace {

struct Counter {
    const char* name;
    uint64_t count;
    uint64_t last_frame;
};
constexpr int kCounterRows = 128;
Counter s_counters[kCounterRows];
int s_counter_count = 0;
uint64_t s_overflow = 0;

// Counter names are copied here so a caller's text may go away; a deque keeps the copies in place.
const char* intern(const char* name) {
    static std::deque<std::string> names;
    names.emplace_back(name);
    return names.back().c_str();
}

}  // namespace

namespace PSXZorvV4 {

void mod_counters_clear_for_tests() {
    for (Counter& counter : s_counters) counter = Counter{};
    s_counter_count = 0;
    s_overflow = 0;
}

}  // namespace PSXZorvV4

extern "C" int psx_mod_register_command(const char* name, PsxModCommandFn callback) {
    return psx::mod_command_registry().add(name, callback) ? 1 : 0;
}

extern "C" int psx_mod_run_command(const char* name, const char* args, char* out, int out_size) {
    return psx::mod_command_registry().run(name, args, out, out_size);
}

extern "C" void psx_mod_counter_add(const char* name, uint32_t amount) {
    if (name == nullptr || name[0] == '\0') return;
    const uint64_t frame = mod_runtime_vblank_count();
    for (int i = 0; i < s_counter_count; ++i) {
        if (s_counters[i].name == name || std::strcmp(s_counters[i].name, name) == 0) {
            s_counters[i].count += amount;
            s_counters[i].last_frame = frame;
            return;
        }
    }
    if (s_counter_count == kCounterRows) {
        s_overflow += amount;
        return;
    }
    s_counters[s_counter_count++] = Counter{intern(name), amount, frame};
}

extern "C" int psx_mod_counters_snapshot(const char** names, uint64_t* counts, uint64_t* last_frames, int max,
                                         uint64_t* overflow) {
    const int rows = max < s_counter_count ? max : s_counter_count;
    for (int i = 0; i < rows; ++i) {
        if (names) names[i] = s_counters[i].name;
        if (counts) counts[i] = s_counters[i].count;
        if (last_frames) last_frames[i] = s_counters[i].last_frame;
    }
    if (overflow) *overflow = s_overflow;
    return s_counter_count;
}
