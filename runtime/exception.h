// Exception delivery: whether a handler is being delivered.
#pragma once

extern "C" {

// 1 while an interrupt or exception handler is being delivered (nested), else 0.
int psx_get_in_exception(void);

}  // extern "C"
