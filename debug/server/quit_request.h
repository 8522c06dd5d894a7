// How "quit" ends the process: the front end registers its orderly stop.
#pragma once

// `request` (null forgets it) is called with the exit origin after the quit reply is in place;
// it must return, leaving the stop to the main thread, so that the reply is sent first.
void debug_set_quit_request(void (*request)(const char* origin));
