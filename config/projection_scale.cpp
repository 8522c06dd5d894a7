// [video] fov_scale of game.toml, read on its own so that a bad value costs only the scale.
#include "config/projection_scale.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "config/toml_read.h"

namespace {

constexpr double kMaxScale = 8.0;

// Throws with the failure's text.
double read_scale(const char* path) {
    if (path == nullptr) throw std::runtime_error("no configuration path");
    const toml::value root = PSXZorvV4::parse_toml_file(path);
    const toml::value* video = PSXZorvV4::toml_find(root, "video");
    if (video == nullptr) return 1.0;
    if (!video->is_table()) throw std::runtime_error("[video] is not a table");
    const toml::value* entry = PSXZorvV4::toml_find(*video, "fov_scale");
    if (entry == nullptr) return 1.0;
    double scale;
    if (entry->is_integer()) scale = double(entry->as_integer());
    else if (entry->is_floating()) scale = entry->as_floating();
    else throw std::runtime_error("must be a number");
    if (!(scale > 0.0) || !std::isfinite(scale) || scale > kMaxScale) throw std::runtime_error("must be > 0 and <= 8");
    return scale;
}

}  // namespace

extern "C" double psx_projection_scale_load_config(const char* path) {
    try {
        return read_scale(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "psxzorv: [video] fov_scale ignored (%s); using 1.0 (faithful)\n", e.what());
        return 1.0;
    }
}
