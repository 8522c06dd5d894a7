// Byte-level pieces of package patches: hex guards, value encodings, integer predicates and the
// MIPS LUI/ORI pair test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mods/package_store/package_model.h"

namespace PSXZorvV4 {

// Hex digits in pairs, high nibble first; white space and "_" are dropped first. False on an odd
// count or another character. An empty text gives zero bytes.
bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& bytes);

// Exact names "u8", "u16le", "u32le", "mips_lui_ori_u32"; false (encoding untouched) otherwise.
bool parse_value_encoding(const std::string& name, ModValueEncoding& encoding);
// Exact names "eq", "ne", "lt", "le", "gt", "ge"; false (op untouched) otherwise.
bool parse_integer_predicate_op(const std::string& name, ModIntegerPredicateOp& op);

// Guard bytes an encoding occupies, and the largest value it holds.
uint64_t value_encoding_width(ModValueEncoding encoding);
uint64_t value_encoding_max(ModValueEncoding encoding);

// Whether the 8 bytes at `bytes` are a LUI of a register other than $zero followed by an ORI of
// that register into itself (two little-endian words; the immediates are not examined).
bool mips_lui_ori_pair(const uint8_t* bytes);

}  // namespace PSXZorvV4
