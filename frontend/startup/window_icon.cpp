// The program's window icon image: where psxzorv.png is found, and setting it on a window.
#include "frontend/startup/window_icon.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

// The decoder is private to this file (static) and reads PNG only.
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "config/folders.h"
#include "platform/sdl/sdl3.h"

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

// The whole file, or empty when it is empty or cannot be read in full.
std::vector<unsigned char> read_whole_file(const char* path) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return {};
    const long size = std::ftell(file.get());
    // The decoder takes an int length.
    if (size <= 0 || size > INT_MAX || std::fseek(file.get(), 0, SEEK_SET) != 0) return {};
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return {};
    return bytes;
}

}  // namespace

std::string window_icon_find(const char* argv0) {
    const char* appimage = std::getenv("APPIMAGE");
    fs::path base = appimage != nullptr && appimage[0] != 0 ? parent_of_absolute(appimage)
                                                            : exe_file_from_argv(argv0).parent_path();
    if (base.empty()) base = sdl_base_path();
    if (base.empty()) base = ".";
    for (const fs::path& candidate : {base / "assets" / "psxzorv.png", base / "psxzorv.png",
                                      base / ".." / "assets" / "psxzorv.png"}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

bool window_icon_apply_file(SDL_Window* window, const char* path) {
    if (window == nullptr || path == nullptr || path[0] == 0) return false;
    const std::vector<unsigned char> png = read_whole_file(path);
    if (png.empty()) return false;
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
