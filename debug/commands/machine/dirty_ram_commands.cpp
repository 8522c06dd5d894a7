// Dirty-RAM commands: the interpreter's counters and per-PC table, the dirty and text-page bitmaps,
// the last unsupported instruction, and the dispatcher's block, flow and instruction logs (the flow
// log is not kept, so it is always empty).
#include <cstdio>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/fresh_file.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/insn_watch.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/dirty_ram_block_log.h"

namespace {

constexpr size_t kStatsPerPcLimit = 63487;
constexpr size_t kStatsBitmapLimit = 65472;

uint32_t address_arg(const char* line, const char* key, uint32_t fallback, bool* present = nullptr) {
    char text[32];
    const bool found = json_get_str(line, key, text, sizeof text) != nullptr;
    if (present != nullptr) *present = found;
    return found ? hex_to_u32(text) : fallback;
}

void bitmap_list(std::string* text, const char* name, uint32_t (*word)(uint32_t), uint32_t count) {
    debug_text_append(text, ",\"%s\":[", name);
    for (uint32_t i = 0; i < count && (i == 0 || text->size() < kStatsBitmapLimit); ++i) {
        debug_text_append(text, "%s\"0x%08X\"", i ? "," : "", word(i));
    }
    *text += "]";
}

// The block record; the dump file puts t0..t2 before sp.
void block_record(std::string* text, const DirtyRamBlockLogEntry& r, bool file_order) {
    debug_text_append(text, "{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
                            "\"a3\":\"0x%08X\",",
                      (unsigned long long)r.seq, r.target, r.ra, r.a0, r.a1, r.a2, r.a3);
    if (file_order) {
        debug_text_append(text, "\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",\"sp\":\"0x%08X\",", r.t0, r.t1, r.t2, r.sp);
    } else {
        debug_text_append(text, "\"sp\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",", r.sp, r.t0, r.t1, r.t2);
    }
    debug_text_append(text, "\"frame\":%u}", r.frame);
}

// The instruction record; the dump file leaves out at, k0, k1 and the task fields.
void insn_record(std::string* text, const DirtyRamInsnLogEntry& r, bool file_order) {
    debug_text_append(text,
                      "{\"seq\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"next_pc\":\"0x%08X\",\"target\":\"0x%08X\","
                      "\"before_s0\":\"0x%08X\",\"after_s0\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\","
                      "\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\","
                      "\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",",
                      (unsigned long long)r.seq, r.pc, r.insn, r.next_pc, r.target, r.before_s0, r.after_s0, r.sp, r.ra, r.v0,
                      r.v1, r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.t2);
    if (!file_order) {
        debug_text_append(text,
                          "\"at\":\"0x%08X\",\"k0\":\"0x%08X\",\"k1\":\"0x%08X\",\"current_tcb\":\"0x%08X\","
                          "\"task_ptr\":\"0x%08X\",\"task_mode\":%u,\"task_submode\":%u,",
                          r.at, r.k0, r.k1, r.current_tcb, r.task_ptr, r.task_mode, r.task_submode);
    }
    debug_text_append(text, "\"frame\":%u,\"transferred\":%u}", r.frame, unsigned(r.transferred));
}

// Writes "[record]" or "[]" into the diagnostics folder under the client's plain file name.
void dump_file(int32_t id, const char* line, const char* fallback, bool held, void (*record)(std::string*)) {
    char requested[512];
    const char* name = json_get_str(line, "path", requested, sizeof requested);
    std::string path;
    const char* error = nullptr;
    if (!debug_output_path(DebugOutputFolder::kDiagnostics, name, fallback, &path, &error)) return send_error(id, error);
    std::string temporary;
    FILE* file = fresh_file_open(path.c_str(), &temporary);
    if (file == nullptr) return send_error(id, "open failed");
    std::string body = "[";
    if (held) record(&body);
    body += "]\n";
    std::fwrite(body.data(), 1, body.size(), file);
    if (fresh_file_commit(file, temporary, path.c_str()) == 0) return send_error(id, "write failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}", id, debug_json_escaped(path.c_str()).c_str(),
                          held ? 1 : 0);
}

}  // namespace

void handle_dirty_ram_stats(int32_t id, const char* line) {
    bool has_lo = false;
    bool has_hi = false;
    uint32_t lo = address_arg(line, "lo", 0, &has_lo);
    uint32_t hi = address_arg(line, "hi", 0xFFFFFFFFu, &has_hi);
    if (has_lo) lo &= 0x1FFFFFFFu;
    if (has_hi) hi &= 0x1FFFFFFFu;
    const int64_t skip = json_get_int(line, "skip", 0);
    std::string text;
    debug_text_append(&text,
                      "{\"id\":%d,\"ok\":true,\"blocks_run\":%llu,\"insns_run\":%llu,\"aborts\":%llu,\"guard_yields\":%llu,"
                      "\"native_handoffs\":%llu,\"dirty_bitmap\":\"0x%08X\",\"per_pc\":[",
                      id, (unsigned long long)g_dirty_ram_blocks_run, (unsigned long long)g_dirty_ram_insns_run,
                      (unsigned long long)g_dirty_ram_aborts, (unsigned long long)g_dirty_ram_guard_yields,
                      (unsigned long long)g_dirty_ram_native_handoffs, dirty_ram_get_bitmap());
    int64_t matching = 0;
    int64_t emitted = 0;
    for (uint32_t i = 0; i < DIRTY_PC_TABLE_SLOTS; ++i) {
        const PsxInterpAddressEntry& s = g_dirty_ram_pc_table[i];
        const uint32_t pc = s.pc & 0x1FFFFFFFu;
        if (s.pc == 0 || s.hits == 0 || pc < lo || pc >= hi) continue;
        if (matching++ < skip || text.size() > kStatsPerPcLimit) continue;
        debug_text_append(&text,
                          "%s{\"pc\":\"0x%08X\",\"hits\":%llu,\"insns\":%llu,\"entries\":%llu,\"occ_crc\":\"0x%08X\",\"occ_ok\":%u,"
                          "\"ext_ra\":\"0x%08X\"}",
                          emitted ? "," : "", s.pc, (unsigned long long)s.hits, (unsigned long long)s.insns,
                          (unsigned long long)s.entries, s.unit_crc, s.unit_valid, s.last_caller_ra);
        ++emitted;
    }
    debug_text_append(&text, "],\"per_pc_matching\":%lld,\"per_pc_skipped\":%lld,\"per_pc_emitted\":%lld", (long long)matching,
                      (long long)(skip < 0 ? 0 : matching < skip ? matching : skip), (long long)emitted);
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    bitmap_list(&text, "dirty_bitmap_words", dirty_ram_get_bitmap_word, words);
    uint64_t mismatches = 0;
    uint32_t last[5] = {};
    dirty_ram_text_exact_mismatch_stats(&mismatches, last);
    debug_text_append(&text,
                      ",\"text_native_blocked\":%llu,\"text_diverged_pages\":%u,\"text_exact_mismatches\":%llu,"
                      "\"text_exact_last_range\":\"0x%08X\",\"text_exact_last_len\":%u,\"text_exact_last_mismatch\":\"0x%08X\","
                      "\"text_exact_last_live\":\"0x%08X\",\"text_exact_last_ref\":\"0x%08X\"",
                      (unsigned long long)dirty_ram_text_native_blocked(), dirty_ram_text_diverged_pages(),
                      (unsigned long long)mismatches, last[0], last[1], last[2], last[3], last[4]);
    bitmap_list(&text, "text_modified_bitmap_words", dirty_ram_text_modified_bitmap_word, words);
    bitmap_list(&text, "text_diverged_bitmap_words", dirty_ram_text_diverged_bitmap_word, words);
    text += "}";
    debug_server_send_line(text.c_str());
}

void handle_dirty_ram_unsupported(int32_t id, const char*) {
    const DirtyUnsupportedRecord* r = dirty_ram_last_unsupported();
    const DirtyUnsupportedRecord none{};
    if (r == nullptr) r = &none;
    std::string text;
    debug_text_append(&text,
                      "{\"id\":%d,\"ok\":true,\"aborts\":%llu,\"midblock\":%llu,\"entry\":\"0x%08X\",\"entry_ra\":\"0x%08X\","
                      "\"entry_sp\":\"0x%08X\",\"entry_insns\":%llu,\"last_pc\":\"0x%08X\",\"last_insn\":\"0x%08X\",\"reason\":\"",
                      id, (unsigned long long)g_dirty_ram_aborts, (unsigned long long)g_dirty_ram_unsupported_midblock,
                      r->entry_target, r->entry_ra, r->entry_sp, (unsigned long long)r->insns_before, r->pc, r->word);
    text += debug_json_escaped(r->reason != nullptr ? r->reason : "");
    text += "\"}";
    debug_server_send_line(text.c_str());
}

void handle_dirty_block_log(int32_t id, const char* line) {
    const uint32_t lo = address_arg(line, "target_lo", 0);
    const uint32_t hi = address_arg(line, "target_hi", 0xFFFFFFFFu);
    const uint64_t total = g_dirty_ram_block_log_seq;
    std::string text;
    debug_text_append(&text,
                      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\","
                      "\"entries\":[",
                      id, (unsigned long long)total, total != 0 ? 1 : 0, lo, hi);
    const DirtyRamBlockLogEntry& r = g_dirty_ram_block_log;
    const bool listed = total != 0 && r.target >= lo && r.target < hi;
    if (listed) block_record(&text, r, false);
    debug_text_append(&text, "],\"emitted\":%d}", listed ? 1 : 0);
    debug_server_send_line(text.c_str());
}

// Nothing records flows: the reply keeps the shape with no entry.
void handle_dirty_flow_log(int32_t id, const char* line) {
    const uint32_t lo = address_arg(line, "target_lo", 0);
    const uint32_t hi = address_arg(line, "target_hi", 0xFFFFFFFFu);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\","
                          "\"entries\":[],\"emitted\":0}",
                          id, lo, hi);
}

void handle_dirty_block_dump_file(int32_t id, const char* line) {
    dump_file(id, line, "dirty_block_log.json", g_dirty_ram_block_log_seq != 0,
              [](std::string* text) { block_record(text, g_dirty_ram_block_log, true); });
}

void handle_dirty_insn_log(int32_t id, const char* line) {
    const uint32_t lo = address_arg(line, "pc_lo", 0);
    const uint32_t hi = address_arg(line, "pc_hi", 0xFFFFFFFFu);
    const bool changed_only = json_get_int(line, "changed_only", 0) != 0;
    const uint64_t total = g_dirty_ram_insn_log_seq;
    std::string text;
    debug_text_append(&text,
                      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\","
                      "\"changed_only\":%d,\"entries\":[",
                      id, (unsigned long long)total, total != 0 ? 1 : 0, lo, hi, changed_only ? 1 : 0);
    const DirtyRamInsnLogEntry& r = g_dirty_ram_insn_log;
    const bool listed = total != 0 && r.pc >= lo && r.pc < hi && (!changed_only || r.before_s0 != r.after_s0);
    if (listed) insn_record(&text, r, false);
    debug_text_append(&text, "],\"emitted\":%d}", listed ? 1 : 0);
    debug_server_send_line(text.c_str());
}

void handle_dirty_insn_dump_file(int32_t id, const char* line) {
    dump_file(id, line, "dirty_insn_log.json", g_dirty_ram_insn_log_seq != 0,
              [](std::string* text) { insn_record(text, g_dirty_ram_insn_log, true); });
}
