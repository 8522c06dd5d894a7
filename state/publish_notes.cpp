// Resume-site notes: a ring of the last 1,024 places where guest execution resumed at a computed PC.
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/exceptions/exception_hooks.h"
#include "state/savestates/source_stateio.h"

namespace {

ResumeSiteNote s_ring[PSX_PUBLISH_RING];
uint64_t s_count = 0;

const char* const kSiteNames[] = {"epc_real",        "epc_sentinel", "epc_delay_slot", "cop0_swi",    "sched_resume_at",
                                  "sched_tcb",       "rfe",          "deferred_switch", "precise_exit", "interp_exit"};

}  // namespace

void psx_publish_note(uint32_t kind, uint32_t pc, uint32_t detail) {
    ResumeSiteNote& n = s_ring[s_count % PSX_PUBLISH_RING];
    n = {s_count, psx_get_cycle_count(), psx_exception_frame(), kind, pc, detail, psx_is_dispatchable(pc) ? 1u : 0u};
    ++s_count;
}

uint64_t psx_publish_seq(void) { return s_count; }

const ResumeSiteNote* psx_publish_get(uint64_t sequence) {
    if (sequence >= s_count || s_count - sequence > PSX_PUBLISH_RING) return nullptr;
    return &s_ring[sequence % PSX_PUBLISH_RING];
}

const ResumeSiteNote* psx_publish_last_for(uint32_t pc) {
    const uint64_t oldest = s_count > PSX_PUBLISH_RING ? s_count - PSX_PUBLISH_RING : 0;
    for (uint64_t seq = s_count; seq > oldest; --seq) {
        const ResumeSiteNote& n = s_ring[(seq - 1) % PSX_PUBLISH_RING];
        if ((n.pc & 0x1FFFFFFFu) == (pc & 0x1FFFFFFFu)) return &n;
    }
    return nullptr;
}

const char* psx_publish_site_name(uint32_t kind) {
    return kind >= 1 && kind <= 10 ? kSiteNames[kind - 1] : "unknown";
}

void source_stateio_reset_for_test(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_count = 0;
}
