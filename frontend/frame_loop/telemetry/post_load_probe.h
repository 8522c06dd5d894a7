// Post-load probe (PSX_POST_LOAD_PROBE): after a savestate load, the first 300 vblanks traced on
// standard error, with the guest PCs seen while the GPU received no commands.
#pragma once

extern "C" {

// Arms the probe for 300 vblanks when PSX_POST_LOAD_PROBE begins with "1" (a new load restarts it).
void post_load_probe_arm(void);
// At every exit from the frame-loop body: turbo = load acceleration engaged, reached = the
// present step was reached.
void post_load_probe_tick(int turbo, int reached);
// Back to the start state (tests).
void post_load_probe_reset(void);

}  // extern "C"
