// Hooks that make each game run start from a defined state: the text image guard, the RAM
// reader of the guest clock scaling's gates and the device services of the GPU, the drive and the
// serial port.
#pragma once

#include <cstdint>
#include <string>

// Registers the game's main executable code as the text image at `load_address`: the local
// executable when one is given and readable, else the disc's boot executable; warns when neither.
void arm_text_image_guard(const std::string& local_exe, uint32_t load_address, const std::string& disc);

// The little-endian value of `width` bytes of guest RAM at `address`; each byte's address wraps
// at the RAM size. 0 without RAM or for width 0.
extern "C" uint32_t gcs_gate_read_ram(uint32_t address, uint32_t width);

// The runtime's host spans, the GPU's MDEC activity query, the interpreter's GTE operations, the
// drive's audio trace events and the card diagnostics.
extern "C" void register_device_host_hooks(void);
