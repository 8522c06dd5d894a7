// Guest instruction sites named by game.toml: draw-distance clamps and mod immediates.
#pragma once

#include <cstdint>
#include <vector>

namespace PSXZorvV4 {

// An instruction that reads a register holding a draw distance, with the largest value allowed.
struct DrawDistanceClampSite {
    uint32_t address = 0;   // as written
    uint32_t expected = 0;  // the instruction word the title has there
    int32_t reg = 0;        // 1..31
    int32_t max = 0;
};

// An instruction whose 16-bit immediate mods may exchange for one of `values`, chosen per group.
struct ModImmediateSite {
    uint32_t address = 0;   // as written
    uint32_t expected = 0;  // an I-type ALU, load or store instruction
    int32_t group = 0;      // 0..63
    std::vector<uint16_t> values;
};

}  // namespace PSXZorvV4
