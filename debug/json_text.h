// JSON string contents for replies: any text a reply quotes passes through here.
#pragma once

#include <string>

// The text with '"', '\\' and control characters escaped, ready to stand between quotes.
std::string debug_json_escaped(const char* text);
