// Scripted precise geometry for GPU tests: stands in for the services of gpu/precise_geometry_least.h
// (linked instead of it), answering from maps the test fills and recording every call.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "gpu/precise_geometry_least.h"

struct FakePreciseWord {
    int verdict;  // what pgxp_get_precise_vertex answers (0 native)
    int32_t x, y;
    uint32_t z;
};

struct FakePreciseGeometry {
    int enabled = 0;
    std::vector<int> enable_calls;
    int tracking = 0;
    int geometry_correction = 0;
    int scope_answer = 1;
    int scope_begins = 0, scope_ends = 0;
    // Keyed by (guest address, word).
    std::map<std::pair<uint32_t, uint32_t>, FakePreciseWord> vertices;
    std::map<std::pair<uint32_t, uint32_t>, FakePreciseWord> loads;
    std::map<std::pair<uint32_t, uint32_t>, float> unclamped;
    int vertex_lookups = 0;
    std::vector<int> triangle_notes;
    std::vector<std::vector<PgxpTriangleVertexDetail>> triangle_details;
    std::vector<uint32_t> detail_packets;
};

// The scripted state, reset to the values above.
FakePreciseGeometry& fake_pgxp();
void fake_pgxp_reset();
