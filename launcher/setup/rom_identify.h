// Identifying a cartridge image: digests against the game's fingerprints and known dumps, the verdict
// and the note the dashboard shows.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;

// Hashes `data` (the whole file) and sets the model's digests, match flags, `identified_as`,
// `fingerprint_verdict` and `image_note`.
void launcher_rom_identify(LauncherModel* m, const uint8_t* data, size_t size);
// What the game needs, e.g. "Name (SHA-256 …)"; empty when it declares nothing.
char* launcher_rom_requirement(const LauncherModel* m, char* buffer, size_t size);
