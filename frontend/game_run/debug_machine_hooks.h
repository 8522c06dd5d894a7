// The front-end state the debug server's card, audio and movie commands read.
#pragma once

// Registers the card read summary, the card data-write ring, the host audio output and the
// movie-skip settings with the debug server.
void debug_machine_hooks_register();
