// Emoji sequences in UTF-8 texts: single emoji with their selector, skin tone and tags, keycaps,
// regional-indicator pairs, and sequences joined by U+200D.
#include "launcher/emoji/emoji_scan.h"

#include <algorithm>
#include <iterator>

namespace {

struct Range {
    uint32_t first;
    uint32_t last;
};

// Emoji by themselves (default emoji presentation); the large blocks are taken whole.
const Range kEmoji[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Emoji only when U+FE0F follows.
const Range kTextDefault[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},   {0x26E9, 0x26E9},   {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

constexpr uint32_t kSelector16 = 0xFE0F;
constexpr uint32_t kKeycapMark = 0x20E3;
constexpr uint32_t kJoiner = 0x200D;
constexpr uint32_t kCancelTag = 0xE007F;

template <size_t N>
bool in(const Range (&set)[N], uint32_t cp) {
    const Range* r = std::upper_bound(std::begin(set), std::end(set), cp,
                                      [](uint32_t value, const Range& range) { return value < range.first; });
    return r != std::begin(set) && cp <= r[-1].last;
}

bool regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool skin_tone(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool tag(uint32_t cp) { return cp >= 0xE0020 && cp <= 0xE007E; }
bool keycap_base(uint32_t cp) { return cp == '#' || cp == '*' || (cp >= '0' && cp <= '9'); }

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point at `at` when it lies within the `n` bytes, with its length.
uint32_t peek(const unsigned char* p, size_t n, size_t at, size_t* length) {
    return at < n ? utf8_decode(p + at, n - at, length) : (*length = 0, 0u);
}

}  // namespace

uint32_t utf8_decode(const unsigned char* p, size_t n, size_t* length) {
    if (n == 0) {
        *length = 0;
        return 0;
    }
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        *length = 1;
        return b0;
    }
    if (n >= 2 && (b0 & 0xE0) == 0xC0 && continuation(p[1])) {
        *length = 2;
        return uint32_t(b0 & 0x1F) << 6 | (p[1] & 0x3F);
    }
    if (n >= 3 && (b0 & 0xF0) == 0xE0 && continuation(p[1]) && continuation(p[2])) {
        *length = 3;
        return uint32_t(b0 & 0x0F) << 12 | uint32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    }
    if (n >= 4 && (b0 & 0xF8) == 0xF0 && continuation(p[1]) && continuation(p[2]) && continuation(p[3])) {
        *length = 4;
        return uint32_t(b0 & 7) << 18 | uint32_t(p[1] & 0x3F) << 12 | uint32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    }
    *length = 1;
    return 0xFFFD;
}

bool is_emoji_text_default(uint32_t cp) { return in(kTextDefault, cp); }

size_t scan_element(const unsigned char* p, size_t n) {
    size_t len = 0;
    const uint32_t base = peek(p, n, 0, &len);
    if (len == 0) return 0;
    size_t end = len;
    size_t next_len = 0;
    uint32_t next = peek(p, n, end, &next_len);
    if (regional(base)) return regional(next) ? end + next_len : end;
    if (keycap_base(base)) {
        if (next == kSelector16) {
            end += next_len;
            next = peek(p, n, end, &next_len);
        }
        return next == kKeycapMark ? end + next_len : 0;
    }
    if (in(kEmoji, base)) {
        if (next == kSelector16) {
            end += next_len;
            next = peek(p, n, end, &next_len);
        }
        if (!skin_tone(base) && skin_tone(next)) {
            end += next_len;
            next = peek(p, n, end, &next_len);
        }
        size_t run = end;
        while (tag(next)) {
            run += next_len;
            next = peek(p, n, run, &next_len);
        }
        if (run > end && next == kCancelTag) end = run + next_len;
        return end;
    }
    if (is_emoji_text_default(base)) {
        if (next != kSelector16) return 0;
        end += next_len;
        next = peek(p, n, end, &next_len);
        return skin_tone(next) ? end + next_len : end;
    }
    return 0;
}

extern "C" int zorv_emoji_scan(const char* text, size_t length, size_t start, size_t* out_start, size_t* out_length) {
    if (text == nullptr || out_start == nullptr || out_length == nullptr) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (start < length) {
        size_t element = scan_element(p + start, length - start);
        if (element == 0) {
            size_t step = 0;
            utf8_decode(p + start, length - start, &step);
            start += step > 0 ? step : 1;
            continue;
        }
        size_t end = start + element;
        for (;;) {
            size_t joiner_len = 0;
            if (peek(p, length, end, &joiner_len) != kJoiner) break;
            const size_t joined = scan_element(p + end + joiner_len, length - end - joiner_len);
            if (joined == 0) break;
            end += joiner_len + joined;
        }
        *out_start = start;
        *out_length = end - start;
        return 1;
    }
    return 0;
}
