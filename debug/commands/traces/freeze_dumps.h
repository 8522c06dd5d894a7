// Sections of the fatal freeze report written by the debug server, and the watched-access dump.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

// The recorded accesses of the armed frame as JSON lines; `addresses` (at most 32) selects the RAM
// accesses listed. Nothing for a null file or list, or a longer list.
void debug_server_dump_watched_writes(FILE* out, const uint32_t* addresses, uint32_t count);
// JSON arrays of the last `max` frame-history records, of the dirty-block log's last entry, and
// the DMA trace object; the traces nothing records until their tracers are built write "[]".
void debug_server_freeze_dump_frame_history_json(FILE* out, uint32_t max);
void debug_server_freeze_dump_dirty_block_json(FILE* out, uint32_t max);
void debug_server_freeze_dump_dma_trace_json(FILE* out, uint32_t max);
void debug_server_freeze_dump_wtrace_all_json(FILE* out, uint32_t max);
void debug_server_freeze_dump_wtrace_json(FILE* out, uint32_t max);
void debug_server_freeze_dump_sio_pc_json(FILE* out, uint32_t max);
void debug_server_freeze_dump_thread_trace_json(FILE* out, uint32_t max);
void debug_server_freeze_dump_restore_trace_json(FILE* out, uint32_t max);
void debug_server_freeze_dump_fn_entry_json(FILE* out, uint32_t max);

}  // extern "C"
