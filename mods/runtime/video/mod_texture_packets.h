// Texture packet memory: GP0 triangles that plugins build in the GPU DMA window, naming a mod
// texture bank and optionally carrying sub-pixel positions and perspective weights.
#pragma once

#include <cstdint>

extern "C" {

// A block of at least 40 bytes from the GPU DMA window, recorded as one of at most 16 packet
// regions; its guest address, or 0 (host-output scope, too short, 16 regions, window full).
uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment);

// The bank number a 9-word shaded textured triangle (0x34-0x37) inside a packet region carries in
// its colour words' top bytes, or 0.
uint32_t mod_texture_packet_bank(uint32_t packet, const uint32_t* words, uint32_t count);
// Reads the precision block after a packet in a packet region: 1 with three perspective weights in
// (0, 1] and six positions (x, y per vertex, at most 2,048 off 0), 0 at the first bad value.
int mod_texture_packet_precision(uint32_t packet, float* weights, float* positions);

}  // extern "C"

// Forgets every packet region (their memory stays allocated in the window).
void mod_texture_packets_clear(void);
