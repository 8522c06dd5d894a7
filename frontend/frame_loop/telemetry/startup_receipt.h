// Start-up receipt (PSX_OPENXR_READY_FILE): a JSON file published once for automation that waits
// for the game to be ready. Without an OpenXR layer only failure receipts can be published.
#pragma once

#include <cstdint>

extern "C" {

// Arms on the first call, then publishes at most once.
void startup_receipt_tick(uint64_t frame);
// Back to the start state (tests).
void startup_receipt_reset(void);

}  // extern "C"
