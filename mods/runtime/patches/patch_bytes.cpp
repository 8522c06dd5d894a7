// Byte-level pieces of package patches: hex guards, value encodings, integer predicates and the
// MIPS LUI/ORI pair test.
#include "mods/runtime/patches/patch_bytes.h"

#include <utility>

namespace PSXZorvV4 {

namespace {

constexpr std::pair<const char*, ModValueEncoding> kEncodings[] = {
    {"u8", ModValueEncoding::u8},
    {"u16le", ModValueEncoding::u16le},
    {"u32le", ModValueEncoding::u32le},
    {"mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32},
};

constexpr std::pair<const char*, ModIntegerPredicateOp> kPredicateOps[] = {
    {"eq", ModIntegerPredicateOp::eq}, {"ne", ModIntegerPredicateOp::ne}, {"lt", ModIntegerPredicateOp::lt},
    {"le", ModIntegerPredicateOp::le}, {"gt", ModIntegerPredicateOp::gt}, {"ge", ModIntegerPredicateOp::ge},
};

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& bytes) {
    std::string digits;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '_') continue;
        digits.push_back(c);
    }
    bytes.clear();
    if (digits.size() % 2 != 0) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = nibble(digits[i]);
        const int low = nibble(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

bool parse_value_encoding(const std::string& name, ModValueEncoding& encoding) {
    for (const auto& [text, value] : kEncodings) {
        if (name == text) {
            encoding = value;
            return true;
        }
    }
    return false;
}

bool parse_integer_predicate_op(const std::string& name, ModIntegerPredicateOp& op) {
    for (const auto& [text, value] : kPredicateOps) {
        if (name == text) {
            op = value;
            return true;
        }
    }
    return false;
}

uint64_t value_encoding_width(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8:
        return 1;
    case ModValueEncoding::u16le:
        return 2;
    case ModValueEncoding::u32le:
        return 4;
    case ModValueEncoding::mips_lui_ori_u32:
        return 8;
    }
    return 0;
}

uint64_t value_encoding_max(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8:
        return 0xFF;
    case ModValueEncoding::u16le:
        return 0xFFFF;
    case ModValueEncoding::u32le:
    case ModValueEncoding::mips_lui_ori_u32:
        return 0xFFFFFFFF;
    }
    return 0;
}

bool mips_lui_ori_pair(const uint8_t* bytes) {
    const uint32_t lui = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    const uint32_t ori = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    const uint32_t lui_rs = (lui >> 21) & 31;
    const uint32_t lui_rt = (lui >> 16) & 31;
    const uint32_t ori_rs = (ori >> 21) & 31;
    const uint32_t ori_rt = (ori >> 16) & 31;
    return (lui >> 26) == 0x0F && lui_rs == 0 && lui_rt != 0 && (ori >> 26) == 0x0D && ori_rs == lui_rt &&
           ori_rt == lui_rt;
}

}  // namespace PSXZorvV4
