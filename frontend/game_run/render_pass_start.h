// The services of the front end, savestates and devices that mod render passes ask for.
#pragma once

// Registers the time-travel, fast-forward, device-image, interpolation and option services of
// render passes.
void register_render_pass_host_hooks(void);
