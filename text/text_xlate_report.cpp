// Translation report. No translation tables, captures, glyph labels or VRAM patches are loaded
// until the text translation tables are built, so every count is 0 and every list is empty; the
// language is PSX_LANG's.
#include "text/text_xlate_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/env_switch.h"

static std::string json_escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out;
}

extern "C" int text_xlate_debug_json(const char* action, char* buffer, int size) {
    if (buffer == nullptr || size < 1) return 0;
    if (action == nullptr) action = "stats";
    const char* env = env_switch_text("PSX_LANG");
    const std::string lang = json_escaped(env != nullptr ? env : "");
    int n;
    if (std::strcmp(action, "stats") == 0) {
        n = std::snprintf(buffer, size_t(size),
                          "{\"lang\":\"%s\",\"apply\":false,\"capture\":false,\"table_entries\":0,\"distinct_captured\":0,"
                          "\"calls\":0,\"hits\":0,\"glyph_labels\":0,\"glyph_patched\":0,\"glyph_pending\":0,"
                          "\"vram_patches\":0,\"vram_applied\":0,\"msg_inplace\":0,\"msg_inplace_patched\":0,"
                          "\"msg_inplace_pending\":0}",
                          lang.c_str());
    } else if (std::strcmp(action, "reload") == 0) {
        n = std::snprintf(buffer, size_t(size), "{\"reloaded\":true,\"entries\":0}");
    } else if (std::strcmp(action, "vpatch") == 0) {
        n = std::snprintf(buffer, size_t(size), "{\"applied_now\":0,\"patches\":[]}");
    } else {
        // "glyph", "todo" and any other action: an empty list.
        n = std::snprintf(buffer, size_t(size), "[]");
    }
    if (n < 0) return 0;
    return n < size ? n : size - 1;
}
