// Bounded text building for diagnostic reports: no allocation, no stdio, usable in signal handlers.
#include "frontend/startup/reports/report_text.h"

#include <cstring>

namespace {

bool put_bytes(ReportText* text, const char* bytes, size_t n) {
    if (text->length + n + 1 > text->capacity) return false;
    std::memcpy(text->data + text->length, bytes, n);
    text->length += n;
    text->data[text->length] = 0;
    return true;
}

size_t format_u64(char* out, uint64_t value) {
    char reversed[24];
    size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

bool report_put(ReportText* text, const char* piece) { return put_bytes(text, piece, std::strlen(piece)); }

bool report_put_u64(ReportText* text, uint64_t value) {
    char digits[24];
    return put_bytes(text, digits, format_u64(digits, value));
}

bool report_put_i64(ReportText* text, int64_t value) {
    char digits[24];
    size_t n = 0;
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        digits[n++] = '-';
        magnitude = 0 - magnitude;
    }
    n += format_u64(digits + n, magnitude);
    return put_bytes(text, digits, n);
}

bool report_put_hex(ReportText* text, uint32_t value, int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    char out[12] = {'0', 'x'};
    for (int i = 0; i < digits; ++i) out[2 + i] = kHex[(value >> (4 * (digits - 1 - i))) & 0xF];
    return put_bytes(text, out, 2 + static_cast<size_t>(digits));
}

void report_put_hex_bytes(ReportText* text, const uint8_t* bytes, size_t count) {
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < count && text->length + 2 + 2 <= text->capacity; ++i) {
        const char pair[2] = {kHex[bytes[i] >> 4], kHex[bytes[i] & 0xF]};
        if (!put_bytes(text, pair, 2)) return;
    }
}

void report_escape(char* out, size_t size, const char* source, bool control_to_space, size_t reserve) {
    size_t n = 0;
    for (const char* p = source != nullptr ? source : ""; *p != 0; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (n + reserve > size - 1) break;
        if (c == '"' || c == '\\') {
            if (n + 2 > size - 1) break;
            out[n++] = '\\';
            out[n++] = static_cast<char>(c);
        } else if (c < 0x20) {
            if (control_to_space) out[n++] = ' ';
        } else {
            out[n++] = static_cast<char>(c);
        }
    }
    out[n] = 0;
}

void report_utc_time(char* out, int64_t seconds) {
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0 || year > 9999) {
        out[0] = 0;
        return;
    }
    const int64_t fields[6] = {year, month, day, rest / 3600, (rest / 60) % 60, rest % 60};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    const char separators[6] = {'-', '-', 'T', ':', ':', 'Z'};
    size_t n = 0;
    for (int f = 0; f < 6; ++f) {
        int64_t v = fields[f];
        for (int i = widths[f] - 1; i >= 0; --i) {
            out[n + static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        n += static_cast<size_t>(widths[f]);
        out[n++] = separators[f];
    }
    out[n] = 0;
}
