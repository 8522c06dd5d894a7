// The bezel artwork a mod chose: the picture file read, decoded to RGBA8 and handed to the renderer.
#include "frontend/game_run/bezel_artwork.h"

#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/folders.h"
#include "gpu/opengl/gl_settings.h"
#include "mods/runtime/host_enhancements.h"
#include "runtime/bounded_file.h"

namespace {

// The decoder takes the file's length as an int; no bezel picture comes near this.
constexpr uint64_t kArtworkLimit = 64u << 20;

}  // namespace

void install_bezel_artwork(const char* argv0) {
    const char* chosen = psx_mod_bezel_artwork();
    if (chosen == nullptr || chosen[0] == 0) return;
    std::string path;
    try {
        path = PSXZorvV4::host_resolve(exe_dir_from_argv(argv0), chosen).string();
    } catch (const std::filesystem::filesystem_error&) {
        path = chosen;
    }
    std::vector<uint8_t> bytes;
    if (!bounded_file_read(path, kArtworkLimit, &bytes)) bytes.clear();
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = bytes.empty() ? nullptr
                                    : stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                                            &height, &channels, 4);
    if (pixels == nullptr) {
        std::printf("psxzorv: bezel artwork not loaded: %s\n", path.c_str());
        return;
    }
    gl_renderer_set_bezel(pixels, width, height);
    stbi_image_free(pixels);
    std::printf("psxzorv: bezel artwork %dx%d from %s\n", width, height, path.c_str());
}
