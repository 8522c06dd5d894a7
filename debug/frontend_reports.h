// Reports of the front end's frame loop that debug commands print: the latency ring, the game
// options and the stack profile. The front end registers them; the debug area cannot call up.
#pragma once

#include <cstddef>

struct DebugFrontendReports {
    int (*latency_summary)(char* buffer, size_t size, int frames);
    int (*latency_dump)(char* buffer, size_t size, int frames);
    int (*game_options)(char* buffer, int size);
    int (*stack_profile)(char* buffer, size_t size);
};

// Copies the table (null clears it); a command whose report is not registered replies
// "not available".
void debug_set_frontend_reports(const DebugFrontendReports* reports);
