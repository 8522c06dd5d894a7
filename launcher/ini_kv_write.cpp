// INI key writer: rewrites the file through the atomic write with one line changed or added.
#include "launcher/ini_kv_write.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/atomic_write.h"

namespace {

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

// The section a header line names, or no value when the line is not a header.
bool header_name(const std::string& line, std::string* name) {
    const std::string t = trim(line);
    if (t.empty() || t[0] != '[') return false;
    const size_t close = t.find(']');
    *name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// A line of the key, commented out or not.
bool key_line(const std::string& line, const char* key) {
    std::string t = trim(line);
    while (!t.empty() && (t[0] == '#' || t[0] == ';')) t = trim(t.substr(1));
    const size_t eq = t.find('=');
    return eq != std::string::npos && same_word(trim(t.substr(0, eq)), key);
}

}  // namespace

extern "C" int launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
    if (path == nullptr || path[0] == '\0' || section == nullptr || key == nullptr || key[0] == '\0') return 0;
    std::vector<std::string> lines;
    {
        std::ifstream in(path, std::ios::binary);
        struct stat st {};
        // Only a missing file starts empty: one that cannot be read whole is left as it is.
        if (!in.is_open() && (stat(path, &st) == 0 || errno != ENOENT)) return 0;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        if (in.bad()) return 0;
    }
    const std::string entry = std::string(key) + " = " + (value != nullptr ? value : "");
    bool in_section = false;
    long section_end = -1;  // index after the section's last non-blank line
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name;
        if (header_name(lines[i], &name)) {
            if (in_section) break;
            in_section = same_word(name, section);
            if (in_section) section_end = static_cast<long>(i) + 1;
            continue;
        }
        if (!in_section) continue;
        if (key_line(lines[i], key)) {
            lines[i] = entry;
            done = true;
        } else if (!trim(lines[i]).empty()) {
            section_end = static_cast<long>(i) + 1;
        }
    }
    if (!done && section_end >= 0) {
        lines.insert(lines.begin() + section_end, entry);
    } else if (!done) {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return psx::atomic_write_file(path, text) ? 1 : 0;
}
