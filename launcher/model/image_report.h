// What the dashboard says about the selected image: its headline, the report and the verdict.
#pragma once

#include <cstddef>

struct LauncherModel;

extern "C" {

const char* launcher_model_rom_path(const LauncherModel* m);
// The image that will be booted: the prepared (patched) image when there is one, else the selected one.
const char* launcher_model_effective_rom_path(const LauncherModel* m);
int launcher_model_rom_verified(const LauncherModel* m);
// The game declares a CRC, a SHA-256 or SHA-1 list, or a supported known dump.
int launcher_model_rom_has_fingerprint(const LauncherModel* m);
char* launcher_model_rom_headline(const LauncherModel* m, char* buffer, size_t size);
// Multi-line report, each line ending in a line feed; returns its length.
int launcher_model_rom_report(const LauncherModel* m, char* buffer, size_t size);

}  // extern "C"
