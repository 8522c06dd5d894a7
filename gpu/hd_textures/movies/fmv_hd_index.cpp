// HD movie index.bin: header ranges, signature grids and the version-3 LBA table.
#include <cstring>

#include "gpu/hd_textures/movies/fmv_hd.h"

namespace {

uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t i32(const uint8_t* p) { return int32_t(u32(p)); }

}  // namespace

bool fmv_hd_index_parse(const uint8_t* data, size_t size, bool legacy, FmvHdIndex* out) {
    if (data == nullptr || out == nullptr || size < 56) return false;
    FmvHdIndex x;
    if (std::memcmp(data, "FMVHD003", 8) == 0) x.version = 3;
    else if (legacy && std::memcmp(data, "FMVHD002", 8) == 0) x.version = 2;
    else return false;
    const size_t header = x.version == 3 ? 64 : 56;
    if (size < header) return false;
    x.n = u32(data + 8);
    x.grid_w = u32(data + 12);
    x.grid_h = u32(data + 16);
    x.frames_per_signature = u32(data + 20);
    x.rate_num = u32(data + 24);
    x.rate_den = u32(data + 28);
    x.crop_w = u32(data + 32);
    x.crop_h = u32(data + 36);
    x.ref_w = u32(data + 40);
    x.ref_h = u32(data + 44);
    x.crop_x = i32(data + 48);
    x.crop_y = i32(data + 52);
    if (x.n < 1 || x.grid_w < 1 || x.grid_w > 64 || x.grid_h < 1 || x.grid_h > 64) return false;
    if (x.frames_per_signature < 1 || x.frames_per_signature >= (1u << 30) ||
        uint64_t(x.n) * x.frames_per_signature > 2147483615u)
        return false;
    if (x.crop_w > 8192 || x.crop_h > 8192 || x.ref_w > 8192 || x.ref_h > 8192) return false;
    if (x.crop_x < -1 || x.crop_x > 8192 || x.crop_y < -1 || x.crop_y > 8192) return false;
    if (x.version == 3) {
        x.first_lba = i32(data + 56);
        x.last_lba = i32(data + 60);
        if (x.first_lba < 0 || x.last_lba < x.first_lba) return false;
    }
    const uint64_t grid_bytes = uint64_t(x.n) * x.grid_w * x.grid_h;
    const uint64_t table_bytes = x.version == 3 ? uint64_t(x.n) * 4 : 0;
    if (grid_bytes + table_bytes > size - header) return false;
    x.grids.assign(data + header, data + header + grid_bytes);
    if (x.version == 3) {
        x.lbas.resize(x.n);
        const uint8_t* table = data + header + grid_bytes;
        for (uint32_t j = 0; j < x.n; ++j) {
            x.lbas[j] = u32(table + 4 * size_t(j));
            if (x.lbas[j] > (1u << 30) || (j > 0 && x.lbas[j] <= x.lbas[j - 1])) return false;
        }
    }
    *out = std::move(x);
    return true;
}
