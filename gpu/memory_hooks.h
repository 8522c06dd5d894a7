// Registration of the GPU services the memory bus calls.
#pragma once

#include <cstdint>

extern "C" {

// Registers pgxp_invalidate_word, source_gpu_runtime_active, render_pass_store_to and
// gpu_shell_packet_writer_key with the memory bus.
void gpu_install_memory_hooks(void);

// The source key of a GP0 port word: the SCPH-1001 shell's relocated packet writer (RAM PC
// 0x80050B1C, ROM 0xBFC38B1C) copies a packet word from RAM at general register 4 minus 4 of the
// debug server's CPU context, and its word is keyed by that packet word's address; 0 (the port
// address) for every other store and while no CPU context is known.
uint32_t gpu_shell_packet_writer_key(void);

}  // extern "C"
