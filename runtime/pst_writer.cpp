// Bounded little-endian writer and reader for savestate sections.
#include "runtime/pst_writer.h"

#include <cstring>
#include <type_traits>

namespace {

int append(PstWriter* w, const void* source, uint32_t n) {
    if (!w) return 0;
    if (w->cur) {
        if (!w->end || uint64_t(w->end - w->cur) < n) return 0;
        if (source) std::memcpy(w->cur, source, n);
        w->cur += n;
    }
    w->count += n;
    return 1;
}

template <typename T>
int append_le(PstWriter* w, T value) {
    uint8_t bytes[sizeof(T)];
    auto raw = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(raw >> (8 * i));
    return append(w, bytes, sizeof(T));
}

int take(PstReader* r, void* dest, uint32_t n) {
    if (!r || !r->cur || !r->end || uint64_t(r->end - r->cur) < n) return 0;
    if (dest) std::memcpy(dest, r->cur, n);
    r->cur += n;
    return 1;
}

template <typename T>
int take_le(PstReader* r, T* value) {
    uint8_t bytes[sizeof(T)];
    if (!take(r, bytes, sizeof(T))) return 0;
    std::make_unsigned_t<T> raw = 0;
    for (size_t i = 0; i < sizeof(T); ++i) raw |= std::make_unsigned_t<T>(bytes[i]) << (8 * i);
    if (value) *value = static_cast<T>(raw);
    return 1;
}

}  // namespace

extern "C" {

int pst_w_u8(PstWriter* w, uint8_t value) { return append_le(w, value); }
int pst_w_i16(PstWriter* w, int16_t value) { return append_le(w, value); }
int pst_w_i32(PstWriter* w, int32_t value) { return append_le(w, value); }
int pst_w_u64(PstWriter* w, uint64_t value) { return append_le(w, value); }
int pst_w_bytes(PstWriter* w, const void* source, uint32_t n) { return append(w, source, n); }

int pst_r_u8(PstReader* r, uint8_t* value) { return take_le(r, value); }
int pst_r_i16(PstReader* r, int16_t* value) { return take_le(r, value); }
int pst_r_i32(PstReader* r, int32_t* value) { return take_le(r, value); }
int pst_r_u64(PstReader* r, uint64_t* value) { return take_le(r, value); }
int pst_r_bytes(PstReader* r, void* dest, uint32_t n) { return take(r, dest, n); }

}  // extern "C"
