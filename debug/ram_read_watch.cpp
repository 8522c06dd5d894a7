// Debug server RAM read watch: no debug request sets a watched range yet, so nothing is recorded.
#include "debug/ram_read_watch.h"

#include "runtime/memory.h"

extern "C" {
int g_ram_read_watch_active = 0;
}

extern "C" void debug_server_trace_ram_read_watch(uint32_t, uint32_t) {}

extern "C" void debug_install_memory_hooks(void) {
    memory_set_ram_read_watch_hook(&g_ram_read_watch_active, debug_server_trace_ram_read_watch);
}
