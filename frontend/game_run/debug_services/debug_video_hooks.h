// The video settings and dynamic-resolution services the debug server's video commands call.
#pragma once

// Registers them with the debug area.
void debug_video_hooks_register(void);
