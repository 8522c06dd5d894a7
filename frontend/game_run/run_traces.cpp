// Parity and device traces armed from the environment before the guest run.
#include "frontend/game_run/run_traces.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/startup/options.h"
#include "runtime/env_switch.h"
#include "runtime/trace/parity_trace.h"

namespace {

constexpr int32_t kEpcOffsetInTcb = 136;
// The title's trace addresses are not known, so the defaults stay inert.
constexpr uint32_t kDefaultTcb = 0;
constexpr uint32_t kDefaultTrigger = 0;
constexpr uint32_t kDefaultWatch[PARITY_TRACE_WATCH_MAX] = {};

uint32_t env_address(const char* name, uint32_t fallback) { return uint32_t(env_switch_int(name, fallback)); }

}  // namespace

int parse_parity_watch(const char* text, uint32_t out[6]) {
    int count = 0;
    const char* p = text;
    while (*p != '\0' && count < PARITY_TRACE_WATCH_MAX) {
        if (*p == ',') {
            ++p;
            continue;
        }
        char* end = nullptr;
        out[count++] = uint32_t(std::strtoul(p, &end, 0));
        p = end;
        while (*p != '\0' && *p != ',') ++p;  // what strtoul left of the item
    }
    return count;
}

void arm_run_traces(void) {
    const bool parity = env_switch_on("PSX_PARITY_TRACE");
    if (parity) {
        const uint32_t tcb = env_address("PSX_PARITY_TCB", kDefaultTcb);
        const uint32_t trigger = env_address("PSX_PARITY_TRIGGER", kDefaultTrigger);
        uint32_t watch[PARITY_TRACE_WATCH_MAX];
        int count = PARITY_TRACE_WATCH_MAX;
        for (int i = 0; i < count; ++i) watch[i] = kDefaultWatch[i];
        const char* list = env_switch_text("PSX_PARITY_WATCH");
        if (list != nullptr && list[0] != '\0') count = parse_parity_watch(list, watch);
        parity_trace_config(tcb, trigger, kEpcOffsetInTcb, 0, watch, count);
        parity_trace_arm(1);
        std::printf("psxzorv: parity trace ARMED tcb=0x%08X trigger=0x%08X (%d watch)\n", tcb, trigger, count);
        std::fflush(stdout);
    }
    if (parity || env_switch_on("PSX_DEVTRACE")) {
        device_trace_arm(1);
        std::printf("psxzorv: device-event trace ARMED\n");
        std::fflush(stdout);
    }
}
