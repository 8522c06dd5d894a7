// The loader's start-up switches from the environment (PSX_NATIVE_BLOCK, PSX_OVERLAY_*).
#pragma once

// Applies every switch that is set, each replacing the loader's last message; called by the
// loader's start-up after the cache scan.
void overlay_switches_apply(void);
