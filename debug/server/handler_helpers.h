// Helpers shared by command handlers: word lists in a text buffer, card transaction objects and
// the window arguments of the function-trace dumps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/sio/sio_diag.h"

extern "C" {

// Writes "[", the words as quoted "0x%08X" texts separated by ",", then "]" at buffer + *position
// and advances *position. A word is written only while *position is below size - 16; the bracket
// is always attempted, cut at the buffer's end (the buffer stays NUL-terminated).
void append_word_array(char* buffer, size_t size, size_t* position, const uint32_t* words, uint32_t count);
// The window of a function-trace dump: "seq_lo"/"seq_hi" (unsigned, base 0; default 0),
// "addr_lo"/"addr_hi" (hexadecimal; default 0 and 0xFFFFFFFF), "count" (default 256, kept to 1..2048).
void fn_dump_parse(const char* line, uint64_t* seq_lo, uint64_t* seq_hi, uint32_t* addr_lo, uint32_t* addr_hi,
                   int32_t* count);

}  // extern "C"

// Appends one card transaction as a JSON object to `text`.
void emit_card_txn_json(std::string* text, const SioCardTxnRecord* txn, bool live);
// printf text at buffer + *position, cut at the buffer's end; the position advances by what fitted.
void debug_text_put(char* buffer, size_t size, size_t* position, const char* format, ...) __attribute__((format(printf, 4, 5)));
