// The front-end state the debug server's card, audio, movie and disc commands use.
#pragma once

// Registers the card read summary, the card data-write ring, the host audio output, the movie-skip
// settings, the disc tray and the load transitions with the debug server.
void debug_machine_hooks_register();
