// Test fixture: a minimal CD-ROM drive that answers the commands a polling BIOS driver sends
// (Init, Setmode, Setloc, ReadN, Pause, Getstat) with the console's response bytes and INT kinds,
// and serves 2048-byte sectors from a disc image through the data FIFO. Not the product's drive.
#pragma once

#include <cstdint>
#include <string>

namespace fake_cdrom {

// Registers the fixture as the CD-ROM device and resets it with no disc in the tray.
void install();
// Opens the image (iso, cue or chd) as the disc in the tray; false when it cannot be opened.
bool insert(const std::string& image_path);
// Closes the disc and unregisters the fixture.
void uninstall();

// Commands received so far, in order (command byte each).
const std::string& commands();

}  // namespace fake_cdrom
