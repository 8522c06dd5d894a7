// The BIOS of a game run: which image is loaded, and the check that activates its backend.
#pragma once

#include <filesystem>

// The BIOS image path for the run with its backend activated, or an empty path after one report
// to the player. `text_chosen` says the text was chosen for this run; otherwise bios.cfg is used.
// When the bundled BIOS is used in place of a chosen one, one line on standard error names it and
// says why the chosen one is not used.
std::filesystem::path resolve_bios_for_runtime(const char* bios_text, const char* argv0, bool text_chosen);
// Activates the registered backend for the image (or one built from it); false after a report.
bool validate_bios_for_launch(const std::filesystem::path& path);
// Whether the build's own BIOS is used when there is no choice or the choice fails (default true).
void set_prefer_builtin_bios(bool prefer);
// Tests read the choice through it.
bool prefer_builtin_bios();
