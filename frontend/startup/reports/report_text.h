// Bounded text building for diagnostic reports: no allocation, no stdio, usable in signal handlers.
#pragma once

#include <cstddef>
#include <cstdint>

struct ReportText {
    char* data;
    size_t capacity;
    size_t length;
};

// Each append adds its whole piece only when it fits (one byte stays free for the final zero)
// and says whether it did.
bool report_put(ReportText* text, const char* piece);
bool report_put_u64(ReportText* text, uint64_t value);
bool report_put_i64(ReportText* text, int64_t value);
// "0x" and `digits` upper-case hexadecimal digits.
bool report_put_hex(ReportText* text, uint32_t value, int digits);
// Two lower-case hexadecimal digits per byte; stops two bytes before the end.
void report_put_hex_bytes(ReportText* text, const uint8_t* bytes, size_t count);
// Copies `source` into `out` (capacity `size`) with '"' and '\' escaped; control characters are
// dropped, or become blanks when `control_to_space`. Stops `reserve` bytes before the end.
void report_escape(char* out, size_t size, const char* source, bool control_to_space, size_t reserve);
// "%Y-%m-%dT%H:%M:%SZ" of `seconds` since the epoch into out (at least 21 bytes).
void report_utc_time(char* out, int64_t seconds);
