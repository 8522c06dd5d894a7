// A settings file that could not be written while a window is open: the reason on standard error
// and on screen, since the player's choice holds for this run only.
#pragma once

#include <filesystem>
#include <string>

// Prints "psxzorv: could not save <file>: <reason>; ..." and shows "Settings not saved: <name>
// could not be written: <reason>" on screen for a few seconds (the reason left out when empty).
void notice_settings_unsaved(const std::filesystem::path& file, const std::string& reason);
