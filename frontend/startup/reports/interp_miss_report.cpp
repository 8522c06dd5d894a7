// Interpreter miss report: the picture of interpreted and overlay activity at the game's load,
// and the "interp_detail" section of the last-run report. No allocation and no stdio, so the
// crash report can build it inside a signal handler.
#include "frontend/startup/reports/interp_miss_report.h"

#include "frontend/startup/reports/report_text.h"

namespace {

constexpr int kHottest = 32;
const char* const kPlaces[3] = {"kernel", "text", "overlay"};
const char* const kCounterNames[PSX_INTERP_COUNTERS] = {"blocks_run", "insns_run", "aborts", "guard_yields",
                                                         "native_handoffs"};

// All-or-nothing writing: the first piece that does not fit fails the whole report.
struct Writer {
    ReportText text;
    bool ok;
    void put(const char* piece) { ok = ok && report_put(&text, piece); }
    void u64(uint64_t value) { ok = ok && report_put_u64(&text, value); }
    void i64(int64_t value) { ok = ok && report_put_i64(&text, value); }
    void hex(uint32_t value) {
        put("\"");
        ok = ok && report_put_hex(&text, value, 8);
        put("\"");
    }
};

// "name": value pairs of the five counters.
void counters(Writer& w, const uint64_t* values) {
    w.put("{");
    for (int i = 0; i < PSX_INTERP_COUNTERS; ++i) {
        w.put(i == 0 ? "\"" : ", \"");
        w.put(kCounterNames[i]);
        w.put("\": ");
        w.u64(values[i]);
    }
    w.put("}");
}

void miss_groups(Writer& w, const uint64_t* values) {
    w.put("{\"above_kernel\": {");
    for (int group = 0; group < 2; ++group) {
        if (group == 1) w.put("}, \"kernel\": {");
        for (uint32_t r = 0; r < PSX_INTERP_MISS_REASONS; ++r) {
            w.put(r == 0 ? "\"" : ", \"");
            w.put(psx_interp_miss_reason_name(r));
            w.put("\": ");
            w.u64(values[group * PSX_INTERP_MISS_REASONS + r]);
        }
    }
    w.put("}}");
}

void place_group(Writer& w, const uint32_t* addresses, const uint64_t* hits, const uint64_t* entries) {
    for (int p = 0; p < 3; ++p) {
        w.put(p == 0 ? "\"" : ", \"");
        w.put(kPlaces[p]);
        w.put("\": {\"addresses\": ");
        w.u64(addresses[p]);
        w.put(", \"hits\": ");
        w.u64(hits[p]);
        w.put(", \"entries\": ");
        w.u64(entries[p]);
        w.put("}");
    }
}

// Ranks by hits, highest first, then by PC, lowest first.
bool ranks_above(const PsxInterpAddressEntry& a, const PsxInterpAddressEntry& b) {
    return a.hits != b.hits ? a.hits > b.hits : a.pc < b.pc;
}

}  // namespace

extern "C" const char* psx_interp_miss_reason_name(uint32_t index) {
    static const char* const kNames[PSX_INTERP_MISS_REASONS] = {
        "miss_cached",  "no_unit",         "stale_bytes",           "outside_window",           "device_touch",
        "native_off",   "diff_gate",       "rank",                  "bad_entry",                "modified_text_backoff",
        "modified_text_load_bound", "kernel_patch", "static_text"};
    return index < PSX_INTERP_MISS_REASONS ? kNames[index] : "unknown";
}

extern "C" uint64_t psx_interp_after_entry(uint64_t now, uint64_t at_load, int closed) {
    return closed != 0 && now >= at_load ? now - at_load : 0;
}

extern "C" int psx_interp_report_json(char* buffer, size_t size, const PsxInterpReportInput* in) {
    if (buffer == nullptr || in == nullptr || size == 0) return -1;
    buffer[0] = 0;
    Writer w{{buffer, size, 0}, true};
    const PsxInterpPreloadRecord& pre = in->preload;
    const bool closed = pre.closed != 0;

    w.put("{\n    \"text_guard\": {\"armed\": ");
    w.i64(in->text_guard_armed != 0 ? 1 : 0);
    w.put(", \"lo\": ");
    w.hex(in->text_lo);
    w.put(", \"hi\": ");
    w.hex(in->text_hi);
    w.put(", \"foreign_pages\": ");
    w.u64(in->foreign_pages);
    w.put(", \"native_blocked\": ");
    w.u64(in->native_blocked);
    w.put(", \"diverged_pages\": ");
    w.u64(in->diverged_pages);
    w.put(", \"exact_mismatches\": ");
    w.u64(in->exact_mismatches);
    w.put(", \"last_mismatch\": {\"range\": ");
    w.hex(in->last_mismatch_range);
    w.put(", \"len\": ");
    w.u64(in->last_mismatch_len);
    w.put(", \"at\": ");
    w.hex(in->last_mismatch_at);
    w.put(", \"live_byte\": ");
    w.u64(in->last_mismatch_live_byte);
    w.put(", \"image_byte\": ");
    w.u64(in->last_mismatch_image_byte);
    w.put("}},\n    \"ranges\": {\"kernel_end\": ");
    w.hex(in->kernel_end);
    w.put(", \"text_lo\": ");
    w.hex(in->text_low_bound);
    w.put(", \"text_hi\": ");
    w.hex(in->text_high_bound);
    w.put("},\n    \"interpreter\": ");
    counters(w, in->counters);
    uint64_t after[PSX_INTERP_COUNTERS];
    for (int i = 0; i < PSX_INTERP_COUNTERS; ++i) {
        after[i] = psx_interp_after_entry(in->counters[i], pre.counters[i], pre.closed);
    }
    w.put(",\n    \"interpreter_after_game_entry\": ");
    counters(w, after);

    uint32_t addresses[3] = {0, 0, 0};
    uint64_t hits[3] = {0, 0, 0};
    uint64_t entries[3] = {0, 0, 0};
    uint32_t listed = 0;
    uint32_t total_addresses = 0;
    const PsxInterpAddressEntry* hottest[kHottest];
    for (uint32_t i = 0; in->table != nullptr && i < in->table_size; ++i) {
        const PsxInterpAddressEntry& e = in->table[i];
        if (e.pc == 0 || e.hits == 0) continue;
        ++total_addresses;
        const int place = psx_interp_place_of(e.pc, in->kernel_end, in->text_low_bound, in->text_high_bound);
        ++addresses[place];
        hits[place] += e.hits;
        entries[place] += e.entries;
        if (listed == kHottest && !ranks_above(e, *hottest[kHottest - 1])) continue;
        uint32_t at = listed < kHottest ? listed++ : kHottest - 1;
        while (at > 0 && ranks_above(e, *hottest[at - 1])) {
            hottest[at] = hottest[at - 1];
            --at;
        }
        hottest[at] = &e;
    }
    w.put(",\n    \"per_address\": {\"table_size\": ");
    w.u64(in->table_size);
    w.put(", \"addresses\": ");
    w.u64(total_addresses);
    w.put(", \"by_place\": {");
    place_group(w, addresses, hits, entries);
    w.put("}, \"preload\": {\"game_started\": ");
    w.i64(closed ? 1 : 0);
    w.put(", \"frame\": ");
    w.u64(pre.frame);
    w.put(", \"addresses\": ");
    w.u64(static_cast<uint64_t>(pre.addresses[0]) + pre.addresses[1] + pre.addresses[2]);
    w.put(", \"by_place\": {");
    place_group(w, pre.addresses, pre.hits, pre.entries);
    w.put("}, \"interpreter\": ");
    counters(w, closed ? pre.counters : in->counters);
    w.put("}, \"hottest_max\": 32, \"hottest\": [");
    for (uint32_t i = 0; i < listed; ++i) {
        const PsxInterpAddressEntry& e = *hottest[i];
        w.put(i == 0 ? "\n      {\"pc\": " : ",\n      {\"pc\": ");
        w.hex(e.pc);
        w.put(", \"place\": \"");
        w.put(kPlaces[psx_interp_place_of(e.pc, in->kernel_end, in->text_low_bound, in->text_high_bound)]);
        w.put("\", \"hits\": ");
        w.u64(e.hits);
        w.put(", \"entries\": ");
        w.u64(e.entries);
        w.put(", \"insns\": ");
        w.u64(e.insns);
        w.put(", \"last_caller_ra\": ");
        w.hex(e.last_caller_ra);
        w.put(", \"unit_crc\": ");
        w.hex(e.unit_crc);
        w.put(", \"unit_valid\": ");
        w.u64(e.unit_valid);
        w.put("}");
    }
    if (listed != 0) w.put("\n    ");
    w.put("]},\n    \"loader_miss\": ");
    miss_groups(w, in->misses);
    uint64_t since[PSX_INTERP_MISS_COUNTS];
    for (int i = 0; i < PSX_INTERP_MISS_COUNTS; ++i) {
        since[i] = closed && in->misses[i] >= pre.misses[i] ? in->misses[i] - pre.misses[i] : 0;
    }
    w.put(",\n    \"loader_miss_after_game_entry\": ");
    miss_groups(w, since);
    w.put(",\n    \"loader_miss_preload\": ");
    miss_groups(w, closed ? pre.misses : in->misses);
    w.put("\n  }");
    if (!w.ok) {
        buffer[0] = 0;
        return -1;
    }
    return static_cast<int>(w.text.length);
}
