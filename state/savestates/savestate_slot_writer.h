// Slot saves finished off the emulation thread: the raw capture is compressed and written, with
// its thumbnail, by one writer thread; results come back to the emulation thread in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "state/savestates/savestate_slots.h"

extern "C" {

struct SavestateSlotWriteDone {
    int slot;
    int ok;
    uint32_t pc;
    int error;  // errno of a failed write, 0 when unknown
    char path[SAVESTATE_PATH_BYTES];
};

// A buffer for the next raw capture (recycled from a finished write), or null and 0.
void savestate_slot_write_take_buffer(uint8_t** buffer, size_t* capacity);
// Hands over a raw capture (the writer owns `raw` from here). A write to the same slot file that
// has not started yet is replaced by this one: the later save wins.
void savestate_slot_write_queue(int slot, uint32_t pc, uint8_t* raw, size_t raw_size, size_t raw_capacity,
                                const char* path, const char* thumb_path);
// Writes queued or running, plus results not yet taken.
int savestate_slot_writes_outstanding(void);
// 1 with the oldest result not yet taken.
int savestate_slot_write_take_done(SavestateSlotWriteDone* done);
// Returns once nothing is queued or being written.
void savestate_slot_writes_wait(void);
// Waits, then stops the writer thread and frees its buffers (run at process exit).
void savestate_slot_writer_stop(void);

}  // extern "C"

// The .thumb file of the picture on display.
std::string savestate_thumb_file_bytes(void);
// The thumbnail and the state of one slot save as one unit, the state compressed from a raw
// capture: when either cannot be written both old files stay as they were and the result is 0; 1
// when saved.
int savestate_write_slot_files_raw(int slot, const std::string& thumb, const char* thumb_path, const uint8_t* raw,
                                   size_t raw_size, const char* path);
