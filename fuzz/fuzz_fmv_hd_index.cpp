// Fuzz target: HD movie index.bin files of both versions.
#include <cstddef>
#include <cstdint>

#include "gpu/hd_textures/movies/fmv_hd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FmvHdIndex index;
    fmv_hd_index_parse(data, size, size > 0 && (data[size - 1] & 1) != 0, &index);
    return 0;
}
