// Overlay loader commands: dumps of the modified RAM runs and the loader's execution switches.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/fresh_file.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

namespace {

constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kDefaultStartPage = 0x98000 / kPageBytes;
constexpr size_t kDumpReply = 65536;
constexpr int kBlockListed = 64;

bool page_dirty(uint32_t page) { return (dirty_ram_get_bitmap_word(page / 32) >> (page % 32) & 1u) != 0; }

void write_region(const std::string& folder, const char* name, const uint8_t* bytes, size_t size) {
    const std::string path = folder + "/" + name;
    std::string temporary;
    FILE* file = fresh_file_open(path.c_str(), &temporary);
    if (file == nullptr) return;
    std::fwrite(bytes, 1, size, file);
    fresh_file_commit(file, temporary, path.c_str());
}

}  // namespace

void handle_overlay_dump(int32_t id, const char* line) {
    char lo_text[32];
    uint32_t page = kDefaultStartPage;
    if (json_get_str(line, "lo", lo_text, sizeof lo_text) != nullptr) {
        page = (uint32_t(std::strtoul(lo_text, nullptr, 0)) >> 12) & 0xFFFFFu;
    }
    char dir[512] = "";
    json_get_str(line, "dir", dir, sizeof dir);
    std::string folder;
    const char* error = nullptr;
    if (!debug_output_path(DebugOutputFolder::kDiagnostics, dir, "overlays", &folder, &error) ||
        !debug_output_make_folder(folder, &error)) {
        return send_error(id, error);
    }

    const uint8_t* ram = memory_get_ram_ptr();
    const uint32_t pages = dirty_ram_get_bitmap_word_count() * 32;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"regions\":[", id);
    bool first = true;
    while (page < pages) {
        if (!page_dirty(page)) {
            ++page;
            continue;
        }
        const uint32_t begin = page;
        while (page < pages && page_dirty(page)) ++page;
        const size_t size = size_t(page - begin) * kPageBytes;
        const uint8_t* bytes = ram + size_t(begin) * kPageBytes;
        const uint32_t crc = crc32_compute(bytes, size);
        char name[16];
        std::snprintf(name, sizeof name, "%08X.bin", crc);
        write_region(folder, name, bytes, size);
        debug_text_append(&text, "%s{\"addr\":\"0x%08X\",\"size\":%u,\"crc32\":\"0x%08X\",\"file\":\"%s\"}", first ? "" : ",",
                          begin * kPageBytes, uint32_t(size), crc, debug_json_escaped((folder + "/" + name).c_str()).c_str());
        first = false;
    }
    text += "]}";
    if (text.size() >= kDumpReply) text.resize(kDumpReply - 1);
    debug_server_send_line(text.c_str());
}

void handle_overlay_static_entries(int32_t id, const char*) {
    send_error(id, "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
}

void handle_overlay_irq_suppress_on(int32_t id, const char*) {
    overlay_loader_set_irq_suppress(1, 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1}", id);
}

void handle_overlay_irq_suppress_off(int32_t id, const char*) {
    int on = 0, rate_limit = 0;
    uint64_t suppressed = 0;
    overlay_loader_get_irq_suppress(&on, &rate_limit, &suppressed);
    overlay_loader_set_irq_suppress(0, 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":0,\"was_suppressed\":%llu}", id, (unsigned long long)suppressed);
}

void handle_overlay_irq_ratelimit(int32_t id, const char* line) {
    const int32_t n = int32_t(json_get_int(line, "n", 1));
    const int rate = n < 2 ? 1 : n;
    overlay_loader_set_irq_suppress(1, rate);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":%d}", id, rate);
}

void handle_overlay_native_event_granularity(int32_t id, const char* line) {
    char mode[32];
    if (json_get_str(line, "mode", mode, sizeof mode) == nullptr) return send_error(id, "missing mode (conservative|normal)");
    g_event_step_conservative = std::strcmp(mode, "conservative") == 0 ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"event_granularity\":\"%s\"}", id,
                          g_event_step_conservative ? "conservative" : "normal");
}

void handle_overlay_diff_on(int32_t id, const char*) {
    overlay_loader_set_diff_mode(1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"diff_mode\":1}", id);
}

void handle_overlay_diff_off(int32_t id, const char*) {
    overlay_loader_set_diff_mode(0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"diff_mode\":0}", id);
}

void handle_overlay_native_on(int32_t id, const char*) {
    overlay_loader_set_native_exec(1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_exec\":1}", id);
}

void handle_overlay_native_off(int32_t id, const char*) {
    overlay_loader_set_native_exec(0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_exec\":0}", id);
}

void handle_overlay_native_block(int32_t id, const char* line) {
    if (json_get_int(line, "clear", 0) != 0) overlay_loader_native_block_clear();
    char addr[32];
    if (json_get_str(line, "addr", addr, sizeof addr) != nullptr) overlay_loader_native_block_add(hex_to_u32(addr));
    uint32_t blocked[kBlockListed];
    uint64_t hits = 0;
    const int count = overlay_loader_native_block_list(blocked, kBlockListed, &hits);
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"count\":%d,\"hits\":%llu,\"blocked\":[", id, count, (unsigned long long)hits);
    for (int i = 0; i < count && i < kBlockListed; ++i) debug_text_append(&text, "%s\"0x%08X\"", i ? "," : "", blocked[i]);
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_overlay_rescan(int32_t id, const char*) {
    overlay_loader_rescan();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}
