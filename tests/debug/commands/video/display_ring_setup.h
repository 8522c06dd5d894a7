// What every display-ring test sets up: the debug commands with their output in the test's scratch
// folder, a CPU and the frame records, and a displayed area.
#pragma once

#include "debug/commands/traces/frame_records.h"
#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/server/output_folders.h"
#include "gpu/gpu_registers.h"
#include "support/scratch_dir.h"

namespace display_ring_setup {

inline void start_debug_commands(const testsupport::ScratchDir& scratch, CPUState* cpu) {
    reset_debug_commands();
    debug_set_output_folders(scratch.file("shots").c_str(), scratch.file("diag").c_str());
    debug_server_set_cpu(cpu);
    debug_frame_records_allocate();
}

inline void stop_debug_commands() {
    debug_server_set_cpu(nullptr);
    reset_debug_commands();
}

// A 320 x 240 display at VRAM (0, 0).
inline void show_320x240_display() {
    gpu_write_gp1(0x08000001);
    gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260u);
    gpu_write_gp1(0x07000000 | 256u << 10 | 16u);
    gpu_write_gp1(0x03000000);
}

}  // namespace display_ring_setup
