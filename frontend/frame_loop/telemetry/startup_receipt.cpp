// Start-up receipt: armed on the first vblank, checked every vblank until published.
#include "frontend/frame_loop/telemetry/startup_receipt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/frame_loop/frame_services.h"
#include "runtime/atomic_write.h"
#include "runtime/clock/host_clock.h"
#include "runtime/env_switch.h"
#include "state/savestates/savestate_requests.h"

namespace {

bool s_checked = false;
bool s_armed = false;
bool s_published = false;
std::string s_path;
std::string s_error;  // set when a requested load failed or the request was invalid
uint64_t s_retry_at_ms = 0;
// No OpenXR layer: the session generation never moves from 0.
constexpr uint64_t kSessionGeneration = 0;
// The last recorded load request; request id 0 before the first.
struct OpenXrReadyLoadRecord {
    uint64_t request_id = 0;
    uint64_t generation = 0;  // the OpenXR session generation at the request
    uint32_t status = 0;      // the savestate status generation at the request
    int32_t slot = -1;
    std::string name;
};
OpenXrReadyLoadRecord s_load;
// The load check PSX_LOAD_SLOT asks for: the expected slot (-1: none or completed) and the savestate
// status generation a result must be newer than.
int32_t s_expected_slot = -1;
uint32_t s_expected_after = 0;

void arm() {
    s_checked = true;
    const char* path = env_switch_text("PSX_OPENXR_READY_FILE");
    if (!path || !path[0]) return;
    struct stat st;
    const bool exists = ::stat(path, &st) == 0;
    if (exists || errno != ENOENT) {
        std::fprintf(stderr, "psxzorv: refusing %s OpenXR readiness path '%s'\n", exists ? "existing" : "unreadable",
                     path);
        return;
    }
    s_path = path;
    s_armed = true;
    if (const char* slot = env_switch_text("PSX_LOAD_SLOT"); slot && slot[0]) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(slot, &end, 10);
        if (end == slot || *end != '\0' || errno != 0 || value < 0 || value > 11) {
            s_error = "state_load_request_invalid";
            return;
        }
        SavestateStatus status{};
        savestate_get_status(&status);
        s_expected_slot = int32_t(value);
        // A request staged before the arming counts from its own status, so a load that finished
        // before the first vblank is still seen.
        const bool staged = s_load.request_id != 0 && s_load.slot == s_expected_slot;
        s_expected_after = staged ? s_load.status : status.generation;
    }
}

// A new load result for the expected slot completes the check; a failed one is the receipt's error.
void track_load_check() {
    if (s_expected_slot < 0) return;
    SavestateStatus status{};
    savestate_get_status(&status);
    if (status.generation == s_expected_after || status.last_operation != 1 || status.last_slot != s_expected_slot) {
        return;
    }
    s_expected_slot = -1;
    if (status.last_result == 0 && s_error.empty()) s_error = "state_load_failed";
}

}  // namespace

extern "C" void openxr_ready_record_load_request(int32_t slot, const char* name) {
    SavestateStatus status{};
    savestate_get_status(&status);
    s_load.request_id = openxr_ready_next_request_id(s_load.request_id);
    s_load.generation = kSessionGeneration;
    s_load.status = status.generation;
    s_load.slot = slot;
    s_load.name = name != nullptr ? name : "";
}

uint64_t openxr_ready_next_request_id(uint64_t id) { return id == UINT64_MAX ? 1 : id + 1; }

extern "C" void startup_receipt_tick(uint64_t frame) {
    if (!s_checked) arm();
    if (s_armed && s_error.empty() && s_load.request_id != 0 && s_load.generation == kSessionGeneration) {
        s_error = s_load.name;
    }
    if (s_armed) track_load_check();
    if (!s_armed || s_published || s_error.empty()) return;  // no OpenXR session: never ready
    const uint64_t now = psx_host_mono_ms();
    if (now < s_retry_at_ms) return;
    char savestate[512] = "";
    if (frame_services()->savestate_status_json) frame_services()->savestate_status_json(savestate, sizeof savestate);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "{\"schema\":2,\"ready\":%d,\"error\":\"%s\",\"frame\":%llu,\"openxr\":{\"session_generation\":%llu,"
                  "\"submitted_session_generation\":%llu,\"running\":%u,\"tracking\":%u,\"submitted\":%llu,"
                  "\"empty\":%llu,\"failures\":%llu},\"savestate\":{%s}}\n",
                  0, s_error.c_str(), (unsigned long long)frame, 0ull, 0ull, 0u, 0u, 0ull, 0ull, 0ull, savestate);
    std::string reason;
    if (psx::atomic_write_file(s_path, text, &reason)) {
        s_published = true;
    } else {
        std::fprintf(stderr, "psxzorv: cannot publish OpenXR startup receipt '%s': %s\n", s_path.c_str(),
                     reason.c_str());
        s_retry_at_ms = now + 1000;
    }
}

extern "C" void startup_receipt_reset(void) {
    s_checked = s_armed = s_published = false;
    s_path.clear();
    s_error.clear();
    s_retry_at_ms = 0;
    s_load = OpenXrReadyLoadRecord{};
    s_expected_slot = -1;
    s_expected_after = 0;
}
