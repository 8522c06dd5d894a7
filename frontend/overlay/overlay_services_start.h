// Hands the GPU, widescreen and mod services of the overlay services record and the shadow
// comparison's GTE replay to the runtime.
#pragma once

// Called once before the overlay loader starts, so units loaded at start-up see a full table.
void overlay_services_start(void);
