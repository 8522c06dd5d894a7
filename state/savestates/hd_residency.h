// The replacement-texture residency that savestates and rewind keep beside a snapshot: one route to
// the texture packs' tracking blob, which tests may replace.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// 1 with a new malloc'd blob of the current residency; 0 with a null buffer when no pack is active.
int state_hd_residency_save(uint8_t** buffer, size_t* size);
// 1 when the packs took the blob back (same pack and VRAM); 0 otherwise.
int state_hd_residency_load(const uint8_t* bytes, size_t size);

// Tests only: a provider in place of the texture packs' (both null: the packs' again).
void state_hd_residency_override_for_test(int (*save)(uint8_t** buffer, size_t* size),
                                          int (*load)(const uint8_t* bytes, size_t size));

}  // extern "C"
