// Lists of key names separated by commas, where a key may itself be named "," or "Keypad ,".
#include "devices/input/key_name_list.h"

std::string key_name_trim(const std::string& s) {
    size_t a = 0;
    size_t b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

std::vector<std::string> key_name_list_split(const std::string& text,
                                             const std::function<bool(const std::string&)>& names_key) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size()) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            if (std::string item = key_name_trim(text.substr(start)); !item.empty()) items.push_back(item);
            break;
        }
        std::string item = key_name_trim(text.substr(start, comma - start));
        const std::string with_comma = key_name_trim(text.substr(start, comma + 1 - start));
        start = comma + 1;
        if (!names_key(item) && names_key(with_comma)) {
            item = with_comma;
            while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
            if (start < text.size() && text[start] == ',') ++start;
        }
        if (!item.empty()) items.push_back(item);
    }
    return items;
}
