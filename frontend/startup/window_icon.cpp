// The program's window icon image: where psxzorv.png is found, and setting it on a window.
#include "frontend/startup/window_icon.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

// The decoder is private to this file (static) and reads PNG only, from memory, as 8-bit pixels.
// Its information, 16-bit and callback readers come with the header whatever the switches; the
// icon calls none of them.
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "config/folders.h"
#include "platform/sdl/sdl3.h"
#include "runtime/bounded_file.h"
#include "runtime/found_files.h"
#include "runtime/path_trust.h"

namespace fs = std::filesystem;

namespace {

fs::path parent_of_absolute(const char* text) {
    if (text == nullptr || text[0] == 0) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(text, ec);
    return ec ? fs::path() : absolute.parent_path();
}

fs::path sdl_base_path() {
    char* base = SDL_GetBasePath();
    if (base == nullptr) return {};
    fs::path path = base;
    SDL_free(base);
    return path;
}

// A picture larger than this is not the program's icon.
constexpr uint64_t kIconLimit = 16u << 20;

}  // namespace

std::string window_icon_find(const char* argv0) {
    const char* appimage = std::getenv("APPIMAGE");
    fs::path base = appimage != nullptr && appimage[0] != 0 ? parent_of_absolute(appimage)
                                                            : exe_file_from_argv(argv0).parent_path();
    // Never the working folder: with no folder of the program known, there is no icon.
    if (base.empty()) base = sdl_base_path();
    if (base.empty()) return {};
    const std::pair<fs::path, const char*> candidates[] = {
        {base, "assets/psxzorv.png"}, {base, "psxzorv.png"}, {base / "..", "assets/psxzorv.png"}};
    for (const auto& [folder, relative] : candidates) {
        const fs::path candidate = folder / relative;
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) continue;
        const std::string why = found_file_problem(base.string(), folder.string(), relative, path_trust_user());
        if (why.empty()) return candidate.string();
        found_file_pass_over(candidate.string(), why);
    }
    return {};
}

bool window_icon_apply_file(SDL_Window* window, const char* path) {
    if (window == nullptr || path == nullptr || path[0] == 0) return false;
    std::vector<uint8_t> png;
    if (!bounded_file_read(path, kIconLimit, &png)) return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4),
        &stbi_image_free);
    if (!pixels || width <= 0 || height <= 0) return false;
    // SDL2's form of SDL_CreateSurfaceFrom: the surface borrows the decoded pixels.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.get(), width, height, 32, 4 * width, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return false;
    SDL_SetWindowIcon(window, surface);
    SDL_DestroySurface(surface);
    return true;
}

extern "C" const char* psx_window_icon_path(const char* argv0) {
    static const std::string path = window_icon_find(argv0);
    return path.c_str();
}

extern "C" void psx_apply_window_icon(SDL_Window* window, const char* argv0) {
    if (window == nullptr) return;
    window_icon_apply_file(window, psx_window_icon_path(argv0));
}
