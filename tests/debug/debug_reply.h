// Runs one request line through the command table as the emulation thread would, for tests.
#pragma once

#include <string>

// The whole reply text (lines with their newlines) of one request line.
std::string run_debug_request(const std::string& line);
// Puts the debug server's command state back to process start (overrides, route, frames,
// watchpoints, trace ranges; the trace rings absent).
void reset_debug_commands();
