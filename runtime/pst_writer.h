// Bounded little-endian writer for savestate sections, and the reader that walks them back.
//
// A size pass is a writer whose cur, end and count are all zero: appends only count, so emitting a
// section into it gives the section's exact size. A write pass has cur and end set; an append that
// does not fit writes and counts nothing and returns 0.
#pragma once

#include <cstdint>

extern "C" {

struct PstWriter {
    uint8_t* cur;    // next free byte, or null in the size pass
    uint8_t* end;    // one past the buffer, or null in the size pass
    uint64_t count;  // bytes appended, counted in both passes
};

// Each returns 1 on success and 0 when the writer is null or the value does not fit.
int pst_w_u8(PstWriter* w, uint8_t value);
int pst_w_i16(PstWriter* w, int16_t value);
int pst_w_i32(PstWriter* w, int32_t value);
int pst_w_u64(PstWriter* w, uint64_t value);
// A null source reserves n bytes: cur advances over them untouched.
int pst_w_bytes(PstWriter* w, const void* source, uint32_t n);

// Cursor over a section being parsed; reads fail (return 0, nothing consumed) past the end.
struct PstReader {
    const uint8_t* cur;
    const uint8_t* end;
};

int pst_r_u8(PstReader* r, uint8_t* value);
int pst_r_i16(PstReader* r, int16_t* value);
int pst_r_i32(PstReader* r, int32_t* value);
int pst_r_u64(PstReader* r, uint64_t* value);
// A null destination skips n bytes.
int pst_r_bytes(PstReader* r, void* dest, uint32_t n);

}  // extern "C"

// Little-endian loads and stores at a byte pointer, for sections laid out at fixed offsets.
inline uint16_t pst_load_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t pst_load_u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t pst_load_u64(const uint8_t* p) {
    return uint64_t(pst_load_u32(p)) | (uint64_t(pst_load_u32(p + 4)) << 32);
}
inline void pst_store_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void pst_store_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void pst_store_u64(uint8_t* p, uint64_t v) {
    pst_store_u32(p, uint32_t(v));
    pst_store_u32(p + 4, uint32_t(v >> 32));
}
