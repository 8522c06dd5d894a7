// Commands of the speed features that live in other areas (data shards, vsync-query replacement,
// warm CD route, idle skip), the starvation ring, Vulkan frame timings and the guest-cycle profile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "debug/server/command_handlers.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/cdrom/cdrom.h"
#include "gpu/vulkan/vk_services.h"
#include "runtime/clock/cycle_profile.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/clock/vsync_query.h"
#include "runtime/coherence/data_shard.h"
#include "runtime/trace/starvation.h"

namespace {

// An integer argument kept to 32 bits, as the handlers read them.
int32_t int_arg(const char* line, const char* key, int32_t fallback) {
    return static_cast<int32_t>(json_get_int(line, key, fallback));
}

// A 0 or 1 argument; -1 when absent or any other value.
int switch_arg(const char* line, const char* key) {
    const int32_t value = int_arg(line, key, -1);
    return value == 0 || value == 1 ? value : -1;
}

void send_members(int32_t id, const char* members) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, members);
}

}  // namespace

// The newest `count` entries of the starvation ring (of one kind, or any with -1), oldest first.
void handle_starv_ring(int32_t id, const char* line) {
    int32_t count = int_arg(line, "count", 128);
    count = count < 1 ? 1 : count > 2048 ? 2048 : count;
    const int32_t kind = int_arg(line, "kind", -1);
    const uint64_t total = starvation_ring_total();
    std::vector<StarvationRingEntry> found;
    for (uint64_t seq = total; seq > 0 && int32_t(found.size()) < count; --seq) {
        StarvationRingEntry e{};
        if (starvation_ring_get(seq - 1, &e) == 0) break;
        if (kind < 0 || e.kind == uint32_t(kind)) found.push_back(e);
    }
    std::string text;
    char entry[192];
    for (auto e = found.rbegin(); e != found.rend(); ++e) {
        std::snprintf(entry, sizeof entry,
                      "%s{\"seq\":%llu,\"kind\":%u,\"cyc\":%llu,\"us\":%llu,\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\","
                      "\"in_exc\":%u}",
                      text.empty() ? "" : ",", (unsigned long long)e->seq, unsigned(e->kind), (unsigned long long)e->cycle,
                      (unsigned long long)e->us, e->func, e->store_pc, unsigned(e->in_exception));
        text += entry;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"returned\":%d,\"entries\":[%s]}", id,
                          (unsigned long long)total, int(found.size()), text.c_str());
}

void handle_data_shards(int32_t id, const char* line) {
    const int enable = switch_arg(line, "enable");
    if (enable >= 0) ds_set_enabled(enable);
    char members[1024];
    ds_stats_json(members, sizeof members);
    send_members(id, members);
}

void handle_vsync_query_hle(int32_t id, const char* line) {
    const int enable = switch_arg(line, "enable");
    const int horizon = switch_arg(line, "horizon");
    const int extra = switch_arg(line, "extra");
    if (enable >= 0) psx_vsync_query_hle_set_enabled(enable);
    if (horizon >= 0) psx_vsync_query_hle_set_horizon_enabled(horizon);
    if (extra >= 0) psx_vsync_query_hle_set_extra_horizon_enabled(extra);
    char members[512];
    psx_vsync_query_hle_stats_json(members, sizeof members);
    send_members(id, members);
}

void handle_warm_cd_route(int32_t id, const char* line) {
    const int enable = switch_arg(line, "enable");
    if (enable >= 0) cdrom_warm_route_set_enabled(enable);
    char members[512];
    cdrom_warm_route_stats_json(members, sizeof members);
    send_members(id, members);
}

void handle_idle_skip(int32_t id, const char* line) {
    const int enable = switch_arg(line, "enable");
    if (enable >= 0) g_idle_skip_enabled = enable;
    psx_idle_skip_is_enabled();  // reads the start-up variable while the switch is still unset
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"skips\":%llu,\"cycles_skipped\":%llu,\"last_pc\":\"0x%08X\","
        "\"last_quantum\":%u}",
        id, g_idle_skip_enabled == 1 ? 1 : 0, static_cast<unsigned long long>(g_idle_skip_count),
        static_cast<unsigned long long>(g_idle_skip_cycles), g_idle_skip_last_pc, g_idle_skip_last_quantum);
}

void handle_vk_perf(int32_t id, const char* line) {
    constexpr size_t kSize = 49152;
    std::unique_ptr<char[]> text(new (std::nothrow) char[kSize]);
    if (!text) {
        send_error(id, "oom");
        return;
    }
    int truncated = 0;
    vk_perf_json(text.get(), kSize, int_arg(line, "count", 60), &truncated);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"vk_perf\":%s}", id, text.get());
}

namespace {

constexpr uint32_t kGcpSlots = 16384;
constexpr uint32_t kGcpProbes = 64;

struct GcpSlot {
    uint32_t address;
    uint64_t weight;
    bool used;
};

uint32_t gcp_field(const GuestCycleProfileRecord& record, char key) {
    switch (key) {
    case 'r': return record.guest_ra;
    case 'n': return record.native_overlay;
    case 'b': return record.last_block;
    case 'd': return record.current_function;
    default: return record.last_function_entry;
    }
}

// Adds one sample's weight to its address's slot; false when the probe run is full of others.
bool gcp_add(GcpSlot* slots, uint32_t address, uint64_t weight) {
    const uint32_t start = static_cast<uint32_t>((uint64_t(address >> 2) * 14769u) % kGcpSlots);
    for (uint32_t i = 0; i < kGcpProbes; ++i) {
        GcpSlot& slot = slots[(start + i) % kGcpSlots];
        if (!slot.used) {
            slot = {address, weight, true};
            return true;
        }
        if (slot.address == address) {
            slot.weight += weight;
            return true;
        }
    }
    return false;
}

}  // namespace

void handle_gcp_ring(int32_t id, const char* line) {
    int64_t frame_lo = json_get_int(line, "frame_lo", 0);
    if (frame_lo < 0) frame_lo = 0;
    const int64_t frame_hi_arg = json_get_int(line, "frame_hi", -1);
    const uint32_t first = frame_lo > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frame_lo);
    const uint32_t last = frame_hi_arg < 0 || frame_hi_arg > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frame_hi_arg);
    char path[512] = "";
    char key[16] = "";
    json_get_str(line, "path", path, sizeof path);
    json_get_str(line, "key", key, sizeof key);
    int32_t top = int_arg(line, "top", 32);
    if (top < 1) top = 1;
    if (top > 256) top = 256;

    const uint64_t total = guest_cycle_profile_total();
    const uint64_t oldest = guest_cycle_profile_oldest();
    GuestCycleProfileRecord first_record{}, newest_record{};
    if (total > oldest) {
        guest_cycle_profile_get(oldest, &first_record);
        guest_cycle_profile_get(total - 1, &newest_record);
    }
    char common[320];
    std::snprintf(common, sizeof common,
                  "\"id\":%d,\"ok\":true,\"period\":%u,\"total\":%llu,\"capacity\":%u,\"oldest_frame\":%u,"
                  "\"newest_frame\":%u,\"oldest_cycle\":%llu,\"newest_cycle\":%llu",
                  id, guest_cycle_profile_period(), static_cast<unsigned long long>(total),
                  guest_cycle_profile_capacity(), first_record.frame, newest_record.frame,
                  static_cast<unsigned long long>(first_record.cycle),
                  static_cast<unsigned long long>(newest_record.cycle));

    if (path[0] != '\0') {
        std::string file;
        const char* error = nullptr;
        if (!debug_output_path(DebugOutputFolder::kDiagnostics, path, path, &file, &error)) {
            send_error(id, error);
            return;
        }
        uint64_t rows = 0, weight = 0;
        if (!guest_cycle_profile_write_csv(file.c_str(), first, last, &rows, &weight)) {
            send_error(id, "cannot open path");
            return;
        }
        debug_server_send_fmt("{%s,\"rows\":%llu,\"weight\":%llu}", common, static_cast<unsigned long long>(rows),
                              static_cast<unsigned long long>(weight));
        return;
    }
    if (key[0] == '\0') {
        debug_server_send_fmt("{%s}", common);
        return;
    }

    std::unique_ptr<GcpSlot[]> slots(new (std::nothrow) GcpSlot[kGcpSlots]());
    const size_t text_size = size_t(top) * 96 + 1024;
    std::unique_ptr<char[]> text(new (std::nothrow) char[text_size]);
    if (!slots || !text) {
        send_error(id, "oom");
        return;
    }
    uint64_t rows = 0, weight_total = 0, drops = 0;
    for (uint64_t seq = oldest; seq < total; ++seq) {
        GuestCycleProfileRecord record;
        if (!guest_cycle_profile_get(seq, &record) || record.frame < first || record.frame > last) continue;
        ++rows;
        weight_total += record.weight;
        if (!gcp_add(slots.get(), gcp_field(record, key[0]), record.weight)) drops += record.weight;
    }
    size_t at = static_cast<size_t>(std::snprintf(
        text.get(), text_size, "{%s,\"key\":\"%s\",\"rows\":%llu,\"weight\":%llu,\"drops\":%llu,\"top\":[", common, key,
        static_cast<unsigned long long>(rows), static_cast<unsigned long long>(weight_total),
        static_cast<unsigned long long>(drops)));
    for (int32_t listed = 0; listed < top && at < text_size; ++listed) {
        GcpSlot* best = nullptr;
        for (uint32_t i = 0; i < kGcpSlots; ++i) {
            if (slots[i].used && (best == nullptr || slots[i].weight > best->weight)) best = &slots[i];
        }
        if (best == nullptr) break;
        const double share = weight_total == 0 ? 0.0 : double(best->weight) / double(weight_total);
        at += static_cast<size_t>(std::snprintf(text.get() + at, text_size - at,
                                                "%s{\"addr\":\"0x%08X\",\"weight\":%llu,\"share\":%.4f}",
                                                listed > 0 ? "," : "", best->address,
                                                static_cast<unsigned long long>(best->weight), share));
        best->used = false;
    }
    if (at < text_size) std::snprintf(text.get() + at, text_size - at, "]}");
    debug_server_send_line(text.get());
}
