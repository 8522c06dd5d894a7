// Serving a netplay launch that another instance negotiated: the launch record named by
// ZORV_NETPLAY_LAUNCH is handed to the game's netplay operations and the window never opens.
#pragma once

#include <cstddef>

#include "launcher/model/launcher_records.h"

extern "C" {

// Slots of ZorvLauncherCNetplayCallbacks used here (pointer-sized, slot 0 = user value).
enum {
    ZORV_NETPLAY_SLOT_LAUNCH_SETTLED = 26,
    ZORV_NETPLAY_SLOT_SETTLE_LAUNCH = 27,
    ZORV_NETPLAY_SLOT_LAST_ERROR = 30,
    ZORV_NETPLAY_SLOT_PARSE_LAUNCH_RECORD = 118,
};

// Writes "<record path>.status": {"ok":true} or {"ok":false,"why":"..."} and a line feed.
void handoff_status(const char* record_path, int ok, const char* message);

}  // extern "C"

// Serves the hand-off for the variable's value: 0 when the match is settled (the session block is
// in the settings, the image in the output), 1 when it failed.
int launcher_netplay_handoff(const char* variable_value, ZorvLauncherCSettings* settings,
                             const ZorvLauncherCGameInfo* game, const char* initial_image, char* out_path,
                             size_t out_size);
