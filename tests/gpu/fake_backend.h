// Recording back end for GPU tests: every slot call is kept with its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/backend.h"

struct BackendCall {
    std::string op;
    std::vector<double> args;
};

// Calls recorded since the last clear.
std::vector<BackendCall>& fake_calls();
// Only the calls of one operation.
std::vector<BackendCall> fake_calls_of(const std::string& op);
// Operation names in order, optionally leaving out state setters.
std::vector<std::string> fake_ops(bool draws_only = false);
// The pixels the fake answers vram_read with (1024 x 512).
std::vector<uint16_t>& fake_vram();
// The full table (every slot filled) and a copy of it with chosen slots emptied.
const GpuBackend* fake_backend_table();
GpuBackend fake_backend_copy();
// Makes the fake the active back end under the given number and clears the record.
void fake_backend_install(int number = GR_BACKEND_SOFTWARE);
// Resets the GPU core to its power-on state on the fake back end (VRAM cleared).
void gpu_test_reset();
// Feeds GP0 words one by one through the port entry.
void gp0(std::initializer_list<uint32_t> words);
