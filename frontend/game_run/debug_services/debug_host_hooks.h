// The game window, in-game menu and debug-key services the debug server's host commands call.
#pragma once

// Registers them with the debug area.
void debug_host_hooks_register(void);
