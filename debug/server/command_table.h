// Command table: the named debug commands and the dispatch of one request line to its handler.
#pragma once

#include <cstdint>

extern "C" {

typedef void (*DebugCommandHandler)(int32_t id, const char* line);

struct DebugCommand {
    const char* name;
    DebugCommandHandler handler;
};

// The rows in table order, ended by a row whose name is null.
extern const DebugCommand s_commands[];

}  // extern "C"

// The handler of an exact, case-sensitive name; null when no row has it.
DebugCommandHandler debug_command_find(const char* name);
// Runs one non-empty request line on the emulation thread, appending its reply: an object the
// field scan cannot use (open string, unpaired braces) gets "invalid JSON", an unknown name
// "unknown command".
void debug_command_dispatch(const char* line);
