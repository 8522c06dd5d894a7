// Full-width Shift-JIS codes for translated text.
#include "text/dispatch/fullwidth.h"

extern "C" uint16_t fw_sjis_for_ascii(uint32_t c) {
    if (c >= '0' && c <= '9') return uint16_t(c + 0x821F);
    if (c >= 'A' && c <= 'Z') return uint16_t(c + 0x821F);
    if (c >= 'a' && c <= 'z') return uint16_t(c + 0x8220);
    switch (c) {
        case '!': return 0x8149;
        case '"': return 0x8168;
        case '$': return 0x8190;
        case '%': return 0x8193;
        case '&': return 0x8195;
        case '\'': return 0x8166;
        case '(': return 0x8169;
        case ')': return 0x816A;
        case '*': return 0x8196;
        case '+': return 0x817B;
        case ',': return 0x8143;
        case '-': return 0x817C;
        case '.': return 0x8144;
        case '/': return 0x815E;
        case ':': return 0x8146;
        case ';': return 0x8147;
        case '<': return 0x8183;
        case '=': return 0x8181;
        case '>': return 0x8184;
        case '?': return 0x8148;
        case '@': return 0x8197;
        case '[': return 0x816D;
        case ']': return 0x816E;
        case '_': return 0x8151;
        default: return 0x8140;
    }
}

uint32_t xlate_utf8_next(const std::string& text, size_t* at) {
    const size_t i = *at;
    const uint8_t b = uint8_t(text[i]);
    if (b < 0x80) {
        *at = i + 1;
        return b;
    }
    // Continuation bytes are taken as they are, untested.
    if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
        *at = i + 2;
        return uint32_t(b & 0x1F) << 6 | (uint8_t(text[i + 1]) & 0x3F);
    }
    if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
        *at = i + 3;
        return uint32_t(b & 0x0F) << 12 | uint32_t(uint8_t(text[i + 1]) & 0x3F) << 6 | (uint8_t(text[i + 2]) & 0x3F);
    }
    *at = i + 1;
    return ' ';
}

uint16_t xlate_fullwidth(uint32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == 0x3000 || c >= 0x7F) c = ' ';
    return fw_sjis_for_ascii(c);
}
