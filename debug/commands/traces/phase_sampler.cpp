// Phase sampler: a detached thread that counts the emulation thread's execution phase each
// millisecond, and the profiling commands that read its counts.
#include "debug/commands/traces/phase_sampler.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "debug/server/command_handlers.h"
#include "debug/commands/machine/probes.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/exceptions/exception.h"
#include "runtime/interpreter/dispatcher.h"

namespace {

constexpr uint32_t kBuckets = 64;
constexpr uint32_t kHotSlots = 4096;
constexpr uint32_t kHotProbes = 16;

enum Phase { kInterpreter = 1, kNative = 2, kStatic = 3, kGpu = 4 };

// Written by the sampler thread only; read by the commands without locks.
struct Bucket {
    std::atomic<uint64_t> second{UINT64_MAX};
    std::atomic<uint32_t> samples{0}, interp{0}, native{0}, statics{0}, gpu{0}, exc{0};
};

struct HotTable {
    std::atomic<uint32_t> address[kHotSlots];
    std::atomic<uint64_t> count[kHotSlots];
    std::atomic<uint64_t> phase_total{0};
    std::atomic<uint64_t> drops{0};
};

Bucket s_buckets[kBuckets];
std::atomic<uint64_t> s_samples_total{0};
std::atomic<uint64_t> s_interp_total{0};
HotTable s_native;
HotTable s_static;

uint64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void phot_add_to(HotTable& table, uint32_t address) {
    if (address == 0) return;
    uint32_t slot = ((address >> 2) * 2481u) % kHotSlots;
    for (uint32_t probe = 0; probe < kHotProbes; ++probe, slot = (slot + 1) % kHotSlots) {
        if (table.address[slot].load() == address && table.count[slot].load() != 0) {
            ++table.count[slot];
            return;
        }
        if (table.count[slot].load() == 0) {
            table.address[slot].store(address);
            table.count[slot].store(1);
            return;
        }
    }
    ++table.drops;
}

void* phase_sampler_main(void*) {
    for (;;) {
        timespec pause{0, 1000000L};
        nanosleep(&pause, nullptr);
        // The static phase's address is the last function entered; no overlay unit reports its
        // address until the overlay code units are built, so native samples add none.
        phase_sampler_sample(monotonic_ms(), psx_exec_phase(), debug_server_last_call_entry(), psx_get_in_exception() != 0);
    }
    return nullptr;
}

double share(uint64_t part, uint64_t whole) { return whole != 0 ? double(part) / double(whole) : 0.0; }

}  // namespace

void phase_sampler_sample(uint64_t now_ms, int phase, uint32_t address, bool in_exception) {
    const uint64_t second = now_ms / 1000;
    Bucket& b = s_buckets[second % kBuckets];
    if (b.second.load() != second) {
        b.samples = b.interp = b.native = b.statics = b.gpu = b.exc = 0;
        b.second.store(second);
    }
    ++b.samples;
    ++s_samples_total;
    switch (phase) {
        case kInterpreter:
            ++b.interp;
            ++s_interp_total;
            break;
        case kNative:
            ++b.native;
            ++s_native.phase_total;
            break;
        case kStatic:
            ++b.statics;
            ++s_static.phase_total;
            phot_add_to(s_static, address);
            break;
        case kGpu: ++b.gpu; break;
        default: break;
    }
    if (in_exception) ++b.exc;
}

bool phase_sampler_start(void) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, phase_sampler_main, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

void phase_sampler_reset(void) {
    for (Bucket& b : s_buckets) {
        b.second = UINT64_MAX;
        b.samples = b.interp = b.native = b.statics = b.gpu = b.exc = 0;
    }
    s_samples_total = 0;
    s_interp_total = 0;
    for (HotTable* t : {&s_native, &s_static}) {
        for (uint32_t i = 0; i < kHotSlots; ++i) {
            t->address[i] = 0;
            t->count[i] = 0;
        }
        t->phase_total = 0;
        t->drops = 0;
    }
}

int ce_profile_json(char* buffer, size_t size) {
    return std::snprintf(buffer, size,
                         "{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,\"kb\":0,"
                         "\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}");
}

void handle_phase_profile(int32_t id, const char* line) {
    int64_t window = json_get_int(line, "window", 10);
    window = window < 1 ? 1 : window > 62 ? 62 : window;
    const uint64_t now = monotonic_ms() / 1000;
    uint64_t samples = 0, interp = 0, native = 0, statics = 0, gpu = 0, exc = 0;
    for (int64_t back = 1; back <= window; ++back) {
        const uint64_t second = now - uint64_t(back);
        const Bucket& b = s_buckets[second % kBuckets];
        if (b.second.load() != second) continue;
        samples += b.samples;
        interp += b.interp;
        native += b.native;
        statics += b.statics;
        gpu += b.gpu;
        exc += b.exc;
    }
    const uint64_t other = samples - interp - native - statics - gpu;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"window_s\":%d,\"samples\":%u,\"interp_samples\":%u,\"interp_share\":%.4f,"
        "\"native_samples\":%u,\"native_share\":%.4f,\"static_samples\":%u,\"static_share\":%.4f,\"gpu_samples\":%u,"
        "\"gpu_share\":%.4f,\"other_samples\":%u,\"other_share\":%.4f,\"exc_samples\":%u,\"exc_share\":%.4f,"
        "\"samples_total\":%llu,\"interp_total\":%llu}",
        id, int(window), unsigned(samples), unsigned(interp), share(interp, samples), unsigned(native), share(native, samples),
        unsigned(statics), share(statics, samples), unsigned(gpu), share(gpu, samples), unsigned(other), share(other, samples),
        unsigned(exc), share(exc, samples), (unsigned long long)s_samples_total.load(),
        (unsigned long long)s_interp_total.load());
}

void handle_phase_hot(int32_t id, const char* line) {
    int64_t top = json_get_int(line, "top", 20);
    top = top < 1 ? 1 : top > 64 ? 64 : top;
    char set[16] = "native";
    json_get_str(line, "set", set, sizeof set);
    const bool use_static = set[0] == 's';
    const HotTable& table = use_static ? s_static : s_native;
    // Keeps the `top` largest counts, highest first; the first met wins a tie.
    uint32_t kept_slot[64];
    uint64_t kept_count[64];
    int kept = 0;
    for (uint32_t slot = 0; slot < kHotSlots; ++slot) {
        const uint64_t count = table.count[slot].load();
        if (count == 0 || (kept == top && count <= kept_count[kept - 1])) continue;
        int at = kept < top ? kept++ : kept - 1;
        while (at > 0 && kept_count[at - 1] < count) {
            kept_count[at] = kept_count[at - 1];
            kept_slot[at] = kept_slot[at - 1];
            --at;
        }
        kept_count[at] = count;
        kept_slot[at] = slot;
    }
    const uint64_t total = table.phase_total.load();
    char text[4096];
    int n = std::snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"set\":\"%s\",\"phase_samples_total\":%llu,\"hash_drops\":%llu,\"top\":[",
                          id, use_static ? "static" : "native", (unsigned long long)total,
                          (unsigned long long)table.drops.load());
    for (int i = 0; i < kept && n < 4000; ++i) {
        n += std::snprintf(text + n, sizeof text - size_t(n), "%s{\"addr\":\"0x%08X\",\"samples\":%llu,\"share\":%.4f}",
                           i ? "," : "", table.address[kept_slot[i]].load(), (unsigned long long)kept_count[i],
                           share(kept_count[i], total));
    }
    std::snprintf(text + n, sizeof text - size_t(n), "]}");
    debug_server_send_line(text);
}

void handle_ce_profile(int32_t id, const char*) {
    char object[256];
    ce_profile_json(object, sizeof object);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ce\":%s}", id, object);
}
