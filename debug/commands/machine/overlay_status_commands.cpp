// Overlay loader diagnostics: status and counters, candidate units, the native-call ring, the
// shadow comparison, the fingerprint file, the range probe and the capture file.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/coherence/overlay_capture.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/overlay/backend/overlay_backend.h"
#include "runtime/overlay/hold/overlay_tier_hold.h"
#include "runtime/overlay/modtext/overlay_modtext.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_services.h"
#include "runtime/overlay/shadow/overlay_shadow.h"

namespace {

constexpr size_t kCacheDirCap = 765;
constexpr size_t kLastMsgCap = 509;
constexpr size_t kGameIdCap = 255;
constexpr int kCheckedMax = 8;

char s_candidates[65536];
char s_native_ring[2 << 20];
char s_shadow[262144];
char s_shadow_detail[8192];

}  // namespace

void handle_overlay_loader_status(int32_t id, const char* line) {
    int active = 0, registered = 0, regions_checked = 0, checked_count = 0, file_found = 0;
    char cache_dir[512] = "";
    char game_id[64] = "";
    uint32_t checked[kCheckedMax] = {};
    uint32_t last_crc = 0;
    overlay_loader_get_status(&active, &registered, &regions_checked, cache_dir, sizeof cache_dir, game_id, sizeof game_id, checked,
                              kCheckedMax, &checked_count, &last_crc, &file_found);
    cache_dir[sizeof cache_dir - 1] = '\0';
    game_id[sizeof game_id - 1] = '\0';
    std::string text;
    debug_text_append(&text,
                      "{\"id\":%d,\"ok\":true,\"active\":%d,\"registered\":%d,\"regions_checked\":%d,\"last_crc\":\"0x%08X\","
                      "\"file_found\":%d,\"cache_dir\":\"%s\",\"game_id\":\"%s\",\"last_msg\":\"%s\"",
                      id, active, registered, regions_checked, last_crc, file_found,
                      debug_json_escaped(cache_dir, kCacheDirCap).c_str(), debug_json_escaped(game_id, kGameIdCap).c_str(),
                      debug_json_escaped(overlay_loader_last_msg(), kLastMsgCap).c_str());
    if (checked_count > 0) {
        text += ",\"checked\":[";
        for (int i = 0; i < checked_count && i < kCheckedMax; ++i) debug_text_append(&text, "%s\"0x%08X\"", i ? "," : "", checked[i]);
        text += "]";
    }
    uint32_t loads = 0, invalidations = 0, unregistered = 0, write_pc = 0, write_addr = 0, write_size = 0, revalidations = 0;
    uint64_t native = 0, fallback = 0, stale = 0;
    int regions = 0;
    overlay_loader_get_counters(&loads, &invalidations, &unregistered, &native, &fallback, &stale, &write_pc, &write_addr,
                                &write_size, &regions, &revalidations);
    debug_text_append(&text,
                      ",\"regions\":%d,\"loads\":%u,\"invalidations\":%u,\"revalidations\":%u,\"unregistered_funcs\":%u,"
                      "\"dispatch_native\":%llu,\"dispatch_interp_fallback\":%llu,\"stale_blocked\":%llu,\"last_write_pc\":\"0x%08X\","
                      "\"last_write_addr\":\"0x%08X\",\"last_write_size\":%u",
                      regions, loads, invalidations, revalidations, unregistered, (unsigned long long)native,
                      (unsigned long long)fallback, (unsigned long long)stale, write_pc, write_addr, write_size);
    int r0_valid = 0;
    uint32_t r0_writes = 0, r0_lo = 0, r0_hi = 0, r0_crc = 0, attempts = 0, misses = 0, reval_crc = 0;
    overlay_loader_get_reload_debug(&r0_valid, &r0_writes, &r0_lo, &r0_hi, &r0_crc, &attempts, &misses, &reval_crc);
    debug_text_append(&text,
                      ",\"r0_valid\":%d,\"r0_writes_since_invalid\":%u,\"r0_fn_lo\":\"0x%08X\",\"r0_fn_hi\":\"0x%08X\","
                      "\"r0_crc_live\":\"0x%08X\",\"reval_attempts\":%u,\"reval_crc_miss\":%u,\"last_reval_crc\":\"0x%08X\","
                      "\"gen_fastpath\":%llu,\"range_links\":%d,\"range_index_overflow\":%d,\"lazy_manifests\":%d,"
                      "\"lazy_manifest_overflow\":%d,\"candidate_overflow\":%llu,\"pair_aliases\":%llu,\"segment_alias_interp\":%llu,"
                      "\"segment_native\":%llu",
                      r0_valid, r0_writes, r0_lo, r0_hi, r0_crc, attempts, misses, reval_crc,
                      (unsigned long long)overlay_loader_gen_fastpath(), overlay_loader_range_link_count(),
                      overlay_loader_range_index_overflow(), overlay_loader_lazy_manifest_count(),
                      overlay_loader_lazy_manifest_overflow(), (unsigned long long)overlay_loader_candidate_overflow(),
                      (unsigned long long)overlay_loader_pair_aliases(), (unsigned long long)overlay_loader_segment_alias_interp(),
                      (unsigned long long)overlay_loader_segment_native());
    uint64_t irq[6] = {};
    psx_interrupt_delivery_diag(&irq[0], &irq[1], &irq[2], &irq[3], &irq[4], &irq[5]);
    debug_text_append(&text,
                      ",\"irq_need_defer\":%llu,\"irq_need_delivery\":%llu,\"irq_skip_none\":%llu,\"irq_skip_sr\":%llu,"
                      "\"irq_skip_cooldown\":%llu,\"irq_skip_nested\":%llu",
                      (unsigned long long)irq[0], (unsigned long long)irq[1], (unsigned long long)irq[2], (unsigned long long)irq[3],
                      (unsigned long long)irq[4], (unsigned long long)irq[5]);
    uint64_t ci[6] = {};
    overlay_loader_get_ci_skip_diag(&ci[0], &ci[1], &ci[2], &ci[3], &ci[4], &ci[5]);
    debug_text_append(&text,
                      ",\"ci_skip_unit\":%llu,\"ci_skip_supp\":%llu,\"ci_skip_none\":%llu,\"ci_skip_sr\":%llu,\"ci_skip_deliv\":%llu,"
                      "\"ci_enter\":%llu,\"call_unit_depth\":%d",
                      (unsigned long long)ci[0], (unsigned long long)ci[1], (unsigned long long)ci[2], (unsigned long long)ci[3],
                      (unsigned long long)ci[4], (unsigned long long)ci[5], overlay_loader_call_unit_depth());
    uint64_t reasons[2][OVERLAY_MISS_REASON_COUNT] = {};
    overlay_loader_get_miss_reasons(reasons[0], reasons[1]);
    for (int t = 0; t < 2; ++t) {
        text += t == 0 ? ",\"miss_reasons\":[" : "],\"kernel_miss_reasons\":[";
        for (int i = 0; i < OVERLAY_MISS_REASON_COUNT; ++i) {
            debug_text_append(&text, "%s%llu", i ? "," : "", (unsigned long long)reasons[t][i]);
        }
    }
    debug_text_append(&text, "],\"abi_rejected\":%d,\"stale_cache_msg\":\"%s\",\"backend_msg\":\"%s\"",
                      overlay_loader_abi_rejected(), debug_json_escaped(overlay_loader_stale_cache_msg(), kLastMsgCap).c_str(),
                      debug_json_escaped(overlay_backend_last_msg(), kLastMsgCap).c_str());
    int depth = 0;
    uint32_t inprogress = 0, rehash_attempts = 0, rehash_mismatches = 0;
    uint64_t timing[3] = {};
    overlay_loader_native_nesting(&depth, &inprogress);
    overlay_loader_get_rehash_counts(&rehash_attempts, &rehash_mismatches);
    overlay_loader_get_load_timing(&timing[0], &timing[1], &timing[2]);
    debug_text_append(&text,
                      ",\"native_block_hits\":%llu,\"native_nesting\":%d,\"native_inprogress\":\"0x%08X\",\"rehash_attempts\":%u,"
                      "\"rehash_mismatches\":%u,\"load_timing\":[%llu,%llu,%llu]",
                      (unsigned long long)overlay_loader_native_block_hits(), depth, inprogress, rehash_attempts,
                      rehash_mismatches, (unsigned long long)timing[0], (unsigned long long)timing[1],
                      (unsigned long long)timing[2]);
    uint64_t modtext_loads = 0, taken_out_events = 0, zero = 0, limit_reached = 0, bad_count = 0, shadow_calls = 0,
             divergences = 0;
    uint32_t saturated = 0, threshold = 0, load_limit = 0, bad_address = 0, bad_code = 0, first_divergence = 0;
    overlay_loader_get_modified_text(&modtext_loads, &taken_out_events, &saturated, &threshold);
    overlay_loader_get_modified_text_loads(&zero, &limit_reached, &load_limit);
    overlay_loader_bad_entry_stats(&bad_address, &bad_code, &bad_count);
    overlay_loader_get_shadow_summary(&shadow_calls, &divergences, &first_divergence);
    debug_text_append(&text,
                      ",\"modified_text_loads\":%llu,\"taken_out_events\":%llu,\"saturated_pages\":%u,\"taken_out_threshold\":%u,"
                      "\"modified_text_limit_reached\":%llu,\"modified_text_load_limit\":%u,\"bad_entry_addr\":\"0x%08X\","
                      "\"bad_entry_code\":%u,\"bad_entries\":%llu,\"shadow_calls\":%llu,\"shadow_divergences\":%llu,"
                      "\"shadow_first_divergence\":\"0x%08X\",\"abi_tag\":%d,\"codegen_ver\":%d,\"backend_active\":\"%s\"",
                      (unsigned long long)modtext_loads, (unsigned long long)taken_out_events, saturated, threshold,
                      (unsigned long long)limit_reached, load_limit, bad_address, bad_code, (unsigned long long)bad_count,
                      (unsigned long long)shadow_calls, (unsigned long long)divergences, first_divergence,
                      overlay_loader_abi_tag(), overlay_loader_codegen_ver(), overlay_backend_name(overlay_backend_active()));
    static char witness[4096];
    if (overlay_loader_tier_witness_json(witness, sizeof witness) > 0) debug_text_append(&text, ",\"tier_witness\":%s", witness);
    // With "region" and "crc": whether the cache holds that unit matching RAM.
    char region[24], crc[24];
    if (json_get_str(line, "region", region, sizeof region) != nullptr && json_get_str(line, "crc", crc, sizeof crc) != nullptr) {
        debug_text_append(&text, ",\"cached_crc\":%d", overlay_loader_has_cached_crc(hex_to_u32(region), hex_to_u32(crc)));
    }
    debug_text_append(&text, ",\"image_warm_loaded\":%ld,\"image_warm_pending\":%ld}", g_overlay_image_warm_loaded,
                      g_overlay_image_warm_pending);
    debug_server_send_line(text.c_str());
}

void handle_overlay_candidates(int32_t id, const char* line) {
    char pc_text[32];
    if (json_get_str(line, "pc", pc_text, sizeof pc_text) == nullptr) {
        overlay_loader_dump_candidates(s_candidates, sizeof s_candidates);
    } else if (json_get_int(line, "lazy", 0) != 0) {
        overlay_loader_dump_lazy_at(hex_to_u32(pc_text), s_candidates, sizeof s_candidates);
    } else {
        overlay_loader_dump_candidates_at(hex_to_u32(pc_text), s_candidates, sizeof s_candidates);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"candidates\":%s}", id, s_candidates);
}

void handle_overlay_native_ring(int32_t id, const char*) {
    const int length = overlay_loader_dump_native_ring(s_native_ring, sizeof s_native_ring);
    const size_t room = (length < 0 ? 0 : size_t(length)) + 128;
    std::unique_ptr<char[]> reply(new (std::nothrow) char[room]);
    if (reply == nullptr) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}", id);
    std::snprintf(reply.get(), room, "{\"id\":%d,\"ok\":true,\"ring\":%s}", id, s_native_ring);
    debug_server_send_line(reply.get());
}

void handle_overlay_shadow_dump(int32_t id, const char*) {
    overlay_loader_dump_shadow(s_shadow, sizeof s_shadow);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"shadow\":%s}", id, s_shadow);
}

void handle_overlay_shadow_detail(int32_t id, const char*) {
    overlay_loader_dump_shadow_detail(s_shadow_detail, sizeof s_shadow_detail);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"detail\":%s}", id, s_shadow_detail);
}

// The file goes into the diagnostics folder under the client's plain file name; a file that cannot
// be written shows only as its entry count.
void handle_overlay_fp_dump(int32_t id, const char* line) {
    char requested[512];
    const char* name = json_get_str(line, "path", requested, sizeof requested);
    std::string path;
    const char* error = nullptr;
    if (!debug_output_path(DebugOutputFolder::kDiagnostics, name, "overlay_fp.json", &path, &error)) return send_error(id, error);
    const int entries = overlay_loader_write_fp_file(path.c_str());
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}", id, debug_json_escaped(path.c_str()).c_str(),
                          entries);
}

void handle_overlay_cps_probe(int32_t id, const char* line) {
    char addr[32];
    if (json_get_str(line, "addr", addr, sizeof addr) != nullptr) overlay_loader_cps_probe_set(hex_to_u32(addr));
    uint32_t probe = 0, chosen = 0;
    uint64_t count = 0;
    int ci = 0, nranges = 0, in_range = 0, matched = 0, outcome = 0;
    overlay_loader_cps_probe_get(&probe, &count, &chosen, &ci, &nranges, &in_range, &matched, &outcome);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"probe_pc\":\"0x%08X\",\"count\":%llu,\"chosen_addr\":\"0x%08X\",\"ci\":%d,"
                          "\"chosen_nranges\":%d,\"cands_in_range\":%d,\"crc_matched\":%d,\"outcome\":%d}",
                          id, probe, (unsigned long long)count, chosen, ci, nranges, in_range, matched, outcome);
}

void handle_overlay_capture_dump(int32_t id, const char*) {
    overlay_capture_write_json();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capture_entries\":%d}", id, overlay_capture_count());
}
