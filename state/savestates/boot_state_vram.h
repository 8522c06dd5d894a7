// VRAM in the container: the capture into a section (through the mirror for raw captures) and
// the restore.
#pragma once

#include <cstdint>

// Writes the 1 MiB VRAM section into out; raw_in_place selects the incremental mirror path.
int boot_state_vram_capture(uint8_t* out, int raw_in_place);
// Writes the section's pixels into VRAM and brings the mirror along.
void boot_state_vram_restore(const uint8_t* data);
