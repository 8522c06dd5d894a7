// Machine state commands: the interrupt controller, vertical-blank bookkeeping, device event
// distances, root counters, guest memory words and the kernel-bless statistics.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/server/command_handlers.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/cdrom/cdrom.h"
#include "devices/sio/sio.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_registers.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/func_override.h"
#include "runtime/memory/memory.h"

void handle_irq_state(int32_t id, const char*) {
    const CPUState* cpu = debug_server_cpu();
    const uint32_t sr = cpu != nullptr ? cpu->cop0[PSX_COP0_SR] : 0;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pending\":\"0x%08X\",\"cop0_sr\":\"0x%08X\","
        "\"IEc\":%u,\"IM2\":%u,\"BEV\":%u,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\"}",
        id, i_stat, i_mask, i_stat & i_mask, sr, sr & 1u, (sr >> 10) & 1u, (sr >> 22) & 1u, dma_get_dpcr(), dma_get_dicr());
}

void handle_vblank_rate(int32_t id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"cycle_paced_raise\":%llu,\"delivered\":%llu,\"pollhack_raise\":%llu,\"doff_min\":%d,"
        "\"doff_max\":%d,\"doff_cnt\":%d,\"video_standard\":\"%s\",\"vblank_cycles\":%u,\"hblank_cycles\":%u,"
        "\"lines_per_frame\":%u,\"video_standard_changes\":%u}",
        id, (unsigned long long)g_vblank_raise_count, (unsigned long long)g_vblank_deliver_count,
        (unsigned long long)g_pollhack_vblank_count, g_doff_min_last, g_doff_max_last, g_doff_cnt_last,
        psx_video_timing_is_pal() ? "PAL" : "NTSC", g_psx_vblank_cycles, g_psx_hblank_cycles, g_psx_lines_per_frame,
        psx_video_timing_generation());
}

void handle_cycles_to_next_event(int32_t id, const char*) {
    const uint32_t mask = i_mask;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"cycles_to_next_event\":%u,\"timers\":%u,"
        "\"cdrom\":%u,\"dma\":%u,\"sio\":%u}",
        id, i_stat, mask, cycles_to_next_event(), timers_cycles_to_irq(mask), cdrom_cycles_to_irq(mask),
        dma_cycles_to_irq(mask), sio_cycles_to_irq(mask));
}

void handle_timers_state(int32_t id, const char*) {
    uint16_t counts[3], targets[3];
    uint32_t modes[3], irq_lines[3], fractions[3];
    timers_get_snapshot(counts, modes, targets, irq_lines, fractions);
    char channels[3][160];
    for (int ch = 0; ch < 3; ++ch) {
        std::snprintf(channels[ch], sizeof channels[ch],
                      "{\"ch\":%d,\"counter\":%u,\"mode\":\"0x%04X\",\"target\":%u,\"irq_line\":%u,\"frac\":%u}", ch,
                      counts[ch], modes[ch] & 0x1FFFu, targets[ch], irq_lines[ch], fractions[ch]);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"timers\":[%s,%s,%s]}", id, channels[0], channels[1], channels[2]);
}

void handle_mem_words(int32_t id, const char* line) {
    char text[32];
    if (json_get_str(line, "addr", text, sizeof text) == nullptr) return send_error(id, "missing addr");
    const uint32_t addr = hex_to_u32(text);
    int64_t count = json_get_int(line, "count", 16);
    if (count < 1) count = 1;
    if (count > 256) count = 256;
    const size_t size = size_t(count) * 13 + 128;
    char* reply = static_cast<char*>(std::malloc(size));
    if (reply == nullptr) return send_error(id, "oom");
    int n = std::snprintf(reply, size, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"words\":[", id, addr);
    for (int64_t i = 0; i < count; ++i) {
        n += std::snprintf(reply + n, size - size_t(n), "%s\"0x%08X\"", i ? "," : "", psx_read_word(addr + uint32_t(i) * 4));
    }
    std::snprintf(reply + n, size - size_t(n), "]}");
    debug_server_send_line(reply);
    std::free(reply);
}

void handle_kernel_bless(int32_t id, const char*) {
    uint64_t s[8];
    psx_kernel_bless_stats(s);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"entries\":%llu,\"clean\":%llu,\"mismatch\":%llu,\"native_hits\":%llu,\"verifies\":%llu,"
        "\"invalidations\":%llu,\"patch_ranges\":%llu,\"patch_skips\":%llu}",
        id, (unsigned long long)s[0], (unsigned long long)s[1], (unsigned long long)s[2], (unsigned long long)s[3],
        (unsigned long long)s[4], (unsigned long long)s[5], (unsigned long long)s[6], (unsigned long long)s[7]);
}

// The override table in registration order; entries that would pass 16,128 characters are left out.
void handle_func_override(int32_t id, const char*) {
    static char text[16384];
    const int count = func_override_count();
    int length = std::snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"count\":%d,\"overrides\":[", id, count);
    for (int i = 0; i < count; ++i) {
        char name[64];
        uint32_t address = 0, guarded = 0;
        uint64_t calls = 0, misses = 0;
        int32_t credit = 0;
        func_override_get_ex(i, name, sizeof name, &address, &calls, &misses, &guarded, &credit);
        char credit_text[16];
        std::snprintf(credit_text, sizeof credit_text, credit < 0 ? "\"sel\"" : "%d", credit);
        char entry[256];
        const int n = std::snprintf(entry, sizeof entry,
                                    "%s{\"id\":\"%s\",\"addr\":\"0x%08X\",\"calls\":%llu,\"guard_misses\":%llu,"
                                    "\"guarded\":%u,\"credit\":%s}",
                                    i > 0 ? "," : "", name, address, (unsigned long long)calls,
                                    (unsigned long long)misses, guarded, credit_text);
        if (length + n >= 16128) break;
        std::memcpy(text + length, entry, size_t(n) + 1);
        length += n;
    }
    std::snprintf(text + length, sizeof text - size_t(length), "]}");
    debug_server_send_line(text);
}
