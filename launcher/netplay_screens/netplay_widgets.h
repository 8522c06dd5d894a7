// Small widgets the netplay screens share.
#pragma once

#include <imgui.h>

#include <cstddef>

struct LauncherTheme;

// A read-only single-line field over `buffer`: its text can be selected and copied, not edited.
void np_copyable_readonly_input(const char* id, char* buffer, size_t size, const LauncherTheme* theme);
// The glowing call-to-action button (PLAY, Host Lobby, Automatch) in the current launcher theme,
// with a play triangle before the label when `play_icon`. True in the frame it is pressed while
// enabled; a disabled button is drawn flat and never reports a press.
bool neon_cta(const char* id, const char* label, ImVec2 size, bool enabled, bool play_icon);
