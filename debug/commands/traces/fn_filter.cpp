// The function-trace filter range read when the debug server starts.
#include "debug/commands/traces/fn_filter.h"

#include <cstdlib>
#include <cstring>

#include "runtime/env_switch.h"

namespace {

uint32_t s_lo = 0;
uint32_t s_hi = 0;
bool s_active = false;

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// A number with base prefix; null when none starts at p. A sign is not part of it, so that '-'
// stays free as the separator.
const char* number(const char* p, unsigned long* value) {
    if (*p < '0' || *p > '9') return nullptr;
    char* end = nullptr;
    *value = std::strtoul(p, &end, 0);
    return end;
}

}  // namespace

void debug_fn_filter_apply_env(void) {
    s_lo = 0;
    s_hi = 0;
    s_active = false;
    const char* text = env_switch_text("PSX_FN_FILTER");
    if (text == nullptr) return;
    unsigned long lo = 0;
    unsigned long hi = 0;
    const char* p = number(skip_blanks(text), &lo);
    if (p == nullptr) return;
    p = skip_blanks(p);
    if (*p == '\0' || std::strchr(",-:;", *p) == nullptr) return;
    p = number(skip_blanks(p + 1), &hi);
    if (p == nullptr || uint32_t(hi) <= uint32_t(lo)) return;
    s_lo = uint32_t(lo);
    s_hi = uint32_t(hi);
    s_active = true;
}

bool debug_fn_filter(uint32_t* lo, uint32_t* hi) {
    *lo = s_lo;
    *hi = s_hi;
    return s_active;
}

void debug_fn_filter_set(uint32_t lo, uint32_t hi, bool active) {
    s_lo = lo;
    s_hi = hi;
    s_active = active;
}
