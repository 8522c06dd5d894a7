// ROM patches: IPS, IPS32 and BPS applied to memory buffers.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// 1 "PATCH", 2 "IPS32", 3 "BPS1", 0 anything else (null or shorter than 4 bytes; the IPS magics
// need 5).
int ips_detect_format(const uint8_t* patch, size_t patch_size);

// Each applier returns 1 on success with a malloc'd result in *out (the caller frees it) and its
// length in *out_size, and 0 on failure with nothing allocated and the outputs untouched.
int rom_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                    uint8_t** out, size_t* out_size);
// IPS never shrinks the image; records past its end lengthen it with zero bytes in between.
int ips_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              size_t* out_size);
// BPS checks the patch, source and target CRC-32 values and the source size.
int bps_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              size_t* out_size);

}  // extern "C"
