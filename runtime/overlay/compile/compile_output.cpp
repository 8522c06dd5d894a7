// The compile command's output protocol.
#include "runtime/overlay/compile/compile_output.h"

#include <cstdio>
#include <cstring>

namespace {

size_t skip_blanks(const std::string& s, size_t at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
    return at;
}

bool starts_at(const std::string& s, size_t at, const char* word) { return s.compare(at, std::strlen(word), word) == 0; }

// Reads "KEY=" followed by decimal digits into *value; `at` moves past it.
bool read_count(const std::string& s, size_t* at, const char* key, uint32_t* value) {
    if (!starts_at(s, *at, key)) return false;
    size_t p = *at + std::strlen(key);
    if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
    uint64_t v = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        v = v * 10 + uint64_t(s[p] - '0');
        if (v > 0xFFFFFFFFu) return false;
        ++p;
    }
    *value = uint32_t(v);
    *at = p;
    return true;
}

bool word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

std::string cut(const std::string& text, size_t max) { return text.size() > max ? text.substr(0, max) : text; }

}  // namespace

bool compile_parse_result(const std::string& line, CompileResult* result) {
    size_t at = 0;
    CompileResult r = {true, 0, 0, 0};
    if (!starts_at(line, 0, "PSX_SHARD_RESULT ")) return false;
    at = 17;
    if (!read_count(line, &at, "ok=", &r.ok) || !starts_at(line, at, " ")) return false;
    ++at;
    if (!read_count(line, &at, "failed=", &r.failed) || !starts_at(line, at, " ")) return false;
    ++at;
    if (!read_count(line, &at, "skipped=", &r.skipped)) return false;
    for (;;) {
        const size_t next = skip_blanks(line, at);
        if (next == line.size()) break;
        if (next == at) return false;  // a word must be set apart
        size_t p = next;
        while (p < line.size() && word_char(line[p])) ++p;
        if (p == next || p >= line.size() || line[p] != '=') return false;
        ++p;
        const size_t digits = p;
        while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
        if (p == digits) return false;
        at = p;
    }
    *result = r;
    return true;
}

bool compile_find_result_in_tail(const std::string& tail, CompileResult* result) {
    const size_t at = tail.rfind("PSX_SHARD_RESULT");
    if (at == std::string::npos) return false;
    size_t end = tail.find('\n', at);
    if (end == std::string::npos) end = tail.size();
    std::string line = tail.substr(at, std::min<size_t>(end - at, 255));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return compile_parse_result(line, result);
}

void CompileOutput::begin_run() {
    line.clear();
    overlong = false;
    bad_lines = 0;
    result = {};
}

void CompileOutput::feed(const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c == '\r') continue;
        if (c != '\n') {
            if (overlong) continue;
            if (line.size() >= COMPILE_LINE_MAX) {
                overlong = true;
                line.clear();
            } else {
                line += c;
            }
            continue;
        }
        if (overlong) {
            ++bad_lines;
            overlong = false;
            line.clear();
            continue;
        }
        const size_t at = skip_blanks(line, 0);
        if (starts_at(line, at, "SHARD FAIL [")) {
            const size_t open = at + 12;
            const size_t close = line.find(']', open);
            if (close != std::string::npos && close > open) {
                ++fail_lines;
                const std::string name = cut(line.substr(open, close - open), COMPILE_CLASS_NAME_MAX);
                int found = -1;
                for (int k = 0; k < class_count; ++k) {
                    if (classes[k].name == name) found = k;
                }
                if (found >= 0) {
                    ++classes[found].count;
                } else if (class_count < COMPILE_CLASSES_MAX) {
                    CompileFailClass& k = classes[class_count++];
                    k = {name, 1, cut(line.substr(at), COMPILE_TEXT_MAX), cut(error, COMPILE_TEXT_MAX)};
                    std::fprintf(stderr, "psxzorv: overlay compile: a unit failed and runs interpreted: %s%s%s\n", k.first.c_str(),
                                 k.first_error.empty() ? "" : " | ", k.first_error.c_str());
                } else {
                    if (unnamed_lines++ == 0) {
                        std::fprintf(stderr,
                                     "psxzorv: overlay compile: more than %d failure classes; later classes are counted, not "
                                     "named\n",
                                     COMPILE_CLASSES_MAX);
                    }
                }
                error.clear();
                in_error = false;
            }
        } else if (starts_at(line, at, "COMPILE ERROR") || starts_at(line, at, "TCC COMPILE ERROR")) {
            in_error = true;
            const size_t colon = line.find(':', at);
            error = colon == std::string::npos ? "" : cut(line.substr(skip_blanks(line, colon + 1)), COMPILE_TEXT_MAX);
        } else if (in_error && at < line.size()) {
            if (error.empty() || (error.find("error") == std::string::npos && line.find("error") != std::string::npos)) {
                error = cut(line.substr(at), COMPILE_TEXT_MAX);
            }
        }
        CompileResult r;
        if (compile_parse_result(line, &r)) result = r;
        line.clear();
    }
    tail.append(bytes, length);
    if (tail.size() > COMPILE_TAIL_MAX) tail.erase(0, tail.size() - COMPILE_TAIL_MAX);
}

void CompileOutput::finish() {
    if (!line.empty() || overlong) ++bad_lines;
    line.clear();
    overlong = false;
}

void json_escape_into(char* out, size_t size, const char* text, size_t length) {
    if (out == nullptr || size == 0) return;
    size_t used = 0;
    out[0] = '\0';
    if (size < 9) return;
    for (size_t i = 0; i < length && size - used >= 9; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') continue;
        if (c == '\t') used += size_t(std::snprintf(out + used, size - used, "\\t"));
        else if (c == '\n') used += size_t(std::snprintf(out + used, size - used, "\\n"));
        else if (c == '"' || c == '\\') used += size_t(std::snprintf(out + used, size - used, "\\%c", c));
        else if (c < 0x20 || c >= 0x80) used += size_t(std::snprintf(out + used, size - used, "\\u%04x", unsigned(c)));
        else out[used++] = char(c);
    }
    out[used] = '\0';
}
