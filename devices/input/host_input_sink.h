// The host UI's input sink: an overlay that takes SDL events before the hot keys see them.
#pragma once

#include "platform/sdl/sdl3.h"

extern "C" {

// 1 when the sink consumed the event.
typedef int (*PsxHostInputSink)(const SDL_Event* event, void* user);
// Installs the sink (null removes it).
void psx_host_set_input_sink(PsxHostInputSink sink, void* user);
// 1 when the sink consumed the event; 0 without a sink or an event.
int psx_host_input_sink_dispatch(const SDL_Event* event);

}  // extern "C"
