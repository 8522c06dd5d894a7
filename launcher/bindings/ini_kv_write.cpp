// INI key writer: rewrites the file through the atomic write with one line changed or added.
#include "launcher/bindings/ini_kv_write.h"

#include <cctype>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "runtime/atomic_write.h"
#include "runtime/bounded_file.h"

namespace {

std::string s_failure;  // why the last write did not happen

bool has_control(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return true;
    }
    return false;
}

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool same_word(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i]))) {
            return false;
        }
    }
    return true;
}

// A header is a line whose first non-blank character is "["; its name runs to "]" or the end.
bool header_name(const std::string& line, std::string* name) {
    const size_t open = line.find_first_not_of(" \t");
    if (open == std::string::npos || line[open] != '[') return false;
    const size_t close = line.find(']', open);
    *name = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    return true;
}

// "key =" after optional blanks, ignoring case.
bool starts_with_key(const std::string& text, const char* key) {
    const size_t eq = text.find('=');
    return eq != std::string::npos && same_word(trim(text.substr(0, eq)), key);
}

// An active line of the key (its first non-blank character is not "#").
bool key_line(const std::string& line, const char* key) {
    const std::string t = trim(line);
    return !t.empty() && t[0] != '#' && starts_with_key(t, key);
}

// The key commented out: "#", optional blanks, the key, optional blanks, "=".
bool commented_key_line(const std::string& line, const char* key) {
    const std::string t = trim(line);
    return !t.empty() && t[0] == '#' && starts_with_key(t.substr(1), key);
}

}  // namespace

extern "C" int launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
    s_failure = "no file or key";
    if (path == nullptr || path[0] == '\0' || section == nullptr || key == nullptr || key[0] == '\0') return 0;
    // A line feed or another control character would end the line early and start a forged one
    // (a section of its own, a key in another section): such a write is refused, as the network
    // settings file refuses it.
    for (const char* text : {section, key, value != nullptr ? value : ""}) {
        if (has_control(text)) {
            s_failure = "it holds a control character";
            return 0;
        }
    }
    std::vector<std::string> lines;
    if (!launcher_ini_read_lines(path, &lines)) {
        s_failure = "it exists but cannot be read";
        return 0;
    }
    const std::string entry = std::string(key) + " = " + (value != nullptr ? value : "");
    // Only the first header of the section's name opens it; it runs to the next header.
    long section_end = -1;  // index after the section's last non-blank line
    long active = -1;
    long commented = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (header_name(lines[i], &name)) {
            if (section_end >= 0) break;
            if (same_word(name, section)) section_end = static_cast<long>(i) + 1;
            continue;
        }
        if (section_end < 0) continue;
        if (active < 0 && key_line(lines[i], key)) active = static_cast<long>(i);
        if (commented < 0 && commented_key_line(lines[i], key)) commented = static_cast<long>(i);
        if (!trim(lines[i]).empty()) section_end = static_cast<long>(i) + 1;
    }
    // An active line wins over a commented-out default, which is taken only when there is none.
    if (active >= 0) {
        lines[active] = entry;
    } else if (commented >= 0) {
        lines[commented] = entry;
    } else if (section_end >= 0) {
        lines.insert(lines.begin() + section_end, entry);
    } else {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    s_failure.clear();
    return psx::atomic_write_file(path, text, &s_failure) ? 1 : 0;
}

bool launcher_ini_read_lines(const char* path, std::vector<std::string>* lines) {
    lines->clear();
    std::string text;
    if (!bounded_file_read_text(path, kLauncherIniMaxBytes, &text, nullptr)) return errno == ENOENT || errno == ENOTDIR;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(std::move(line));
        at = end + 1;
    }
    return true;
}

extern "C" const char* launcher_ini_kv_failure(void) { return s_failure.c_str(); }
