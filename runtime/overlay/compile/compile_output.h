// The compile command's output protocol: lines, failure classes with the compile error before
// them, the result line, and the tail of everything the command wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum {
    COMPILE_LINE_MAX = 1023,
    COMPILE_TAIL_MAX = 8192,
    COMPILE_CLASSES_MAX = 8,
    COMPILE_CLASS_NAME_MAX = 31,
    COMPILE_TEXT_MAX = 239,
};

struct CompileResult {
    bool seen;
    uint32_t ok;
    uint32_t failed;
    uint32_t skipped;
};

struct CompileFailClass {
    std::string name;
    uint32_t count;
    std::string first;        // the first failure line, leading blanks removed
    std::string first_error;  // the compile error text before it
};

// One run's output; every field is read and written under the caller's lock.
struct CompileOutput {
    std::string tail;  // the last COMPILE_TAIL_MAX bytes
    std::string line;
    bool overlong = false;
    uint32_t bad_lines = 0;
    CompileResult result = {};
    // Kept across runs.
    CompileFailClass classes[COMPILE_CLASSES_MAX];
    int class_count = 0;
    uint32_t fail_lines = 0;
    uint32_t unnamed_lines = 0;
    std::string error;
    bool in_error = false;

    // Starts a run: line state, bad lines and the result.
    void begin_run();
    // Takes a chunk of output: finished lines are handled, the chunk joins the tail.
    void feed(const char* bytes, size_t length);
    // The end of the output: a pending partial or overlong line is a bad line.
    void finish();
};

// Reads a result line ("PSX_SHARD_RESULT ok=%u failed=%u skipped=%u" at its start, then only
// blanks and KEY=DIGITS words); false when it is not one.
bool compile_parse_result(const std::string& line, CompileResult* result);
// The last "PSX_SHARD_RESULT" anywhere in `tail`, up to the next newline (at most 255 characters),
// read as a result line.
bool compile_find_result_in_tail(const std::string& tail, CompileResult* result);
// JSON string escaping into `out` (size bytes, always terminated; stops with fewer than 9 bytes of
// room): tab and newline as \t and \n, carriage return dropped, quote and backslash escaped, other
// bytes below 0x20 or from 0x80 as \u00xx.
void json_escape_into(char* out, size_t size, const char* text, size_t length);
