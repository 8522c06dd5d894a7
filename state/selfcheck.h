// Determinism self-check: the questions the rest of the runtime asks of it.
#pragma once

extern "C" {

// 1 while the self-check re-simulates a window.
int psx_selfcheck_resim_active(void);

}  // extern "C"
