// Tier holds and the load freeze over the registry of native units, with the hold witness.
#include "runtime/overlay/hold/overlay_tier_hold.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/env_switch.h"
#include "runtime/overlay/overlay_registry.h"

namespace {

uint32_t s_holds[2] = {0, 0};
int s_saved_native = 1;
int s_load_freeze = 0;
OverlayTierWitness s_witness{};
bool s_violation_seen = false;

bool held() { return s_holds[0] != 0 || s_holds[1] != 0; }

// Adds one to a counter, or sets the overflow flag when it would wrap.
void count(uint64_t* counter) {
    if (*counter == UINT64_MAX) {
        s_witness.overflow = 1;
        return;
    }
    ++*counter;
}

uint32_t candidates() { return uint32_t(overlay_registry_stats()->candidates); }
uint32_t loaded_units() { return uint32_t(overlay_registry_stats()->loaded_units); }
uint64_t native_entries() { return overlay_registry_stats()->native_calls; }

// While held: the end snapshot follows the present and differences from the begin snapshot
// accumulate as violation bits; the first one found keeps its frame, cycle and address.
void witness_update(uint32_t address) {
    if (!held()) return;
    const uint64_t frame = psx_host_frame_count();
    const uint64_t cycle = psx_get_cycle_count();
    s_witness.end_frame = frame;
    s_witness.end_cycle = cycle;
    s_witness.end_candidates = candidates();
    s_witness.end_loaded_units = loaded_units();
    s_witness.end_native_entries = native_entries();
    uint32_t bits = 0;
    if (overlay_loader_get_native_exec() != 0) bits |= OVERLAY_TIER_VIOLATION_NATIVE;
    if (s_witness.end_candidates != s_witness.begin_candidates) bits |= OVERLAY_TIER_VIOLATION_CANDIDATES;
    if (s_witness.end_loaded_units != s_witness.begin_loaded_units) bits |= OVERLAY_TIER_VIOLATION_LOADED;
    if (s_witness.end_native_entries != s_witness.begin_native_entries) bits |= OVERLAY_TIER_VIOLATION_ENTRIES;
    if (bits != 0 && !s_violation_seen) {
        s_violation_seen = true;
        s_witness.first_violation_frame = frame;
        s_witness.first_violation_cycle = cycle;
        s_witness.first_violation_address = address;
    }
    s_witness.violation_bits |= bits;
}

}  // namespace

void overlay_tier_reset(void) {
    if (held()) overlay_registry_set_native_exec(s_saved_native);
    s_holds[0] = s_holds[1] = 0;
    s_saved_native = 1;
    s_load_freeze = 0;
    s_witness = OverlayTierWitness{};
    s_violation_seen = false;
}

extern "C" int overlay_loader_tier_hold(int holder) {
    if (holder != 0 && holder != 1) return 0;
    if (s_holds[holder] == UINT32_MAX) {
        s_witness.overflow = 1;
        return 0;
    }
    if (!held()) {
        s_saved_native = overlay_loader_get_native_exec();
        s_witness.begin_frame = psx_host_frame_count();
        s_witness.begin_cycle = psx_get_cycle_count();
        s_witness.begin_candidates = candidates();
        s_witness.begin_loaded_units = loaded_units();
        s_witness.begin_native_entries = native_entries();
        count(&s_witness.intervals);
        overlay_registry_set_native_exec(0);
    }
    ++s_holds[holder];
    witness_update(0);
    return 1;
}

extern "C" void overlay_loader_tier_release(int holder) {
    if ((holder != 0 && holder != 1) || s_holds[holder] == 0) return;
    witness_update(0);
    --s_holds[holder];
    if (held()) return;
    s_witness.end_frame = psx_host_frame_count();
    s_witness.end_cycle = psx_get_cycle_count();
    s_witness.end_candidates = candidates();
    s_witness.end_loaded_units = loaded_units();
    s_witness.end_native_entries = native_entries();
    overlay_registry_set_native_exec(s_saved_native);
}

extern "C" void overlay_loader_set_load_freeze(int flag) {
    if (held() && flag == 0 && s_load_freeze != 0) count(&s_witness.blocked_flag_changes);
    s_load_freeze = flag != 0;
}

extern "C" int overlay_loader_load_frozen(void) { return held() || s_load_freeze != 0 ? 1 : 0; }

// Netplay never re-simulates in this build, so only the hold and the freeze refuse.
extern "C" int overlay_loads_allowed(void) {
    if (held()) {
        count(&s_witness.admission_checks);
        count(&s_witness.blocked_admissions);
        witness_update(0);
        return 0;
    }
    return s_load_freeze != 0 ? 0 : 1;
}

extern "C" int tier_native_allowed(uint32_t address) {
    if (!held()) return 1;
    count(&s_witness.dispatch_checks);
    count(&s_witness.blocked_dispatches);
    witness_update(address);
    return 0;
}

extern "C" void overlay_loader_set_native_exec(int on) {
    if (held() && on != 0) {
        count(&s_witness.blocked_flag_changes);
        return;
    }
    overlay_registry_set_native_exec(on);
}

// Fills only the caller's size, so a shorter record from an older caller is never overrun.
extern "C" void overlay_loader_tier_witness(void* record, size_t size) {
    if (record == nullptr) return;
    witness_update(0);
    OverlayTierWitness out = s_witness;
    out.replay_holds = s_holds[0];
    out.netplay_holds = s_holds[1];
    out.native_exec = uint32_t(overlay_loader_get_native_exec());
    out.load_frozen = uint32_t(overlay_loader_load_frozen());
    out.candidates = candidates();
    out.loaded_units = loaded_units();
    out.native_entries = native_entries();
    std::memcpy(record, &out, std::min(size, sizeof out));
}

namespace {

// Letters, digits, '-', '.', ':' and '_', at most 96 characters; anything else gives "".
std::string measurement() {
    const char* id = env_switch_text("PSX_TIER_WITNESS_ID");
    if (id == nullptr || std::strlen(id) > 96) return "";
    for (const char* p = id; *p != '\0'; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                        c == ':' || c == '_';
        if (!ok) return "";
    }
    return id;
}

}  // namespace

extern "C" int overlay_loader_tier_witness_json(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    OverlayTierWitness w{};
    overlay_loader_tier_witness(&w, sizeof w);
    const auto u = [](uint64_t v) { return (unsigned long long)v; };
    const int n = std::snprintf(
        buffer, size_t(size),
        "{\"schema\":\"overlay-tier-witness-v1\",\"source\":\"\",\"tree\":\"\",\"measurement\":\"%s\","
        "\"holders\":{\"replay\":%u,\"netplay\":%u},\"native_exec\":%u,\"load_frozen\":%u,\"candidates\":%u,\"dlls\":%u,"
        "\"native_entries\":%llu,\"intervals\":%llu,\"admission_checks\":%llu,\"blocked_admissions\":%llu,"
        "\"dispatch_checks\":%llu,\"blocked_dispatches\":%llu,\"blocked_flag_changes\":%llu,"
        "\"begin\":{\"frame\":%llu,\"cycle\":%llu,\"candidates\":%u,\"dlls\":%u,\"native_entries\":%llu},"
        "\"end\":{\"frame\":%llu,\"cycle\":%llu,\"candidates\":%u,\"dlls\":%u,\"native_entries\":%llu},"
        "\"violations\":%u,\"first_violation\":{\"frame\":%llu,\"cycle\":%llu,\"pc\":%u},\"overflow\":%u}",
        measurement().c_str(), w.replay_holds, w.netplay_holds, w.native_exec, w.load_frozen, w.candidates, w.loaded_units,
        u(w.native_entries), u(w.intervals), u(w.admission_checks), u(w.blocked_admissions), u(w.dispatch_checks),
        u(w.blocked_dispatches), u(w.blocked_flag_changes), u(w.begin_frame), u(w.begin_cycle), w.begin_candidates,
        w.begin_loaded_units, u(w.begin_native_entries), u(w.end_frame), u(w.end_cycle), w.end_candidates, w.end_loaded_units,
        u(w.end_native_entries), w.violation_bits, u(w.first_violation_frame), u(w.first_violation_cycle),
        w.first_violation_address, w.overflow);
    if (n < 0 || n >= size) {
        buffer[0] = '\0';
        return 0;
    }
    return n;
}
