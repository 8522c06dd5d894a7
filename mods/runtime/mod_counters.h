// Mod text commands that a developer runs through the debug server, and named mod counters.
#pragma once

#include <cstdint>
#include <mutex>

extern "C" {

typedef int (*PsxModCommandFn)(const char* args, char* out, int out_size);

int psx_mod_register_command(const char* name, PsxModCommandFn callback);
int psx_mod_run_command(const char* name, const char* args, char* out, int out_size);
void psx_mod_counter_add(const char* name, uint32_t amount);
int psx_mod_counters_snapshot(const char** names, uint64_t* counts, uint64_t* last_frames, int max,
                              uint64_t* overflow);

}  // extern "C"

namespace psx {

class ModCommandRegistry {
public:
    static constexpr int kSlots = 16;
    bool add(const char* name, PsxModCommandFn callback);
    int run(const char* name, const char* args, char* out, int out_size);
    void clear();

private:
    struct Slot {
        char name[64];
        PsxModCommandFn callback;
    };
    std::mutex mutex_;
    Slot slots_[kSlots] = {};
    int count_ = 0;
};

ModCommandRegistry& mod_command_registry();

}  // namespace psx

namespace PSXZorvV4 {

// Tests only: empties the counter table.
void mod_counters_clear_for_tests();

}  // namespace PSXZorvV4
