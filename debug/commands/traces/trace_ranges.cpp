// Write-trace and read-trace ranges: the start-up presets, PSX_WTRACE_BOOT_RANGES and the edits.
#include "debug/commands/traces/trace_ranges.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/env_switch.h"

namespace {

// The title's own write-trace ranges; none are known for this title, so the table starts empty.
constexpr int kTitleWriteRangeCount = 0;

DebugTraceRange s_write_ranges[kWtraceRangeMax];
int s_write_count = 0;
DebugTraceRange s_boot_ranges[kWtraceBootRangeMax];
int s_boot_count = 0;
char s_boot_refusal[64] = "";
int s_boot_ring_ranges = 0;
int s_trans_ring_ranges = 0;
DebugTraceRange s_read_ranges[kRtraceRangeMax];
int s_read_count = 0;

uint32_t physical(unsigned long address) { return uint32_t(address) & 0x1FFFFFFFu; }

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// One hexadecimal number with blanks around it; null when no digit is there.
const char* hex_part(const char* p, unsigned long* value) {
    p = skip_blanks(p);
    char* end = nullptr;
    *value = std::strtoul(p, &end, 16);
    if (end == p || *p == '-' || *p == '+') return nullptr;
    return skip_blanks(end);
}

// Parses the ranges into `out`; returns their count, or -1 with the refusal reason in `reason`.
int parse_boot_ranges(const char* text, DebugTraceRange* out, char* reason, size_t reason_size) {
    int count = 0;
    const char* p = text;
    for (;;) {
        if (count == kWtraceBootRangeMax) {
            std::snprintf(reason, reason_size, "more than %d ranges", kWtraceBootRangeMax);
            return -1;
        }
        const int number = count + 1;
        unsigned long lo = 0;
        unsigned long hi = 0;
        p = hex_part(p, &lo);
        if (p != nullptr && *p == '-') p = hex_part(p + 1, &hi);
        else p = nullptr;
        if (p == nullptr || (*p != ',' && *p != '\0')) {
            std::snprintf(reason, reason_size, "range %d: expected hex lo-hi", number);
            return -1;
        }
        if (physical(hi) <= physical(lo)) {
            std::snprintf(reason, reason_size, "range %d: hi must exceed lo (physical)", number);
            return -1;
        }
        out[count++] = DebugTraceRange{physical(lo), physical(hi)};
        if (*p == '\0') return count;
        ++p;
    }
}

void apply_boot_ranges_env() {
    s_boot_count = 0;
    s_boot_refusal[0] = '\0';
    const char* text = env_switch_value("PSX_WTRACE_BOOT_RANGES");
    if (text == nullptr || *skip_blanks(text) == '\0') return;
    DebugTraceRange parsed[kWtraceBootRangeMax];
    const int count = parse_boot_ranges(text, parsed, s_boot_refusal, sizeof s_boot_refusal);
    if (count < 0) {
        std::fprintf(stderr, "psxzorv: PSX_WTRACE_BOOT_RANGES refused (%s); no extra write-ring ranges armed\n",
                     s_boot_refusal);
        return;
    }
    for (int i = 0; i < count; ++i) s_boot_ranges[i] = parsed[i];
    s_boot_count = count;
    s_boot_ring_ranges += count;
    s_trans_ring_ranges += count;
}

}  // namespace

void debug_trace_ranges_preset(void) {
    s_write_count = kTitleWriteRangeCount;
    s_boot_ring_ranges = 1;
    s_trans_ring_ranges = 1;
    apply_boot_ranges_env();
    s_read_ranges[0] = DebugTraceRange{0x1F801800, 0x1F801804};  // CD-ROM registers
    s_read_ranges[1] = DebugTraceRange{0x1F801070, 0x1F801078};  // interrupt status and mask
    s_read_count = 2;
}

int debug_wtrace_ranges(const DebugTraceRange** ranges) {
    *ranges = s_write_ranges;
    return s_write_count;
}

int debug_wtrace_add(uint32_t lo, uint32_t hi) {
    if (s_write_count == kWtraceRangeMax) return -1;
    s_write_ranges[s_write_count] = DebugTraceRange{physical(lo), physical(hi)};
    return s_write_count++;
}

bool debug_wtrace_remove(int slot) {
    if (slot < 0 || slot >= s_write_count) return false;
    for (int i = slot + 1; i < s_write_count; ++i) s_write_ranges[i - 1] = s_write_ranges[i];
    --s_write_count;
    return true;
}

void debug_wtrace_remove_all(void) { s_write_count = 0; }

void debug_wtrace_set_single(uint32_t lo, uint32_t hi) {
    s_write_ranges[0] = DebugTraceRange{physical(lo), physical(hi)};
    s_write_count = s_write_ranges[0].lo != s_write_ranges[0].hi ? 1 : 0;
}

int debug_wtrace_boot_ranges(const DebugTraceRange** ranges) {
    *ranges = s_boot_ranges;
    return s_boot_count;
}

const char* debug_wtrace_boot_refusal(void) { return s_boot_refusal; }

int debug_wtrace_boot_range_count(void) { return s_boot_ring_ranges; }
int debug_wtrace_trans_range_count(void) { return s_trans_ring_ranges; }

int debug_rtrace_ranges(const DebugTraceRange** ranges) {
    *ranges = s_read_ranges;
    return s_read_count;
}

int debug_rtrace_add(uint32_t lo, uint32_t hi) {
    if (s_read_count == kRtraceRangeMax) return -1;
    s_read_ranges[s_read_count] = DebugTraceRange{physical(lo), physical(hi)};
    return s_read_count++;
}
