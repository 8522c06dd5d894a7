// GP0 packets as the widescreen layer sees them: keys, guard hashes, the guest words of a packet and
// the packet the GPU is executing.
#pragma once

#include <cstdint>

extern "C" {

// The key a packet's tags are stored under: address AND 0xFFFFFC when its word lies inside the used
// part of the mod GPU-DMA memory, else the word-aligned RAM offset.
uint32_t psx_gpu_packet_key(uint32_t address);
// FNV-1a over the words' little-endian bytes, then the word count mixed in. 0x44BD2BD473CCF799 for n = 0.
uint64_t ws_prepass_packet_guard(const uint32_t* words, uint32_t n);
// Read by the packet taggers (gpu_ws_tag_...) that guest-code hooks call.
// The command words of the drawing packet at address (at most 12 are copied): its word count, or 0
// when the address is unaligned, outside RAM and the mod window, or not a drawing command.
uint32_t ws_hud_command_words(uint32_t address, uint32_t* words);

}  // extern "C"

// n guest words at address (RAM mirrored below 8 MiB, else the mod GPU-DMA window); false when any
// lies outside.
bool ws_guest_words(uint32_t address, uint32_t n, uint32_t* out);

// The packet GP0 execution is working on: its guest address (all ones when none), words and count.
uint32_t ws_packet_address(void);
const uint32_t* ws_packet_words(void);
uint32_t ws_packet_word_count(void);
// The guard hash of the current packet's first n words.
uint64_t ws_packet_guard(uint32_t n);
// Whether frame `now` lies 0..2 frames after `stored` (unsigned).
inline bool ws_frame_current(uint32_t now, uint32_t stored) { return now - stored <= 2; }
