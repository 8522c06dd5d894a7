// The display-timing telemetry: guest and pacing rates, the host refresh, the vsync and swap
// decisions, fast-forward, the SPU high-quality shadow and the OpenGL swap gaps.
#pragma once

extern "C" {

// Writes the JSON members without enclosing braces; the length as formatted printing reports it.
int psx_display_timing_json(char* buffer, int size);

}  // extern "C"
