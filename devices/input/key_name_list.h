// Lists of key names separated by commas, where a key may itself be named "," or "Keypad ,".
#pragma once

#include <functional>
#include <string>
#include <vector>

// `s` without its leading and trailing spaces, tabs and line ends.
std::string key_name_trim(const std::string& s);

// Splits `text` at its commas into trimmed items. A comma belongs to the item before it when that
// item names nothing alone and names a key with the comma ("," after an empty item or a modifier
// prefix, "Keypad ,"); a comma right after such an item then separates it from the next. Empty
// items are dropped.
std::vector<std::string> key_name_list_split(const std::string& text,
                                             const std::function<bool(const std::string&)>& names_key);
