// Projection capture sets of plugins.
#pragma once

extern "C" {

// Invalidates every capture set and removes the projection command hook.
void psx_projection_reset_session(void);

}  // extern "C"
