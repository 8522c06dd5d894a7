// Small widgets the netplay screens share.
#pragma once

#include <cstddef>

struct LauncherTheme;

// A read-only single-line field over `buffer`: its text can be selected and copied, not edited.
void np_copyable_readonly_input(const char* id, char* buffer, size_t size, const LauncherTheme* theme);
