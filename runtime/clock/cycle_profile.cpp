// Guest cycle profile: periodic samples of where guest time goes, for the debug server.
#include "runtime/clock/cycle_profile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/env_switch.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/exceptions/exception.h"
#include "runtime/fresh_file.h"

static GuestCycleProfileRecord s_ring[GUEST_CYCLE_PROFILE_CAPACITY];
static uint64_t s_total = 0;
static uint32_t s_period = 0;
static void (*s_context_hook)(GuestCycleProfileRecord*) = nullptr;

extern "C" void guest_cycle_profile_set_context_hook(void (*hook)(GuestCycleProfileRecord*)) {
    s_context_hook = hook;
}

static void guest_cycle_profile_record(uint64_t cycle, uint32_t weight) {
    GuestCycleProfileRecord r = {};
    r.native_overlay = overlay_loader_native_inprogress();
    r.phase = uint8_t(psx_exec_phase());
    if (s_context_hook != nullptr) s_context_hook(&r);
    r.cycle = cycle;
    r.weight = weight;
    r.in_exception = psx_get_in_exception() != 0 ? 1 : 0;
    s_ring[s_total % GUEST_CYCLE_PROFILE_CAPACITY] = r;
    ++s_total;
}

// PSX_GCP_PERIOD, read once per process.
static int s_env_read = 0;
static uint32_t s_env_period = 4096;

static uint32_t profile_env_period(void) {
    if (!s_env_read) {
        s_env_read = 1;
        const char* v = env_switch_text("PSX_GCP_PERIOD");
        if (v != nullptr && v[0] != '\0') s_env_period = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
    }
    return s_env_period;
}

extern "C" void guest_cycle_profile_install(void) {
    s_period = profile_env_period();
    psx_cycle_sample_period = s_period;
    psx_cycle_sample_hook = s_period != 0 ? guest_cycle_profile_record : nullptr;
}

extern "C" uint32_t guest_cycle_profile_period(void) { return s_period; }
extern "C" uint64_t guest_cycle_profile_total(void) { return s_total; }
extern "C" uint32_t guest_cycle_profile_capacity(void) { return GUEST_CYCLE_PROFILE_CAPACITY; }

extern "C" uint64_t guest_cycle_profile_oldest(void) {
    return s_total > GUEST_CYCLE_PROFILE_CAPACITY ? s_total - GUEST_CYCLE_PROFILE_CAPACITY : 0;
}

extern "C" int guest_cycle_profile_get(uint64_t seq, GuestCycleProfileRecord* out) {
    if (out == nullptr || seq >= s_total || seq < guest_cycle_profile_oldest()) return 0;
    *out = s_ring[seq % GUEST_CYCLE_PROFILE_CAPACITY];
    return 1;
}

extern "C" int guest_cycle_profile_write_csv(const char* path, uint32_t first_frame, uint32_t last_frame,
                                             uint64_t* out_count, uint64_t* out_weight_sum) {
    std::string temporary;
    std::FILE* f = fresh_file_open(path, &temporary);
    if (f == nullptr) return 0;
    std::fputs("seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n", f);
    uint64_t count = 0;
    uint64_t weight = 0;
    for (uint64_t seq = guest_cycle_profile_oldest(); seq < s_total; ++seq) {
        const GuestCycleProfileRecord& r = s_ring[seq % GUEST_CYCLE_PROFILE_CAPACITY];
        if (r.frame < first_frame || r.frame > last_frame) continue;
        std::fprintf(f, "%llu,%llu,%u,%u,%u,%u,%08X,%08X,%08X,%08X,%08X\n", static_cast<unsigned long long>(seq),
                     static_cast<unsigned long long>(r.cycle), r.frame, r.weight, r.phase, r.in_exception,
                     r.last_block, r.last_function_entry, r.guest_ra, r.native_overlay, r.current_function);
        ++count;
        weight += r.weight;
    }
    if (fresh_file_commit(f, temporary, path) == 0) return 0;
    if (out_count != nullptr) *out_count = count;
    if (out_weight_sum != nullptr) *out_weight_sum = weight;
    return 1;
}

extern "C" void guest_cycle_profile_reset_for_test(void) {
    s_total = 0;
    s_period = 0;
    s_context_hook = nullptr;
    s_env_read = 0;
    s_env_period = 4096;
    if (psx_cycle_sample_hook == guest_cycle_profile_record) {
        psx_cycle_sample_hook = nullptr;
        psx_cycle_sample_period = 0;
    }
}
