// The debug server's on/off request: PSX_DEBUG_SERVER, else the "psx.debug-server" request.
#pragma once

#include "mods/runtime/host_enhancements.h"

extern "C" {

// Stops a running server when the decision is off, starts a stopped one on `port` when it is on.
void debug_server_apply_request(int port);

}  // extern "C"
