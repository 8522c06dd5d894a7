// Frame fingerprints: a ring of per-frame accumulator values and the guest cycle count, and the
// "frame_fingerprint" command that lists them.
#include "debug/commands/traces/frame_fingerprints.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "debug/server/command_handlers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/clock/clock.h"

namespace {

constexpr uint32_t kEntries = 32768;
// The reset value of the hashed accumulators (as the recorder has always used it).
constexpr uint64_t kHashReset = 0x14650FB0739D0383ull;

struct Accumulators {
    uint64_t wr, pc, wc, ws, mmio, mc, sp, sc;
};

struct Fingerprint {
    std::atomic<uint32_t> frame{0};
    Accumulators a{};
    uint64_t qc{}, cyc{};
};

// Constant-initialised: no pass over the ring before main.
constinit Fingerprint s_ring[kEntries];
uint32_t s_write = 0;
uint64_t s_total = 0;
// Nothing in the runtime feeds these between resets; each entry carries their current values.
Accumulators s_acc = {kHashReset, kHashReset, 0, 0, kHashReset, 0, kHashReset, 0};
uint64_t s_qc = 0;
bool s_reset_on_load = false;

}  // namespace

void debug_fingerprint_record(uint32_t frame) {
    Fingerprint& f = s_ring[s_write];
    f.a = s_acc;
    f.qc = s_qc;
    f.cyc = psx_get_cycle_count();
    f.frame.store(frame);
    s_write = (s_write + 1) % kEntries;
    ++s_total;
}

void debug_fingerprint_note_load(void) {
    if (!s_reset_on_load) return;
    s_reset_on_load = false;
    s_acc = Accumulators{kHashReset, kHashReset, 0, 0, kHashReset, 0, kHashReset, 0};
    s_qc = 0;
    s_write = 0;
    s_total = 0;
}

void debug_fingerprint_reset(void) {
    s_reset_on_load = true;
    debug_fingerprint_note_load();
}

void handle_frame_fingerprint(int32_t id, const char* line) {
    if (json_get_int(line, "reset_on_load", 0) != 0) {
        s_reset_on_load = true;
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1}", id);
    }
    int64_t count = json_get_int(line, "count", 1024);
    count = count < 1 ? 1 : count > kEntries ? kEntries : count;
    const int64_t lo = json_get_int(line, "frame_lo", -1);
    const int64_t hi = json_get_int(line, "frame_hi", -1);
    const size_t size = size_t(count) * 320 + 512;
    char* text = static_cast<char*>(std::malloc(size));
    if (text == nullptr) return send_error(id, "oom");
    const uint32_t available = s_total < kEntries ? uint32_t(s_total) : kEntries;
    size_t n = size_t(std::snprintf(text, size, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id,
                                    (unsigned long long)s_total, available));
    const uint32_t oldest = (s_write + kEntries - available) % kEntries;
    int64_t listed = 0;
    for (uint32_t i = 0; i < available && listed < count; ++i) {
        const Fingerprint& f = s_ring[(oldest + i) % kEntries];
        const uint32_t frame = f.frame.load();
        if ((lo >= 0 && frame < lo) || (hi >= 0 && frame > hi)) continue;
        n += size_t(std::snprintf(
            text + n, size - n,
            "%s{\"frame\":%u,\"wr\":\"0x%016llx\",\"pc\":\"0x%016llx\",\"wc\":%llu,\"ws\":\"0x%016llx\",\"mmio\":\"0x%016llx\","
            "\"mc\":%llu,\"sp\":\"0x%016llx\",\"sc\":%llu,\"qc\":%llu,\"cyc\":%llu}",
            listed ? "," : "", frame, (unsigned long long)f.a.wr, (unsigned long long)f.a.pc, (unsigned long long)f.a.wc,
            (unsigned long long)f.a.ws, (unsigned long long)f.a.mmio, (unsigned long long)f.a.mc, (unsigned long long)f.a.sp,
            (unsigned long long)f.a.sc, (unsigned long long)f.qc, (unsigned long long)f.cyc));
        ++listed;
    }
    std::snprintf(text + n, size - n, "]}");
    debug_server_send_line(text);
    std::free(text);
}
