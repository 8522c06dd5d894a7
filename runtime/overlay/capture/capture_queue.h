// The outgoing snapshot queue: snapshots of pages a DMA is about to overwrite, written by the
// thread "overlay-preserve-write" so that the emulation thread never waits for the disk.
#pragma once

#include <cstdint>

#include "runtime/overlay/capture/capture_file.h"

extern "C" {
// The queue's counters as JSON into `buffer`: the length, or -1 (empty text) when it does not fit.
int overlay_capture_queue_report_json(char* buffer, int size);
}

enum { CAPTURE_QUEUE_CAP = 64 };

struct CaptureQueueCounters {
    uint32_t queued;
    uint32_t held_now;
    uint32_t most_at_once;
    uint32_t committed_at_cap;
    uint32_t commit_at_cap_failed;
    uint32_t writer_failed_attempts;
    uint32_t dropped;
    uint32_t given_up_at_quit;
};
CaptureQueueCounters capture_queue_counters(void);

// Starts the writer when it does not run; whether it runs.
bool capture_queue_start(void);
// Moves `snapshot` into the queue: true, or false when the writer does not run (the caller keeps it).
bool capture_queue_enqueue(CaptureSnapshot* snapshot);
// Counting for the preservation path: a synchronous write at the cap, its failure, a drop (the
// first prints a line).
void capture_queue_note_at_cap(bool committed);
void capture_queue_note_drop(void);
// Stops the writer after it drained the queue (with the shutdown retry rule) and prints the
// summary when anything was queued, committed at the cap or dropped.
void capture_queue_stop(void);
// Tests only: every counter 0 (the writer must be stopped).
void capture_queue_reset(void);
