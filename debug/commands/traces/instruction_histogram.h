// Instruction histogram of a route replay: for a window of at most eight frames, how often each
// guest PC is fetched, written as tab-separated files per frame for comparing runs.
#pragma once

#include <cstdint>

extern "C" {

// Reads PSX_INPUT_HISTOGRAM_RANGE and PSX_INPUT_HISTOGRAM_SITES; 1 when off or configured, 0 refused.
int input_instruction_histogram_configure(void);
// One instruction fetch (the machine core's fetch callback).
void input_instruction_histogram_record(uint32_t pc);
// A route frame boundary: writes the finished window frame's files and starts frame `frame` when
// it lies in the window.
void input_instruction_histogram_boundary(uint32_t frame);
// At exit: writes the unfinished frame's files with the prefix "partial-".
void input_instruction_histogram_exit(void);

}  // extern "C"

// Off, empty and uninstalled (tests).
void input_instruction_histogram_reset(void);
