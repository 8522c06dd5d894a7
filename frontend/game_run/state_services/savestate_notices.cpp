// Savestate notices: the save and load messages of each slot, and refusals.
#include "frontend/game_run/state_services/savestate_notices.h"

#include <cstdio>

#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/pad_convert.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slots.h"

namespace {

constexpr int kNoticeMs = 2000;
constexpr int kRefusalMs = 3000;

}  // namespace

void psx_frontend_on_savestate_notify(int is_load, int slot, int ok) {
    static const char* const kQuick[2][2] = {{"Quick save failed", "Quick saved"}, {"Quick load failed", "Quick loaded"}};
    static const char* const kVerb[2][2] = {{"Save failed", "Saved"}, {"Load failed", "Loaded"}};
    char text[160];
    const int load = is_load ? 1 : 0, done = ok ? 1 : 0;
    // A failed write says why ("Permission denied", "Read-only file system", "No space left on device").
    const char* reason = !is_load && !ok ? savestate_last_save_failure() : "";
    const char* colon = reason[0] != '\0' ? ": " : "";
    if (slot == SAVESTATE_QUICK_SLOT) {
        std::snprintf(text, sizeof text, "%s%s%s", kQuick[load][done], colon, reason);
    } else {
        std::snprintf(text, sizeof text, "%s slot %d%s%s", kVerb[load][done], slot + 1, colon, reason);
    }
    host_osd_push(text, kNoticeMs);
    if (!is_load && ok) psx_savestate_menu_note_slots_changed();
    if (is_load && ok) savestate_guard_input();
}

void savestate_guard_input(void) {
    psx_local_mouse_reset();
    savestate_input_guard_arm(savestate_input_guard_now());
}

void psx_frontend_on_savestate_refused(int, int, const char* text) { host_osd_push(text, kRefusalMs); }
