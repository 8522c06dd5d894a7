// Autocapture: once enough interpreted work was seen, the whole RAM is captured by the thread
// "overlay-capture-write" and the code provider is asked to compile it, backing off when a capture
// brought nothing new.
#pragma once

#include <cstdint>

#include "runtime/overlay/capture/capture_file.h"

// Shutdown: the snapshot that waits for a write retry, taken out of autocapture (its writer
// joined), or null. The caller owns it.
CaptureSnapshot* autocapture_take_pending(void);
// Tests only: every autocapture field back to its start (a running writer is joined first), with
// the clock in milliseconds taken from `now_ms` when given.
void autocapture_reset(void);
void autocapture_set_clock_for_test(uint64_t (*now_ms)(void));
