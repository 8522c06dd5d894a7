// The observer's optional per-boundary rows (video, CPU, serial-port bytes, RAM watch) and its
// exports at the terminal frame (watched writes, CD-ROM histories, device events).
#pragma once

#include <cstdint>
#include <cstdio>

namespace route_observer {

// Shared with the observer: the fatal end and a new file in the capture folder (null when it
// cannot be created; must_create ends the observation instead).
[[noreturn]] void fail(const char* text);
FILE* create(const char* name);
FILE* must_create(const char* name);

// PSX_INPUT_ROUTE_WATCH_U16 and the row switches; false refuses the start.
bool rows_configure(void);
// Creates the files of the switched-on rows; false when one cannot be created.
bool rows_open(void);
// The rows of boundary f at runtime frame r.
void rows_boundary(uint32_t f, uint64_t r);
// At the terminal frame: watched writes, closing the row files, the CD-ROM and device exports.
void rows_finish(void);
// Closes what is open and forgets the configuration (the observer's reset, for tests).
void rows_reset(void);

}  // namespace route_observer
