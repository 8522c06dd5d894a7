#include "runtime/child_signals.h"

#include <csignal>

void child_spawnattr_init(posix_spawnattr_t* attr) {
    posix_spawnattr_init(attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(attr, &defaults);
    posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF);
}
