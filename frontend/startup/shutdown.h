// Orderly runtime shutdown, the session teardown of a return to the lobby, and leaving on a stop
// request from SIGINT, SIGTERM, SIGHUP or SIGUSR1.
#pragma once

// Stops the runtime's services in their fixed order; each step is skipped when its service is
// not running. Leaves the renderer, the windows and SDL to the caller.
void shutdown_runtime(void);
// Ends the game session but keeps the program for the lobby: of netplay, the overlay pin, rewind,
// memory cards, audio, players, renderers and the in-game menu, the ones that exist are the cards
// (flushed), the audio stream and the players (closed) and the menu's host services (overlay draw
// callback, input sink and UI capture cleared); there is no netplay library, and the others are
// not built yet. Leaves the windows and SDL to the caller.
void teardown_game_session_keep_lobby(void);
// When a stop signal arrived: shuts the runtime down on this (the main) thread and exits with
// status 0; the exit handler then writes the last-run report. Otherwise returns.
void psx_leave_on_stop_request(void);
// Starts the stop watch: a stop that the main thread has not taken 1.5 s after its signal is
// taken on the watch's thread the same way, so a signal ends a run blocked anywhere. Call once,
// after the signal handlers are installed.
void psx_stop_watch_start(void);
