// The durable capture history: the addendum file of JSON lines beside the capture path and,
// with an immutable folder, a copy of every new capture.
#pragma once

#include <cstdint>
#include <string>

// After a capture was committed as `store_file` with `hash`: a history line (and copy) unless the
// history is off or the last line was for the same hash.
void capture_history_after_commit(const std::string& store_file, uint64_t hash, const char* reason);
// The capture file's JSON with every whitespace character outside strings removed; false when the
// file cannot be read or ends inside a string.
bool capture_history_compact(const std::string& path, std::string* out);
