// The frame-generation source of one triangle, as ring operation 38 carries it (84 bytes, no gaps).
#pragma once

#include <cstdint>

struct FgSourcePayload {
    uint32_t key[3];    // identity of each vertex's model vertex; 0 = no source
    float xy[6];        // screen x0, y0, x1, y1, x2, y2
    int32_t view[9];    // camera-space x, y, z of vertex 0, 1, 2
    int32_t distance[3];  // projection-plane distance of vertex 0, 1, 2
};
static_assert(sizeof(FgSourcePayload) == 84);
