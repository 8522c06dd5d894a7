// GP0 command execution: the per-command pre-pass and the dispatch by opcode.
#pragma once

#include <cstdint>

extern "C" {

// Executes the complete command in gp0_cmd_buf.
void gp0_execute_command(void);
// Executes one command without the pre-pass; the result is ignored by callers.
int gp0_dispatch_command(uint32_t opcode);
// Whether a shaded polygon (30h-3Fh) was executed in the current frame.
int gp0_shaded_polygon_this_frame(void);

}  // extern "C"
