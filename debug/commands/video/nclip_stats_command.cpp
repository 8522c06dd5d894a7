// "nclip_stats": the precise NCLIP counters and the per-function and per-site tables; "reset"
// clears the tables and "exact" sets the exact mode after the reply has been built.
#include <cstdint>
#include <cstdlib>

#include "debug/server/command_handlers.h"
#include "debug/server/handler_helpers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "gpu/gte/gte_nclip.h"
#include "gpu/widescreen/ws_config.h"

namespace {

using ull = unsigned long long;

constexpr int kEntries = 256;
// One entry as written: ["0x%08X",u,u,u,u], with its comma.
constexpr size_t kEntryText = 64;
constexpr size_t kReplyBytes = 2 * kEntries * kEntryText + 512;

GteNclipStatsEntry s_functions[kEntries];
GteNclipStatsEntry s_sites[kEntries];

void put_entries(char* out, size_t* at, const char* name, const GteNclipStatsEntry* entries, int count) {
    debug_text_put(out, kReplyBytes, at, ",\"%s\":[", name);
    for (int i = 0; i < count; ++i) {
        const uint32_t* w = entries[i].words;
        debug_text_put(out, kReplyBytes, at, "%s[\"0x%08X\",%u,%u,%u,%u]", i ? "," : "", w[0], w[1], w[2], w[3], w[4]);
    }
    debug_text_put(out, kReplyBytes, at, "]");
}

}  // namespace

void handle_nclip_stats(int32_t id, const char* line) {
    char* out = static_cast<char*>(std::malloc(kReplyBytes));
    if (out == nullptr) return send_error(id, "alloc failed");
    uint64_t hits = 0, fallbacks = 0, disagreements = 0;
    gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
    const int functions = gte_nclip_func_stats(s_functions, kEntries);
    const int sites = gte_nclip_site_stats(s_sites, kEntries);
    size_t at = 0;
    debug_text_put(out, kReplyBytes, &at,
                   "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"exact\":%d,\"hits\":%llu,\"fallbacks\":%llu,"
                   "\"disagreements\":%llu",
                   id, gpu_ws_precise_nclip_enabled(), gte_nclip_exact_enabled(), ull(hits), ull(fallbacks),
                   ull(disagreements));
    put_entries(out, &at, "funcs", s_functions, functions);
    put_entries(out, &at, "sites", s_sites, sites);
    debug_text_put(out, kReplyBytes, &at, "}");
    debug_server_send_line(out);
    std::free(out);

    if (json_get_int(line, "reset", 0) != 0) gte_nclip_stats_reset();
    const int64_t exact = json_get_int(line, "exact", -1);
    if (exact >= 0) gte_nclip_exact_set_enabled(exact != 0);
}
