// Start refusals and the launcher's notes, kept for the last-run report with folders removed.
#include "state/start_refusal_record.h"

#include <cstring>

namespace {

char s_kind[48];
char s_title[96];
char s_message[1024];
char s_note_bios[320];
char s_note_disc[320];

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A slash path: "/" then a character other than a space or "/", with a further "/" before the end.
bool slash_path_at(const char* p, const char* end) {
    if (p + 1 >= end || p[0] != '/' || p[1] == ' ' || p[1] == '/') return false;
    for (const char* q = p + 2; q < end; ++q) {
        if (*q == '/') return true;
    }
    return false;
}

bool drive_path_at(const char* p, const char* end) {
    return p + 2 < end && is_letter(static_cast<unsigned char>(p[0])) && p[1] == ':' && (p[2] == '/' || p[2] == '\\');
}

bool unc_path_at(const char* p, const char* end) { return p + 1 < end && p[0] == '\\' && p[1] == '\\'; }

// The first path start on the line [begin, end), or null.
const char* find_path_start(const char* begin, const char* end) {
    if (drive_path_at(begin, end) || unc_path_at(begin, end) || slash_path_at(begin, end)) return begin;
    for (const char* i = begin; i + 1 < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(*i);
        const char* p = i + 1;
        if (!is_letter(c) && !is_digit(c) && drive_path_at(p, end)) return p;
        if (c != '\\' && unc_path_at(p, end)) return p;
        if ((c == '\t' || c == ' ' || c == '"' || c == '\'' || c == '(' || c == '=') && slash_path_at(p, end)) return p;
    }
    return nullptr;
}

// Three-, four- or two-byte UTF-8 sequence length at p (0 when not well-formed).
size_t utf8_length(const unsigned char* p) {
    const unsigned char c = p[0];
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(p[1]) || !cont(p[2])) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
        if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogates
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(p[1]) || !cont(p[2]) || !cont(p[3])) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (c == 0xF4 && p[1] >= 0x90) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

int write_null(char* buffer, size_t size) {
    if (buffer == nullptr || size <= 4) return 0;
    std::memcpy(buffer, "null", 5);
    return 4;
}

}  // namespace

int put_text(char* buffer, size_t size, size_t* pos, const char* text) {
    const size_t n = std::strlen(text);
    if (*pos + n + 1 > size) return 0;
    std::memcpy(buffer + *pos, text, n + 1);
    *pos += n;
    return 1;
}

int put_json_string(char* buffer, size_t size, size_t* pos, const char* text) {
    size_t at = *pos;
    auto put = [&](const char* bytes, size_t n) {
        if (at + n + 1 > size) return false;
        std::memcpy(buffer + at, bytes, n);
        at += n;
        return true;
    };
    if (!put("\"", 1)) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*p != 0) {
        const unsigned char c = *p;
        bool ok = true;
        if (c == '\n') {
            ok = put("\\n", 2);
        } else if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', static_cast<char>(c)};
            ok = put(escaped, 2);
        } else if (c == '\r') {
        } else if (c < 0x21) {
            ok = put(" ", 1);
        } else if (c < 0x80) {
            ok = put(reinterpret_cast<const char*>(p), 1);
        } else if (const size_t n = utf8_length(p); n != 0) {
            ok = put(reinterpret_cast<const char*>(p), n);
            p += n - 1;
        } else {
            static const char kHex[] = "0123456789abcdef";
            const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            ok = put(escaped, 6);
        }
        if (!ok) return 0;
        ++p;
    }
    if (!put("\"", 1)) return 0;
    buffer[at] = 0;
    *pos = at;
    return 1;
}

extern "C" void psx_start_refusal_without_folders(char* buffer, size_t size, const char* text) {
    if (buffer == nullptr || size == 0) return;
    size_t out = 0;
    auto copy = [&](const char* from, const char* to) {
        for (const char* p = from; p < to && out + 1 < size; ++p) buffer[out++] = *p;
    };
    const char* line = text != nullptr ? text : "";
    while (*line != 0 && out + 1 < size) {
        const char* newline = std::strchr(line, '\n');
        const char* end = newline != nullptr ? newline : line + std::strlen(line);
        const char* start = find_path_start(line, end);
        if (start == nullptr) {
            copy(line, end);
        } else {
            copy(line, start);
            const char* last = start;
            for (const char* p = start; p < end; ++p) {
                if (*p == '/' || *p == '\\') last = p + 1;
            }
            copy(last, end);
        }
        if (newline == nullptr) break;
        copy(newline, newline + 1);
        line = newline + 1;
    }
    buffer[out] = 0;
}

extern "C" void psx_start_refusal_set(const char* kind, const char* title, const char* message) {
    if (kind == nullptr || kind[0] == 0 || s_kind[0] != 0) return;
    psx_start_refusal_without_folders(s_kind, sizeof s_kind, kind);
    psx_start_refusal_without_folders(s_title, sizeof s_title, title);
    psx_start_refusal_without_folders(s_message, sizeof s_message, message);
}

extern "C" const char* psx_start_refusal_kind(void) { return s_kind[0] != 0 ? s_kind : nullptr; }

extern "C" void psx_start_refusal_reset(void) {
    s_kind[0] = s_title[0] = s_message[0] = 0;
    s_note_bios[0] = s_note_disc[0] = 0;
}

extern "C" void psx_start_note_launcher(const char* name, const char* text) {
    if (name == nullptr) return;
    if (std::strcmp(name, "bios") == 0) psx_start_refusal_without_folders(s_note_bios, sizeof s_note_bios, text);
    if (std::strcmp(name, "disc") == 0) psx_start_refusal_without_folders(s_note_disc, sizeof s_note_disc, text);
}

extern "C" int psx_start_refusal_json(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t pos = 0;
    if (s_kind[0] != 0 && put_text(buffer, size, &pos, "{\"kind\": ") &&
        put_json_string(buffer, size, &pos, s_kind) && put_text(buffer, size, &pos, ", \"title\": ") &&
        put_json_string(buffer, size, &pos, s_title) && put_text(buffer, size, &pos, ", \"message\": ") &&
        put_json_string(buffer, size, &pos, s_message) && put_text(buffer, size, &pos, "}")) {
        return static_cast<int>(pos);
    }
    return write_null(buffer, size);
}

extern "C" int psx_start_launcher_status_json(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t pos = 0;
    if ((s_note_bios[0] != 0 || s_note_disc[0] != 0) && put_text(buffer, size, &pos, "{\"bios\": ") &&
        put_json_string(buffer, size, &pos, s_note_bios) && put_text(buffer, size, &pos, ", \"disc\": ") &&
        put_json_string(buffer, size, &pos, s_note_disc) && put_text(buffer, size, &pos, "}")) {
        return static_cast<int>(pos);
    }
    return write_null(buffer, size);
}
