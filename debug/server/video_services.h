// Front-end picture services that the screenshot commands read. The front end registers them;
// the debug area cannot call up.
#pragma once

#include <cstdint>

struct DebugVideoServices {
    // Queues a shot of the next presented frame: 1 accepted, 0 refused.
    int (*present_shot_request)(const char* path);
    // Completed shots, and whether the last one was written.
    uint32_t (*present_shot_seq)(void);
    int (*present_shot_ok)(void);
    // 32-bit images (0xAARRGGBB): 1 with the pixels and size, 0 when there is none.
    int (*host_osd_image)(const uint32_t** pixels, int* width, int* height);
    int (*savestate_menu_image)(const uint32_t** pixels, int* width, int* height);
    int (*rewind_image)(const uint32_t** pixels, int* width, int* height);
};

// Copies the table (null clears it); a service left null answers as absent.
void debug_set_video_services(const DebugVideoServices* services);
