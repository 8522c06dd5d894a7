// Guest cycle profile: periodic samples of where guest time goes, for the debug server.
#pragma once

#include <cstdint>

extern "C" {

struct GuestCycleProfileRecord {
    uint64_t cycle;
    uint32_t frame;
    uint32_t last_block;
    uint32_t last_function_entry;
    uint32_t guest_ra;
    uint32_t native_overlay;
    uint32_t current_function;
    uint32_t weight;  // sample periods this record stands for
    uint8_t phase;
    uint8_t in_exception;
};

enum : uint32_t { GUEST_CYCLE_PROFILE_CAPACITY = 524288 };

// Fills the execution context of a record (every field but cycle, weight and in_exception);
// registered by the code-execution and debug layers. Without it those fields stay 0.
void guest_cycle_profile_set_context_hook(void (*hook)(GuestCycleProfileRecord* record));
// Installs the recorder as the clock's sample hook with the period PSX_GCP_PERIOD (any C base;
// unset or empty 4,096; 0 turns sampling off).
void guest_cycle_profile_install(void);
uint32_t guest_cycle_profile_period(void);
uint64_t guest_cycle_profile_total(void);
uint32_t guest_cycle_profile_capacity(void);
uint64_t guest_cycle_profile_oldest(void);
// 1 and the record while sequence `seq` is retained, else 0.
int guest_cycle_profile_get(uint64_t seq, GuestCycleProfileRecord* out);
// Writes the retained records of frames first..last (inclusive) through a fresh temporary renamed
// over `path`; 0 when the file cannot be written.
int guest_cycle_profile_write_csv(const char* path, uint32_t first_frame, uint32_t last_frame, uint64_t* out_count,
                                  uint64_t* out_weight_sum);
// Tests only: no records, not installed, PSX_GCP_PERIOD to be read again.
void guest_cycle_profile_reset_for_test(void);

}  // extern "C"

static_assert(sizeof(GuestCycleProfileRecord) == 40);
