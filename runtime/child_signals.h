// Spawn attributes for child programs: this process ignores SIGPIPE, and an ignored signal would
// pass to the child, so a child's pipeline would see EPIPE where it expects to end.
#pragma once

#include <spawn.h>

// Initialises `attr` with SIGPIPE back at its default action; the caller destroys it.
void child_spawnattr_init(posix_spawnattr_t* attr);
