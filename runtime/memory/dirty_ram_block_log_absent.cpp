// No dirty-RAM block or flow log in this program: nothing records into them, so the count stays 0.
#include "runtime/memory/dirty_ram_block_log.h"

extern "C" {
DirtyRamBlockLogEntry g_dirty_ram_block_log = {};
uint64_t g_dirty_ram_block_log_seq = 0;
}
