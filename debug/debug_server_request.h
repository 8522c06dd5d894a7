// The debug server's on/off request: PSX_DEBUG_SERVER, else the "psx.debug-server" request.
#pragma once

extern "C" {

// The request flag (the "psx.debug-server" plugin sets it; the front end clears it per session).
void debug_server_request(int on);
// PSX_DEBUG_SERVER "1" or "0" decides; otherwise the request flag.
int debug_server_requested(void);
// Stops a running server when the decision is off, starts a stopped one on `port` when it is on.
void debug_server_apply_request(int port);

}  // extern "C"
