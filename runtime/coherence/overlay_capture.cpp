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
