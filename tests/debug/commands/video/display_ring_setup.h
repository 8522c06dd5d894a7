// What every display-ring test sets up: the debug commands with their output in the test's scratch
// folder, a CPU and the frame records, and a displayed area.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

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

// The VRAM the ring keeps for `frame`, as the display_ring_aux command writes it into the
// diagnostics folder; empty when the command refuses the frame.
inline std::vector<uint16_t> kept_vram(const testsupport::ScratchDir& scratch, uint64_t frame) {
    const std::string request = "{\"cmd\":\"display_ring_aux\",\"frame\":" + std::to_string(frame) + ",\"path\":\"kept.bin\"}";
    if (run_debug_request(request).find("\"ok\":true") == std::string::npos) return {};
    std::vector<uint16_t> words(1024 * 512);
    std::ifstream in(scratch.file("diag/kept.bin"), std::ios::binary);
    in.read(reinterpret_cast<char*>(words.data()), std::streamsize(words.size() * sizeof(uint16_t)));
    if (in.gcount() != std::streamsize(words.size() * sizeof(uint16_t))) return {};
    return words;
}

}  // namespace display_ring_setup
