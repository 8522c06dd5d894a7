// Overlay loader messages: the last-message buffer and the stale-cache message.
#include "runtime/overlay/overlay_msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Room for a message naming a unit under a cache folder of the longest path the loader takes.
static char s_last_msg[1024];
static char s_stale_msg[1024];

extern "C" const char* overlay_loader_last_msg(void) { return s_last_msg; }
extern "C" const char* overlay_loader_stale_cache_msg(void) { return s_stale_msg; }

void overlay_msg_record(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_last_msg, sizeof s_last_msg, format, args);
    va_end(args);
}

void overlay_msg_mark_stale(void) {
    if (s_stale_msg[0] == '\0') std::snprintf(s_stale_msg, sizeof s_stale_msg, "%s", s_last_msg);
}

void overlay_msg_reset(void) {
    s_last_msg[0] = '\0';
    s_stale_msg[0] = '\0';
}
