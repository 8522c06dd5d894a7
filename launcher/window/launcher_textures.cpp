// Launcher images: files decoded to RGBA8 and uploaded as GL textures, with an optional colour key.
#include <SDL.h>
#include <stb_image.h>

#include <cstdlib>

#include "launcher/window/launcher_gl.h"
#include "launcher/window/launcher_platform.h"

namespace {

constexpr long long kMaxPixels = 16777216;  // 4,096 x 4,096

unsigned char* decode_checked(const char* path, int* width, int* height) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    int w = 0;
    int h = 0;
    int channels = 0;
    // The header first, so that oversized pictures are refused without being decoded.
    if (stbi_info(path, &w, &h, &channels) == 0 || w <= 0 || h <= 0) return nullptr;
    if (static_cast<long long>(w) * h > kMaxPixels) return nullptr;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (w > max_size || h > max_size) return nullptr;
    unsigned char* pixels = stbi_load(path, &w, &h, &channels, 4);
    if (pixels == nullptr) return nullptr;
    *width = w;
    *height = h;
    return pixels;
}

GLuint upload(const unsigned char* pixels, int width, int height) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

int distance(unsigned char a, unsigned char b) { return a > b ? a - b : b - a; }

LauncherTexture load(const char* path, bool keyed, int tolerance) {
    if (!launcher_gl_ready()) return {};
    int w = 0;
    int h = 0;
    unsigned char* pixels = decode_checked(path, &w, &h);
    if (pixels == nullptr) return {};
    if (keyed) {
        const int t = tolerance < 0 ? 0 : tolerance;
        const unsigned char key[3] = {pixels[0], pixels[1], pixels[2]};
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        for (size_t i = 0; i < count; ++i) {
            unsigned char* px = pixels + i * 4;
            if (distance(px[0], key[0]) <= t && distance(px[1], key[1]) <= t && distance(px[2], key[2]) <= t) {
                px[3] = 0;
            }
        }
    }
    const GLuint name = upload(pixels, w, h);
    stbi_image_free(pixels);
    return {name, w, h};
}

}  // namespace

bool launcher_gl_ready() {
    if (imgl3wProcs.gl.GenTextures != nullptr) return true;
    if (SDL_GL_GetCurrentContext() == nullptr) return false;
    return imgl3wInit() == 0 && imgl3wProcs.gl.GenTextures != nullptr;
}

extern "C" unsigned char* launcher_image_load_rgba(const char* path, int* width, int* height) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    int w = 0;
    int h = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(path, &w, &h, &channels, 4);
    if (pixels == nullptr) return nullptr;
    if (w == 0 || h == 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return pixels;
}

extern "C" void launcher_image_free(unsigned char* pixels) { stbi_image_free(pixels); }

extern "C" LauncherTexture launcher_texture_load(const char* path) { return load(path, false, 0); }

extern "C" LauncherTexture launcher_texture_load_colorkey(const char* path, int tolerance) {
    return load(path, true, tolerance);
}

extern "C" LauncherTexture launcher_texture_from_rgba(const unsigned char* pixels, int width, int height) {
    if (pixels == nullptr || width < 1 || height < 1 || !launcher_gl_ready()) return {};
    return {upload(pixels, width, height), width, height};
}

extern "C" void launcher_texture_free(LauncherTexture* texture) {
    if (texture == nullptr || texture->id == 0) return;
    glDeleteTextures(1, &texture->id);
    texture->id = 0;
}
