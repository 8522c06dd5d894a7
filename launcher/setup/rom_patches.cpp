// ROM patches: IPS, IPS32 and BPS applied to memory buffers.
#include "launcher/setup/rom_patches.h"

#include <cstdlib>
#include <cstring>

#include "launcher/setup/content_hashes.h"

namespace {

uint32_t load_be(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

uint32_t load_le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Room for `needed` bytes: the capacity doubles (from 4,096) so that many records beyond the end do
// not reallocate one by one.
bool ips_grow(uint8_t** buffer, size_t* capacity, size_t needed) {
    if (needed <= *capacity) return true;
    size_t next = *capacity == 0 ? 4096 : *capacity;
    while (next < needed) {
        if (next > SIZE_MAX / 2) {
            next = needed;
            break;
        }
        next *= 2;
    }
    auto* grown = static_cast<uint8_t*>(std::realloc(*buffer, next));
    if (grown == nullptr) return false;
    *buffer = grown;
    *capacity = next;
    return true;
}

// One BPS number from patch[*at] up to `end` (the footer); false when invalid.
bool bps_read_number(const uint8_t* patch, size_t end, size_t* at, uint64_t* value) {
    uint64_t result = 0;
    uint64_t step = 1;
    for (int index = 0; index < 10; ++index) {
        if (*at >= end) return false;
        const uint8_t b = patch[(*at)++];
        // Ten bytes reach 2^63 per step: only a closing byte with no payload keeps within 64 bits.
        if (index == 9 && b != 0x80) return false;
        uint64_t part;
        if (__builtin_mul_overflow(uint64_t{b & 0x7Fu}, step, &part) || __builtin_add_overflow(result, part, &result)) {
            return false;
        }
        if (b & 0x80) {
            *value = result;
            return true;
        }
        if (index == 9) return false;
        step <<= 7;
        if (__builtin_add_overflow(result, step, &result)) return false;
    }
    return false;
}

}  // namespace

extern "C" int ips_detect_format(const uint8_t* patch, size_t patch_size) {
    if (patch == nullptr || patch_size < 4) return 0;
    if (std::memcmp(patch, "BPS1", 4) == 0) return 3;
    if (patch_size < 5) return 0;
    if (std::memcmp(patch, "PATCH", 5) == 0) return 1;
    if (std::memcmp(patch, "IPS32", 5) == 0) return 2;
    return 0;
}

extern "C" int ips_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                         uint8_t** out, size_t* out_size) {
    if (out == nullptr || out_size == nullptr || (source == nullptr && source_size != 0) || patch == nullptr ||
        patch_size <= 4) {
        return 0;
    }
    const int format = ips_detect_format(patch, patch_size);
    if (!((format == 1 && patch_size >= 8) || (format == 2 && patch_size >= 9))) return 0;
    const int offset_bytes = format == 1 ? 3 : 4;
    const char* end_mark = format == 1 ? "EOF" : "EEOF";

    size_t capacity = source_size == 0 ? 4096 : source_size;
    auto* result = static_cast<uint8_t*>(std::malloc(capacity));
    if (result == nullptr) return 0;
    if (source_size > 0) std::memcpy(result, source, source_size);
    size_t length = source_size;

    size_t at = 5;
    while (patch_size - at >= static_cast<size_t>(offset_bytes)) {
        if (std::memcmp(patch + at, end_mark, offset_bytes) == 0) break;
        const size_t offset = load_be(patch + at, offset_bytes);
        at += offset_bytes;
        if (patch_size - at < 2) goto fail;
        size_t count = load_be(patch + at, 2);
        at += 2;
        const uint8_t* data = nullptr;
        uint8_t fill = 0;
        if (count > 0) {
            if (patch_size - at < count) goto fail;
            data = patch + at;
            at += count;
        } else {
            if (patch_size - at < 3) goto fail;
            count = load_be(patch + at, 2);
            fill = patch[at + 2];
            at += 3;
        }
        const size_t record_end = offset + count;
        if (!ips_grow(&result, &capacity, record_end)) goto fail;
        if (length < record_end) {
            std::memset(result + length, 0, record_end - length);
            length = record_end;
        }
        if (data != nullptr) {
            std::memcpy(result + offset, data, count);
        } else if (count > 0) {
            std::memset(result + offset, fill, count);
        }
    }
    *out = result;
    *out_size = length;
    return 1;
fail:
    std::free(result);
    return 0;
}

extern "C" int bps_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                         uint8_t** out, size_t* out_size) {
    if (out == nullptr || out_size == nullptr || (source == nullptr && source_size != 0) || patch == nullptr ||
        patch_size < 19 || std::memcmp(patch, "BPS1", 4) != 0) {
        return 0;
    }
    const size_t footer = patch_size - 12;
    if (zorvui_crc32_compute(patch, patch_size - 4) != load_le32(patch + patch_size - 4)) return 0;
    if (zorvui_crc32_compute(source, source_size) != load_le32(patch + footer)) return 0;

    size_t at = 4;
    uint64_t declared_source = 0, target_size = 0, metadata_size = 0;
    if (!bps_read_number(patch, footer, &at, &declared_source) || declared_source != source_size) return 0;
    if (!bps_read_number(patch, footer, &at, &target_size) || target_size > SIZE_MAX) return 0;
    if (!bps_read_number(patch, footer, &at, &metadata_size) || metadata_size > footer - at) return 0;
    at += metadata_size;

    auto* result = static_cast<uint8_t*>(std::malloc(target_size == 0 ? 1 : target_size));
    if (result == nullptr) return 0;
    uint64_t written = 0;
    int64_t source_offset = 0, target_offset = 0;
    while (written < target_size) {
        uint64_t action = 0;
        if (!bps_read_number(patch, footer, &at, &action)) goto fail;
        const uint64_t length = (action >> 2) + 1;
        if (length > target_size - written) goto fail;
        switch (action & 3) {
            case 0:
                if (written + length > source_size) goto fail;
                std::memcpy(result + written, source + written, length);
                break;
            case 1:
                if (length > footer - at) goto fail;
                std::memcpy(result + written, patch + at, length);
                at += length;
                break;
            default: {
                uint64_t move = 0;
                if (!bps_read_number(patch, footer, &at, &move)) goto fail;
                const bool from_source = (action & 3) == 2;
                int64_t& offset = from_source ? source_offset : target_offset;
                const uint64_t distance = move >> 1;
                if (distance > static_cast<uint64_t>(INT64_MAX)) goto fail;
                const int64_t signed_distance = static_cast<int64_t>(distance);
                if (move & 1) {
                    if (__builtin_sub_overflow(offset, signed_distance, &offset)) goto fail;
                } else if (__builtin_add_overflow(offset, signed_distance, &offset)) {
                    goto fail;
                }
                if (offset < 0) goto fail;
                const uint64_t start = static_cast<uint64_t>(offset);
                if (from_source) {
                    if (start > source_size || length > source_size - start) goto fail;
                    std::memcpy(result + written, source + start, length);
                } else {
                    // Byte by byte from what is already written: an overlap repeats a pattern.
                    if (start >= written) goto fail;
                    for (uint64_t i = 0; i < length; ++i) result[written + i] = result[start + i];
                }
                offset += static_cast<int64_t>(length);
                break;
            }
        }
        written += length;
    }
    if (at != footer || zorvui_crc32_compute(result, target_size) != load_le32(patch + footer + 4)) goto fail;
    *out = result;
    *out_size = target_size;
    return 1;
fail:
    std::free(result);
    return 0;
}

extern "C" int rom_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                               uint8_t** out, size_t* out_size) {
    switch (ips_detect_format(patch, patch_size)) {
        case 1:
        case 2:
            return ips_apply(source, source_size, patch, patch_size, out, out_size);
        case 3:
            return bps_apply(source, source_size, patch, patch_size, out, out_size);
        default:
            return 0;
    }
}
