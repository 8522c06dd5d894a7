// Requests for precise geometry made during plugin activation, taken when the session is armed.
#pragma once

extern "C" {

// want, and CPU mode and culling each counted only when want is set.
void pgxp_mod_request(int want, int cpu_mode, int culling);
// The mod request: want as the result, CPU mode and culling into the outputs given.
int pgxp_mod_requested(int* cpu_mode, int* culling);
// The same, then the request is cleared.
int pgxp_mod_request_take(int* cpu_mode, int* culling);
// The session's request for geometry correction and perspective-correct texturing.
void psx_pgxp_session_request_corrections(int geometry, int perspective);
// Clears the mod request and the session request.
void psx_pgxp_session_reset(void);

}  // extern "C"

// The session request: requested as the result, its two corrections into the outputs; the
// requested flag is cleared, the corrections stay.
int pgxp_session_request_take(int* geometry, int* perspective);
