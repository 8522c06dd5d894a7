// Determinism self-check for the host audio gate: no self-check exists yet, so it never
// re-simulates.
#include "state/selfcheck.h"

extern "C" int psx_selfcheck_resim_active(void) { return 0; }
