// The footer of the Lobby view: leaving the room, opening the Lobby Settings and Lobby Mods
// dialogs, and on the right the host's PLAY or a guest's game choice.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct LobbySnapshot;

// Drawn by the shell with its footer row from (x, y) to the right edge `right`.
void draw_lobby_footer(LauncherModel* model, const LauncherTheme* theme, float x, float y, float right);
// Why the host's PLAY is disabled (the first reason), or null when the match can start.
const char* lobby_play_blocker(const LobbySnapshot& snapshot);
// The committed input delay chosen from the largest peer latency, with or without rollback.
int lobby_auto_input_delay(int max_latency_ms, bool rollback);
// The host's PLAY: publishes the match settings, starts the match and takes the launch when ready.
void lobby_host_play(LauncherModel* model);
