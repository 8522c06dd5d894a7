// Boot executable from a disc image, chosen by a name hint and SYSTEM.CNF.
#pragma once

#include <cstdint>
#include <string>

// The boot executable without its 2048-byte PS-X EXE header, allocated with malloc (the caller frees
// it), or null with the out-parameters unchanged. A boot file recorded as larger than 8 MiB plus
// its header is refused. `name` receives the name the file was found under.
uint8_t* psx_read_disc_boot_image(const std::string& hint, const std::string& image_path, uint32_t* size,
                                  std::string* name);
// The initial PC in the PS-X EXE header of the boot file SYSTEM.CNF names; 0 when the disc has
// no such executable.
uint32_t psx_read_disc_boot_entry(const std::string& image_path);
