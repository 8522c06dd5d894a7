// The display-timing telemetry: guest and pacing rates, the host refresh, the vsync and swap
// decisions, fast-forward, the SPU high-quality shadow and the OpenGL swap gaps.
#pragma once

extern "C" {

// Writes the JSON members without enclosing braces and returns their length; a text that does not
// fit leaves the buffer empty and returns -1 (0 without a buffer).
int psx_display_timing_json(char* buffer, int size);

}  // extern "C"
