// The hash of the game.toml values that generated code depends on: the overlay cache's key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/game_toml/game_config.h"

namespace PSXZorvV4 {

// FNV-1a state over words (little-endian bytes) and zero-terminated labels.
class ConfigHash {
public:
    static constexpr uint32_t kSeed = 0x8FA669A6u;

    explicit ConfigHash(uint32_t seed = kSeed) : state_(seed) {}

    void byte(uint8_t value) { state_ = (state_ ^ value) * 0x01000193u; }
    void word(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) byte(static_cast<uint8_t>(value >> shift));
    }
    void label(const char* text);
    // Label, then the distinct values in ascending order with their count first.
    void words(const char* text, std::vector<uint32_t> list);
    uint32_t value() const { return state_; }

private:
    uint32_t state_;
};

// Equal for configurations that generate the same code; independent of list order and of
// repeats in plain address lists.
uint32_t overlay_codegen_config_hash(const GameConfig& config);

}  // namespace PSXZorvV4
