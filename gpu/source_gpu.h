// Timed reference GPU model: whether it drives the machine.
#pragma once

extern "C" {

// 1 while the timed reference GPU model is on, else 0.
int source_gpu_runtime_active(void);

}  // extern "C"
