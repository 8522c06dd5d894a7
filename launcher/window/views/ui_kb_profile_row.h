// The keyboard-profile row of the PlayStation keyboard table: the profile combo, Load, Save as...,
// Rename and Delete with their dialogs, and the note naming the profile whose keys are in use.
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

void draw_psx_kb_profile_row(LauncherModel* model, const LauncherTheme* theme, int player);
// The row's last message while it shows (3 seconds); null when none shows.
const char* kb_profile_row_message(bool* failure);
// FNV-1a (32 bits) over each of the player's buttons: primary key text, 0xFF, alternate key text, 0xFE.
uint32_t kb_profile_fingerprint(const LauncherModel* model, int player);
// Forgets what the row read and showed (tests).
void kb_profile_row_reset();
