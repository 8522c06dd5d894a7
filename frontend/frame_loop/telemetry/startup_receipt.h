// Start-up receipt (PSX_OPENXR_READY_FILE): a JSON file published once for automation that waits
// for the game to be ready. Without an OpenXR layer only failure receipts can be published.
#pragma once

#include <cstdint>

extern "C" {

// Records the outcome of a start-up savestate load request: the slot (-1 for none) and the name of
// its failure ("state_load_request_invalid", "state_load_request_refused",
// "state_load_unavailable_netplay"), or null for an accepted load. A failure recorded in the
// receipt's session generation is published as the receipt's error.
void openxr_ready_record_load_request(int32_t slot, const char* name);

// Arms on the first call, then publishes at most once.
void startup_receipt_tick(uint64_t frame);
// Back to the start state (tests).
void startup_receipt_reset(void);

}  // extern "C"

// The request id after `id`: never 0, and 1 after the largest.
uint64_t openxr_ready_next_request_id(uint64_t id);
