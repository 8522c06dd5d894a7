// The range-mode probe record.
#include "runtime/overlay/diag/overlay_cps_probe.h"

namespace {

struct Probe {
    uint32_t address;
    uint64_t calls;
    uint32_t entry;
    int ci;
    int ranges;
    int covering;
    int validated;
    int outcome;
};

Probe s_probe = {0, 0, 0, -2, -1, 0, -1, -1};
bool s_active = false;  // the lookup in progress is the probe's

}  // namespace

extern "C" void overlay_loader_cps_probe_set(uint32_t address) {
    s_probe = {address & 0x1FFFFFFFu, 0, 0, -2, -1, 0, -1, -1};
    s_active = false;
}

extern "C" void overlay_loader_cps_probe_get(uint32_t* address, uint64_t* calls, uint32_t* chosen_addr, int* ci,
                                             int* chosen_nranges, int* cands_in_range, int* crc_matched, int* outcome) {
    if (address != nullptr) *address = s_probe.address;
    if (calls != nullptr) *calls = s_probe.calls;
    if (chosen_addr != nullptr) *chosen_addr = s_probe.entry;
    if (ci != nullptr) *ci = s_probe.ci;
    if (chosen_nranges != nullptr) *chosen_nranges = s_probe.ranges;
    if (cands_in_range != nullptr) *cands_in_range = s_probe.covering;
    if (crc_matched != nullptr) *crc_matched = s_probe.validated;
    if (outcome != nullptr) *outcome = s_probe.outcome;
}

bool cps_probe_lookup(uint32_t phys, int ci, uint32_t entry, int ranges, int covering) {
    s_active = s_probe.address != 0 && phys == s_probe.address;
    if (!s_active) return false;
    ++s_probe.calls;
    s_probe.ci = ci;
    s_probe.entry = ci >= 0 ? entry : 0;
    s_probe.ranges = ci >= 0 ? ranges : -1;
    s_probe.covering = covering;
    s_probe.validated = -1;
    s_probe.outcome = ci >= 0 ? -1 : 0;
    return true;
}

void cps_probe_validated(bool validated) {
    if (s_active) s_probe.validated = validated ? 1 : 0;
}

void cps_probe_outcome(int outcome) {
    if (s_active) s_probe.outcome = outcome;
}

uint32_t cps_probe_address(void) { return s_probe.address; }
