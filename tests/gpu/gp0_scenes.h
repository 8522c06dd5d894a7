// The GP0 scene table that the hardware back ends are checked against the software back end with:
// each scene draws through a back-end table (and may return words it read back).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gpu/backend.h"

namespace oracle {

using Draw = std::function<std::vector<uint16_t>(const GpuBackend&)>;

struct Scene {
    std::string name;
    bool exact;  // the scene rasterises the same on a GPU as in the software back end
    Draw draw;
};

std::vector<Scene> scenes();

// The table at power-on drawing state, on the given VRAM.
void neutral(const GpuBackend& t, uint16_t* vram);
// The power-on drawing state alone: draw area, offset, blending, mask, modulation, window, dither.
void neutral_state(const GpuBackend& t);

// Words that differ between two pictures (a size difference counts one).
size_t differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b);

}  // namespace oracle
