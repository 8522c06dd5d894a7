// Reports of the front end's frame loop that debug commands print: the latency ring, the game
// options, the stack profile, the savestate menu's state and the display timing. The front end registers them; the
// debug area cannot call up.
#pragma once

#include <cstddef>

struct DebugFrontendReports {
    int (*latency_summary)(char* buffer, size_t size, int frames);
    int (*latency_dump)(char* buffer, size_t size, int frames);
    int (*game_options)(char* buffer, int size);
    int (*stack_profile)(char* buffer, size_t size);
    // The savestate menu: open flag, selected slot, 1 when saving and loading are unavailable.
    void (*savestate_menu_state)(int* open, int* selection, int* unavailable);
    // The display-timing JSON members without braces; their length, negative when they do not fit.
    int (*display_timing)(char* buffer, int size);
};

// Copies the table (null clears it); a command whose report is not registered replies
// "not available", except "overlay_status", which then reports the menu closed.
void debug_set_frontend_reports(const DebugFrontendReports* reports);
