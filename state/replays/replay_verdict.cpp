// Replay verdict pieces: the divergence parts text, product-text lines and JSON strings.
#include <cstdio>
#include <cstring>

#include "state/replays/replay_session.h"

const char* digest_parts_text(uint32_t parts, char buffer[32]) {
    static const char* const kNames[] = {"core", "av", "aux", "ext"};
    buffer[0] = '\0';
    for (int i = 0; i < 4; ++i) {
        if ((parts >> i & 1u) == 0) continue;
        if (buffer[0] != '\0') std::strcat(buffer, ",");
        std::strcat(buffer, kNames[i]);
    }
    if (buffer[0] == '\0') std::strcpy(buffer, "none");
    return buffer;
}

void line_value(const char* text, const char* name, char* buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    if (text == nullptr) return;
    const size_t n = std::strlen(name);
    for (const char* line = text; *line;) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? size_t(end - line) : std::strlen(line);
        if (length > n && std::strncmp(line, name, n) == 0 && line[n] == '=') {
            std::snprintf(buffer, size, "%.*s", int(length - n - 1), line + n + 1);
            return;
        }
        if (end == nullptr) break;
        line = end + 1;
    }
}

void replay_json_string(FILE* file, const char* text) {
    std::fputc('"', file);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x20) {
            std::fprintf(file, "\\u%04x", *p);
        } else {
            if (*p == '"' || *p == '\\') std::fputc('\\', file);
            std::fputc(*p, file);
        }
    }
    std::fputc('"', file);
}
