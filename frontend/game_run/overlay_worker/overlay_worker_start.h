// Overlay worker thread: started before the launcher, joined before the game or when the start ends.
#pragma once

#include <pthread.h>

#include "frontend/startup/startup_state.h"

// Starts the worker with the title's stored overlay keys when game.toml turns [runtime] overlay_cache on. False after refusing the
// start with "overlay_cache" when no thread could be created; the caller ends with status 1.
bool overlay_worker_start(const StartupState& state);
// Joins a running worker; a failure it carried is dropped (the start is ending anyway).
void overlay_worker_join_dropping_failure(void);
// Joins a running worker, timed as "overlay_join". False after printing the failure the worker carried
// and refusing the start with "overlay_cache"; the caller ends with status 1.
bool overlay_worker_join_for_run(void);

// The thread creation the worker goes through (pthread_create unless a test replaces it; null restores it).
typedef int (*OverlayWorkerThreadCreate)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
void overlay_worker_set_thread_create(OverlayWorkerThreadCreate create);
