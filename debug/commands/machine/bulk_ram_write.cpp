// Bulk RAM write: the request's "hex" and "addr" members found by text search, checked in order,
// then written byte by byte into main RAM.
#include "debug/commands/machine/bulk_ram_write.h"

#include <cstdint>
#include <cstring>

#include "runtime/memory/memory.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first character of the value of `"key"` (after blanks, one colon, blanks), or null.
const char* member_value(const char* request, const char* key) {
    const char* at = std::strstr(request, key);
    if (at == nullptr) return nullptr;
    at += std::strlen(key);
    while (is_blank(*at)) ++at;
    if (*at != ':') return nullptr;
    ++at;
    while (is_blank(*at)) ++at;
    return at;
}

// A quoted text starting at `quote` without backslashes or control characters: its length, or -1.
long clean_string_length(const char* quote) {
    if (*quote != '"') return -1;
    const char* end = quote + 1;
    for (; *end != '"'; ++end) {
        if (*end == '\0' || *end == '\\' || static_cast<unsigned char>(*end) < 0x20) return -1;
    }
    return end - (quote + 1);
}

// The address member: a quoted hex text (optional 0x, 1 to 8 digits) or a plain decimal number.
const char* read_address(const char* request, uint32_t* out) {
    const char* value = member_value(request, "\"addr\"");
    if (value == nullptr) return "missing or invalid addr";
    const long length = clean_string_length(value);
    if (length >= 0) {
        const char* digits = value + 1;
        long count = length;
        if (count >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            digits += 2;
            count -= 2;
        }
        if (count < 1 || count > 8) return "bad addr";
        uint32_t address = 0;
        for (long i = 0; i < count; ++i) {
            const int digit = hex_digit(digits[i]);
            if (digit < 0) return "bad addr";
            address = (address << 4) | uint32_t(digit);
        }
        *out = address;
        return nullptr;
    }
    if (*value < '0' || *value > '9') return "missing or invalid addr";
    if (value[0] == '0' && value[1] >= '0' && value[1] <= '9') return "bad addr";
    uint64_t address = 0;
    const char* at = value;
    for (; *at >= '0' && *at <= '9'; ++at) {
        address = address * 10 + uint64_t(*at - '0');
        if (address > 0xFFFFFFFFu) return "bad addr";
    }
    if (!is_blank(*at) && *at != ',' && *at != '}') return "bad addr";
    *out = uint32_t(address);
    return nullptr;
}

}  // namespace

extern "C" const char* debug_bulk_write(const char* request) {
    const char* hex = member_value(request, "\"hex\"");
    const long hex_length = hex != nullptr ? clean_string_length(hex) : -1;
    if (hex_length < 0) return "missing or invalid hex string";
    ++hex;
    uint32_t address = 0;
    if (const char* error = read_address(request, &address)) return error;
    if (hex_length < 2 || hex_length > 2048 || hex_length % 2 != 0) return "hex must contain 1 to 1024 complete bytes";
    const uint32_t count = uint32_t(hex_length / 2);
    const uint32_t physical = address & 0x1FFFFFFFu;
    if (physical >= 0x00800000u || (physical & g_psx_ram_mask) + count > g_psx_ram_size) {
        return "write outside contiguous main RAM";
    }
    uint8_t bytes[1024];
    for (uint32_t i = 0; i < count; ++i) {
        const int high = hex_digit(hex[2 * i]);
        const int low = hex_digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return "bad hex";
        bytes[i] = uint8_t(high << 4 | low);
    }
    for (uint32_t i = 0; i < count; ++i) psx_host_write_byte(address + i, bytes[i]);
    return nullptr;
}
