// JSON text of replies: any text a reply quotes passes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text with '"', '\\' and control characters escaped, ready to stand between quotes.
std::string debug_json_escaped(const char* text);
// The same, ending before the first escaped piece that would take it past `cap` bytes.
std::string debug_json_escaped(const char* text, size_t cap);

// Appends printf-style text to `text`, whole however long it is.
void debug_text_append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The opening of a successful reply, {"id":<id>,"ok":true, to be closed by the caller.
std::string debug_reply_head(int32_t id);
