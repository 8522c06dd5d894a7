// Cross-call probe: calls that units make back into the dispatcher, counted per frame for the
// watched targets, with a summary ring of frames and a detail ring of calls.
#include "runtime/memory/dirty_ram_xprobe.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/diag/title_reentry.h"
#include "runtime/text_append.h"

extern "C" {
int g_xprobe_frame_trip = 0;
int g_xprobe_stk_kb = 0;
int g_xprobe_warmup = 0;
int g_mixed_depth = 0;
}

namespace {

constexpr int kWatchMax = 32;
constexpr uint32_t kSummaryRows = 512;
constexpr uint32_t kDetailRows = 16384;
constexpr uint32_t kDetailContext = 24;
constexpr uint32_t kNoteOp = 6;
constexpr const char* kTripMessage =
    "xprobe: interp<->compiled boundary onset trip (per-frame crossings/host-stack over armed threshold — see xprobe rings)";

struct SummaryRow {
    uint32_t frame, crossings, title_crossings;
    int max_depth;
    uint32_t stack;
    uint64_t cycles;
};

struct DetailRow {
    uint32_t frame;
    uint64_t cycle;
    uint32_t source, target, argument, sp, ra, stack, ist, imk, depth, op, site;
};

uint32_t s_watch[kWatchMax];
int s_watch_count = 0;
bool s_watch_loaded = false;
bool s_env_read = false;
int s_tripped = 0;
uint32_t s_trip_frame = 0;
uint32_t s_first_depth_frame = 0;
uint64_t s_first_depth_cycle = 0;
bool s_depth_seen = false;
// The frame being counted.
bool s_frame_open = false;
SummaryRow s_current{};
uint64_t s_frame_start_cycle = 0;
uint64_t s_current_first_detail = 0;  // sequence of the frame's first detail row
SummaryRow s_summary[kSummaryRows];
uint64_t s_summary_count = 0;
DetailRow s_detail[kDetailRows];
uint64_t s_detail_count = 0;

void parse_watch(const char* text) {
    s_watch_count = 0;
    s_watch_loaded = true;
    if (text == nullptr) return;
    const char* p = text;
    while (s_watch_count < kWatchMax) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') ++p;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(p, &end, 0);
        if (end == p) return;
        s_watch[s_watch_count++] = uint32_t(value) & 0x1FFFFFFFu;
        p = end;
    }
}

void load_watch() {
    if (!s_watch_loaded) parse_watch(env_switch_text("PSX_XPROBE_WATCH"));
}

bool watched(uint32_t target) {
    load_watch();
    const uint32_t phys = target & 0x1FFFFFFFu;
    for (int i = 0; i < s_watch_count; ++i) {
        if (s_watch[i] == phys) return true;
    }
    return false;
}

// Unset or empty keeps the armed value.
void read_threshold(const char* name, int* value) {
    const char* text = env_switch_text(name);
    if (text != nullptr && text[0] != '\0') *value = int(std::strtol(text, nullptr, 10));
}

void push_frame() {
    if (!s_frame_open) return;
    s_current.cycles = psx_get_cycle_count() - s_frame_start_cycle;
    s_summary[s_summary_count++ % kSummaryRows] = s_current;
    s_frame_open = false;
}

const char* op_name(uint32_t op, bool detail) {
    static const char* const kNames[] = {"JAL", "JALR", "JR", "J", "DD", "BR", "RES"};
    if (op > 6 || (detail && op == 6)) return "?";
    return kNames[op];
}


int append_row(char* buffer, size_t size, int used, const char* comma, const DetailRow& r, bool detail) {
    used = text_append(buffer, size, used,
                  "%s{\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\",\"ds\":\"0x%08X\","
                  "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u",
                  comma, r.frame, (unsigned long long)r.cycle, op_name(r.op, detail), r.site, r.source, r.target, r.argument,
                  r.sp, r.ra, r.depth, r.stack);
    if (detail) used = text_append(buffer, size, used, ",\"ist\":\"0x%X\",\"imk\":\"0x%X\"", r.ist, r.imk);
    return text_append(buffer, size, used, "}");
}

}  // namespace

extern "C" void dirty_ram_xprobe_arm(int32_t frame_trip, int32_t stk_kb, int32_t warmup) {
    g_xprobe_frame_trip = frame_trip;
    g_xprobe_stk_kb = stk_kb;
    g_xprobe_warmup = warmup;
    s_tripped = 0;
}

extern "C" void dirty_ram_xprobe_watch_set(const char* text) { parse_watch(text); }

extern "C" int dirty_ram_xprobe_watch_count(void) {
    load_watch();
    return s_watch_count;
}

extern "C" int dirty_ram_xprobe_watch_get(int index, uint32_t* out_address) {
    load_watch();
    if (index < 0 || index >= s_watch_count) return 0;
    if (out_address != nullptr) *out_address = s_watch[index];
    return 1;
}

extern "C" void dirty_ram_xprobe_call_note(const CPUState* cpu, uint32_t target, uint32_t source_pc, uint32_t site) {
    if (!s_env_read) {
        s_env_read = true;
        read_threshold("PSX_XPROBE_FRAME_TRIP", &g_xprobe_frame_trip);
        read_threshold("PSX_XPROBE_STK_KB", &g_xprobe_stk_kb);
        read_threshold("PSX_XPROBE_WARMUP", &g_xprobe_warmup);
    }
    if (!watched(target)) return;
    const uint32_t frame = uint32_t(psx_host_frame_count());
    const uint64_t cycle = psx_get_cycle_count();
    if (!s_frame_open || s_current.frame != frame) {
        push_frame();
        s_current = SummaryRow{frame, 1, 0, 0, 0, 0};
        s_frame_open = true;
        s_frame_start_cycle = cycle;
        s_current_first_detail = s_detail_count;
    } else {
        ++s_current.crossings;
    }
    if ((target & 0x1FFFFFFFu) == title_reentry_first_address()) ++s_current.title_crossings;
    if (g_mixed_depth > s_current.max_depth) s_current.max_depth = g_mixed_depth;
    if (g_mixed_depth >= 1 && !s_depth_seen) {
        s_depth_seen = true;
        s_first_depth_frame = frame;
        s_first_depth_cycle = cycle;
    }
    DetailRow& row = s_detail[s_detail_count++ % kDetailRows];
    row = DetailRow{frame,
                    cycle,
                    source_pc,
                    target,
                    site == 0 ? cpu->r[4] : cpu->r[2],
                    cpu->r[29],
                    cpu->r[31],
                    0,
                    i_stat,
                    i_mask,
                    uint32_t(g_mixed_depth < 0 ? 0 : (g_mixed_depth > 0xFFFF ? 0xFFFF : g_mixed_depth)),
                    kNoteOp,
                    20 + site};
    if (!s_tripped && frame >= uint32_t(g_xprobe_warmup) && g_xprobe_frame_trip >= 1 &&
        s_current.crossings > uint32_t(g_xprobe_frame_trip)) {
        s_tripped = 1;
        s_trip_frame = frame;
        psx_fatal_halt(kTripMessage);
    }
}

extern "C" int dirty_ram_xprobe_json(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    push_frame();
    int used = text_append(buffer, size, 0,
                      "{\n    \"tripped\": %d, \"trip_frame\": %u, \"mixed_depth_now\": %d,\n"
                      "    \"first_depth_frame\": %u, \"first_depth_cycle\": %llu,\n"
                      "    \"frame_trip\": %d, \"stk_kb_trip\": %d, \"warmup\": %d,\n    \"watched\": [",
                      s_tripped, s_trip_frame, g_mixed_depth, s_first_depth_frame, (unsigned long long)s_first_depth_cycle,
                      g_xprobe_frame_trip, g_xprobe_stk_kb, g_xprobe_warmup);
    const uint64_t oldest = s_detail_count > kDetailRows ? s_detail_count - kDetailRows : 0;
    bool first = true;
    for (uint64_t n = oldest; n < s_detail_count && size_t(used) + 240 <= size; ++n) {
        const DetailRow& r = s_detail[n % kDetailRows];
        if (r.op != kNoteOp && !watched(r.target)) continue;
        used = append_row(buffer, size, used, first ? "" : ",", r, false);
        first = false;
    }
    used = text_append(buffer, size, used, "],\n    \"summary\": [");
    const uint64_t summary_from = s_summary_count > kSummaryRows ? s_summary_count - kSummaryRows : 0;
    for (uint64_t n = summary_from; n < s_summary_count && size_t(used) + 160 <= size; ++n) {
        const SummaryRow& r = s_summary[n % kSummaryRows];
        used = text_append(buffer, size, used, "%s{\"f\":%u,\"cr\":%u,\"a954\":%u,\"dmax\":%d,\"stk\":%u,\"cyc\":%llu}",
                      n == summary_from ? "" : ",", r.frame, r.crossings, r.title_crossings, r.max_depth, r.stack,
                      (unsigned long long)r.cycles);
    }
    used = text_append(buffer, size, used, "],\n    \"detail\": [");
    const uint32_t frame = uint32_t(psx_host_frame_count());
    const bool frame_has_rows = s_current.frame == frame && s_current_first_detail < s_detail_count && s_detail_count > 0;
    uint64_t from = frame_has_rows ? s_current_first_detail : s_detail_count;
    from = from > oldest + kDetailContext ? from - kDetailContext : oldest;
    for (uint64_t n = from; n < s_detail_count && size_t(used) + 260 <= size; ++n) {
        used = append_row(buffer, size, used, n == from ? "" : ",", s_detail[n % kDetailRows], true);
    }
    used = text_append(buffer, size, used, "]\n  }");
    return size_t(used) < size ? used : int(size - 1);
}

void dirty_ram_xprobe_reset(void) {
    g_xprobe_frame_trip = g_xprobe_stk_kb = g_xprobe_warmup = 0;
    g_mixed_depth = 0;
    s_watch_count = 0;
    s_watch_loaded = false;
    s_env_read = false;
    s_tripped = 0;
    s_trip_frame = 0;
    s_depth_seen = false;
    s_first_depth_frame = 0;
    s_first_depth_cycle = 0;
    s_frame_open = false;
    s_current = SummaryRow{};
    s_summary_count = 0;
    s_detail_count = 0;
    s_current_first_detail = 0;
}
