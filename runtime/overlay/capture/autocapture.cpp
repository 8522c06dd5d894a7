// Autocapture, stepped once per vertical blank on the emulation thread. `write_state` is the only
// field the writer thread touches: it stores the snapshot's hash and then publishes state 2.
#include "runtime/overlay/capture/autocapture.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "runtime/clock/host_frame.h"
#include "runtime/coherence/code_provider.h"
#include "runtime/coherence/overlay_capture.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/device_service.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"

namespace {

enum Gate { kSampled, kWriteJoin, kWriteRetry, kProviderPending, kDisabled, kWriteBusy, kInterval };

uint64_t steady_ms() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint64_t (*s_clock)(void) = steady_ms;
bool s_enabled = false;
std::atomic<int> s_write_state{0};
CaptureSnapshot* s_pending = nullptr;  // the snapshot the writer has, or one that waits for a retry
// Never destroyed, so a process that exits while it runs is not aborted by its destructor.
std::thread& s_writer = *new std::thread();
uint64_t s_request_hash = 0;
uint64_t s_request_frame = 0;
uint32_t s_provider_attempts = 0;
uint64_t s_last_requested = 0;
int s_units_at_request = -1;
uint32_t s_triggers = 0;
uint32_t s_futile = 0;
uint32_t s_backoff = 1;
int s_gate = kSampled;  // "none" before the first tick
bool s_sampled = false;
uint64_t s_sample_frame = 0;
uint64_t s_sample_ms = 0;
uint64_t s_dispatches_at_sample = 0;
uint64_t s_insns_at_sample = 0;
uint64_t s_pressure = 0;
uint64_t s_insns_pressure = 0;
uint64_t s_next_frame = 0;
uint64_t s_next_ms = 0;

void writer_main(CaptureSnapshot* snapshot) {
    pthread_setname_np(pthread_self(), "overlay-capture");
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    snapshot->hash = capture_snapshot_write(snapshot, "autocap");
    s_write_state.store(2, std::memory_order_release);
}

bool start_writer(CaptureSnapshot* snapshot) {
    s_write_state.store(1, std::memory_order_release);
    try {
        s_writer = std::thread(writer_main, snapshot);
    } catch (const std::system_error&) {
        s_write_state.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

void reschedule_retry(uint64_t frame) {
    ++s_pending->retries;
    s_pending->next_retry_frame = frame + std::min<uint64_t>(6ull * s_pending->retries, 60);
}

void request_try(uint64_t frame) {
    const CodeProvider* provider = code_provider_active();
    if (s_request_hash == 0 || frame < s_request_frame) return;
    if (provider != nullptr && provider->busy != nullptr && provider->busy() != 0) return;
    if (s_request_hash == s_last_requested && overlay_loader_registered_count() == s_units_at_request) {
        ++s_futile;
        if (s_backoff <= 64) s_backoff *= 2;
        s_next_frame = frame + 300ull * s_backoff;
        s_next_ms = s_clock() + 5000ull * s_backoff;
        s_request_hash = 0;
        s_request_frame = 0;
        s_provider_attempts = 0;
        return;
    }
    if (provider != nullptr && provider->request != nullptr && provider->request() != 0) {
        s_last_requested = s_request_hash;
        s_backoff = 1;
        s_units_at_request = overlay_loader_registered_count();
        ++s_triggers;
        s_request_hash = 0;
        s_request_frame = 0;
        s_provider_attempts = 0;
        return;
    }
    ++s_provider_attempts;
    s_request_frame = frame + std::min<uint64_t>(6ull * s_provider_attempts, 60);
}

void clear_all_evidence() {
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    ++g_dirty_ram_exec_marks_cleared;
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
}

void join_writer() {
    if (s_writer.joinable()) s_writer.join();
}

}  // namespace

extern "C" void overlay_autocapture_set_enabled(int enabled) { s_enabled = enabled != 0; }

extern "C" void overlay_autocapture_tick(void) {
    const uint64_t frame = psx_host_frame_count();
    if (s_write_state.load(std::memory_order_acquire) == 2) {
        s_gate = kWriteJoin;
        join_writer();
        s_write_state.store(0, std::memory_order_release);
        if (s_pending->hash != 0) {
            s_request_hash = s_pending->hash;
            s_request_frame = frame;
            s_provider_attempts = 0;
            capture_snapshot_free(s_pending);
            s_pending = nullptr;
            request_try(frame);
        } else {
            reschedule_retry(frame);
        }
        return;
    }
    if (s_pending != nullptr) {
        s_gate = kWriteRetry;
        if (s_write_state.load(std::memory_order_acquire) == 0 && frame >= s_pending->next_retry_frame) {
            s_pending->hash = 0;
            if (!start_writer(s_pending)) reschedule_retry(frame);
        }
        return;
    }
    if (s_request_hash != 0) {
        s_gate = kProviderPending;
        request_try(frame);
        return;
    }
    if (!s_enabled || overlay_capture_active() == 0) {
        s_gate = kDisabled;
        return;
    }
    if (s_write_state.load(std::memory_order_acquire) != 0) {
        s_gate = kWriteBusy;
        return;
    }
    const uint64_t now = s_clock();
    if (s_sampled && frame - s_sample_frame < 120 && now - s_sample_ms < 2000) {
        s_gate = kInterval;
        return;
    }
    s_sampled = true;
    s_sample_frame = frame;
    s_sample_ms = now;
    s_gate = kSampled;
    s_pressure = g_dirty_window_dispatches - s_dispatches_at_sample;
    s_insns_pressure = g_dirty_ram_insns_run - s_insns_at_sample;
    s_dispatches_at_sample = g_dirty_window_dispatches;
    s_insns_at_sample = g_dirty_ram_insns_run;
    if (s_pressure < 128 && s_insns_pressure < 100000) return;
    const PsxCdromHooks* cd = psx_devices_cdrom();
    if (cd->load_in_progress != nullptr && cd->load_in_progress() != 0) return;
    const CodeProvider* provider = code_provider_active();
    if (provider != nullptr && provider->busy != nullptr && provider->busy() != 0) return;
    if (frame < s_next_frame && now < s_next_ms) return;
    s_next_frame = frame + 300;
    s_next_ms = now + 5000;
    CaptureSnapshot* snapshot = capture_snapshot_create(0, g_psx_ram_size);
    if (snapshot == nullptr) return;
    s_pending = snapshot;
    if (!start_writer(snapshot)) {
        capture_snapshot_free(snapshot);
        s_pending = nullptr;
        return;
    }
    clear_all_evidence();
}

extern "C" void overlay_autocapture_shutdown(void) {
    if (s_write_state.load(std::memory_order_acquire) == 0) return;
    join_writer();
    capture_snapshot_free(s_pending);
    s_pending = nullptr;
    s_write_state.store(0, std::memory_order_release);
}

CaptureSnapshot* autocapture_take_pending(void) {
    join_writer();
    s_write_state.store(0, std::memory_order_release);
    CaptureSnapshot* pending = s_pending;
    s_pending = nullptr;
    return pending;
}

void autocapture_reset(void) {
    join_writer();
    capture_snapshot_free(s_pending);
    s_pending = nullptr;
    s_write_state.store(0);
    s_enabled = false;
    s_request_hash = s_request_frame = 0;
    s_provider_attempts = 0;
    s_last_requested = 0;
    s_units_at_request = -1;
    s_triggers = s_futile = 0;
    s_backoff = 1;
    s_gate = kSampled;
    s_sampled = false;
    s_sample_frame = s_sample_ms = 0;
    s_dispatches_at_sample = g_dirty_window_dispatches;
    s_insns_at_sample = g_dirty_ram_insns_run;
    s_pressure = s_insns_pressure = 0;
    s_next_frame = s_next_ms = 0;
    s_clock = steady_ms;
}

void autocapture_set_clock_for_test(uint64_t (*now_ms)(void)) { s_clock = now_ms != nullptr ? now_ms : steady_ms; }

extern "C" void overlay_autocapture_get_status(int* enabled, uint32_t* triggers, uint64_t* last_pressure) {
    if (enabled != nullptr) *enabled = s_enabled ? 1 : 0;
    if (triggers != nullptr) *triggers = s_triggers;
    if (last_pressure != nullptr) *last_pressure = s_pressure;
}

extern "C" void overlay_autocapture_get_futility(uint32_t* backoff_mult, uint32_t* futile_skips) {
    if (backoff_mult != nullptr) *backoff_mult = s_backoff;
    if (futile_skips != nullptr) *futile_skips = s_futile;
}

extern "C" uint64_t overlay_autocapture_last_insns_delta(void) { return s_insns_pressure; }

extern "C" const char* overlay_autocapture_gate_name(void) {
    static const char* const kNames[] = {"none", "write-join", "write-retry", "provider-pending", "disabled", "write-busy", "interval"};
    return s_gate >= 0 && s_gate <= kInterval ? kNames[s_gate] : "none";
}

extern "C" uint64_t overlay_autocapture_ms_since_sample(void) {
    if (!s_sampled) return 0;
    const uint64_t now = s_clock();
    return now >= s_sample_ms ? now - s_sample_ms : 0;
}

extern "C" void overlay_autocapture_get_gates(int* capture_active, int* write_state, int* write_job_pending,
                                              uint32_t* write_job_attempts, int* provider_pending, uint32_t* provider_attempts) {
    if (capture_active != nullptr) *capture_active = overlay_capture_active();
    if (write_state != nullptr) *write_state = s_write_state.load(std::memory_order_acquire);
    if (write_job_pending != nullptr) *write_job_pending = s_pending != nullptr ? 1 : 0;
    if (write_job_attempts != nullptr) *write_job_attempts = s_pending != nullptr ? s_pending->retries : 0;
    if (provider_pending != nullptr) *provider_pending = s_request_hash != 0 ? 1 : 0;
    if (provider_attempts != nullptr) *provider_attempts = s_provider_attempts;
}
