// Overlay capture: notes of DMA loads into RAM. Stand-in until the overlay capture is built: the
// notes end here, and the store and history settings are only kept.
#include "runtime/coherence/overlay_capture.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kPathLimit = 768;

std::string s_store = "overlay_captures.json";
bool s_enabled = false;
bool s_history = false;
std::string s_history_folder;
std::string s_history_title;
bool s_autocapture = false;

}  // namespace

extern "C" void overlay_capture_before_dma(uint32_t, uint32_t) {}

extern "C" void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t*) {}

extern "C" int overlay_capture_set_path(const char* path) {
    const size_t length = path ? std::strlen(path) : 0;
    if (length >= kPathLimit) {
        std::fprintf(stderr, "psxzorv: overlay capture path is too long (%zu bytes)\n", length);
        return 0;
    }
    s_store = length == 0 ? "overlay_captures.json" : path;
    return 1;
}

extern "C" void overlay_capture_set_enabled(int enabled) { s_enabled = enabled != 0; }

extern "C" void overlay_capture_configure_history(int enabled, const char* folder, const char* title_id) {
    s_history = enabled != 0;
    s_history_folder = folder ? folder : "";
    s_history_title = title_id ? title_id : "";
}

extern "C" void overlay_autocapture_set_enabled(int enabled) { s_autocapture = enabled != 0; }

// The capture latch never arms while no load is recorded, so nothing is written.
extern "C" uint32_t overlay_capture_write_json(void) { return 0; }
extern "C" int overlay_capture_count(void) { return 0; }

// Autocapture never ticks in the stand-in: no trigger, no sample, no write, no request.
extern "C" void overlay_autocapture_get_status(int* enabled, uint32_t* triggers, uint64_t* last_pressure) {
    if (enabled != nullptr) *enabled = s_autocapture ? 1 : 0;
    if (triggers != nullptr) *triggers = 0;
    if (last_pressure != nullptr) *last_pressure = 0;
}

extern "C" void overlay_autocapture_get_futility(uint32_t* backoff_mult, uint32_t* futile_skips) {
    if (backoff_mult != nullptr) *backoff_mult = 1;
    if (futile_skips != nullptr) *futile_skips = 0;
}

extern "C" uint64_t overlay_autocapture_last_insns_delta(void) { return 0; }
extern "C" const char* overlay_autocapture_gate_name(void) { return "none"; }
extern "C" uint64_t overlay_autocapture_ms_since_sample(void) { return 0; }

extern "C" void overlay_autocapture_get_gates(int* capture_active, int* write_state, int* write_job_pending,
                                              uint32_t* write_job_attempts, int* provider_pending, uint32_t* provider_attempts) {
    for (int* out : {capture_active, write_state, write_job_pending, provider_pending}) {
        if (out != nullptr) *out = 0;
    }
    for (uint32_t* out : {write_job_attempts, provider_attempts}) {
        if (out != nullptr) *out = 0;
    }
}
