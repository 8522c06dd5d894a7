// Savestate section tests: a written section with one field overwritten by a refused value.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/pst_writer.h"

namespace snaptest {

struct FieldPatch {
    const char* field;
    uint32_t offset;
    int width;  // 1, 2, 4 or 8 bytes, little-endian
    uint64_t value;
};

inline std::vector<uint8_t> patched(std::vector<uint8_t> image, const FieldPatch& p) {
    uint8_t* at = image.data() + p.offset;
    switch (p.width) {
    case 1: *at = uint8_t(p.value); break;
    case 2: pst_store_u16(at, uint16_t(p.value)); break;
    case 8: pst_store_u64(at, p.value); break;
    default: pst_store_u32(at, uint32_t(p.value)); break;
    }
    return image;
}

}  // namespace snaptest
