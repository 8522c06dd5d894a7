// The loader's start-up switches: the native block list, native execution off, interrupt-check
// suppression, rate limit, budget, CD-ROM skip and deferral, the post-dispatch pump and the shadow
// diff mode.
#include "runtime/overlay/startup/overlay_switches.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/coherence/overlay_loader.h"
#include "runtime/env_switch.h"
#include "runtime/overlay/irq/overlay_irq.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/overlay_registry.h"

namespace {

// Tokens separated by spaces, tabs or commas, each read with automatic base (0x hexadecimal,
// a leading 0 octal); zero and unreadable tokens are skipped.
void seed_block_list(const char* text) {
    const char* p = text;
    while (*p != '\0') {
        if (*p == ' ' || *p == '\t' || *p == ',') {
            ++p;
            continue;
        }
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(p, &end, 0);
        if (end == p) {
            p += std::strcspn(p, " \t,");
            continue;
        }
        p = end;
        if (value != 0) overlay_registry_block_add(uint32_t(value));
    }
    const int count = overlay_registry_block_list(nullptr, 0, nullptr);
    overlay_msg_record("PSX_NATIVE_BLOCK seeded %d native-block entr%s from '%s'", count, count == 1 ? "y" : "ies", text);
}

}  // namespace

void overlay_switches_apply(void) {
    if (const char* block = env_switch_value("PSX_NATIVE_BLOCK")) seed_block_list(block);
    if (env_switch_on("PSX_OVERLAY_NATIVE_OFF")) {
        overlay_loader_set_native_exec(0);
        overlay_msg_record("PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot");
    }
    if (env_switch_on("PSX_OVERLAY_IRQ_SUPPRESS")) {
        overlay_loader_set_irq_suppress(1, 0);
        overlay_msg_record("PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot");
    } else if (env_switch_value("PSX_OVERLAY_IRQ_RATELIMIT") != nullptr) {
        const unsigned long rate = std::strtoul(env_switch_value("PSX_OVERLAY_IRQ_RATELIMIT"), nullptr, 0);
        const int limit = rate < 2 ? 1 : rate > 0x7FFFFFFFul ? 0x7FFFFFFF : int(rate);
        overlay_loader_set_irq_suppress(1, limit);
        overlay_msg_record("PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every %u call(s)", unsigned(limit));
    }
    if (const char* budget = env_switch_value("PSX_OVERLAY_IRQ_BUDGET")) {
        const uint32_t cycles = uint32_t(std::strtoul(budget, nullptr, 0));
        overlay_irq_set_budget(cycles);
        overlay_msg_record("PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every %u guest cycle(s)", unsigned(cycles));
    }
    if (env_switch_on("PSX_OVERLAY_IRQ_NO_CDROM")) {
        overlay_irq_set_cdrom_skip(1);
        overlay_msg_record("PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed");
    }
    if (env_switch_on("PSX_OVERLAY_IRQ_DEFER_CDROM")) {
        overlay_irq_set_cdrom_defer(1);
        overlay_msg_record("PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred");
    }
    if (env_switch_on("PSX_OVERLAY_IRQ_POST_PUMP")) {
        overlay_irq_set_post_pump(1);
        overlay_msg_record("PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled");
    }
    if (env_switch_on("PSX_OVERLAY_DIFF")) {
        overlay_loader_set_diff_mode(1);
        overlay_msg_record("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
    }
    const char* diff_address = env_switch_value("PSX_OVERLAY_DIFF_ADDR");
    if (diff_address != nullptr && *diff_address != '\0') {
        const uint32_t address = uint32_t(std::strtoul(diff_address, nullptr, 0));
        overlay_shadow_set_address(address);
        overlay_msg_record("PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x%08X", unsigned(address));
    }
}
