// Primitive census: the running total of recorded drawing packets and the CSV dump of a frame range.
#include "gpu/widescreen/ws_census.h"

#include <algorithm>
#include <cstdio>

#include "gpu/gp0/gp0_execute.h"
#include "runtime/path_trust.h"

extern "C" uint64_t gpu_ws_census_seq(void) {
    uint64_t count = 0;
    gpu_ws_census_view(&count);
    return count;
}

extern "C" int64_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char* path) {
    uint64_t total = 0;
    const GpuCensusRecord* ring = gpu_ws_census_view(&total);
    if (!ring) return 0;
    std::FILE* out = path ? path_create_file(path, "w") : nullptr;
    if (!out) return -1;
    std::fputs("frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n", out);
    const uint64_t kept = std::min<uint64_t>(total, GPU_CENSUS_CAPACITY);
    int64_t rows = 0;
    for (uint64_t n = total - kept; n < total; n++) {
        const GpuCensusRecord& r = ring[n % GPU_CENSUS_CAPACITY];
        if (r.frame < first_frame || r.frame > last_frame) continue;
        std::fprintf(out, "%u,0x%08X,%d,%d,%d,%d,%d,%d,%d,0x%02X,%u\n", r.frame, r.packet, int16_t(r.scratch[0]),
                     int16_t(r.scratch[1]), r.x, r.y, r.leftmost, r.rightmost, r.draw_area_left, r.opcode, r.tagged);
        rows++;
    }
    std::fclose(out);
    return rows;
}
