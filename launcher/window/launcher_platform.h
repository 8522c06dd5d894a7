// Launcher platform layer: the SDL window with its OpenGL 3.3 context, its metrics, and the
// launcher's image and texture loading.
#pragma once

#include <cstdint>

struct SDL_Window;

extern "C" {

struct LauncherPlatform {
    SDL_Window* window;  // null when closed
    void* gl_context;
    int32_t logical_width;
    int32_t logical_height;
    int32_t pixel_width;
    int32_t pixel_height;
    float ui_scale;
    float window_scale;
    uint8_t unused[2];
    bool quit_requested;
};

struct LauncherTexture {
    uint32_t id;  // GL texture name; 0 = no picture
    int32_t width;
    int32_t height;
};

void launcher_platform_set_quit_sdl(int flag);
// Opens the window at the wanted logical size, fitted to the screen; 1 on success.
int launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height);
void launcher_platform_refresh_metrics(LauncherPlatform* p);
// Sets the window icon from an image file; an unreadable image leaves the icon unchanged.
void launcher_platform_set_icon(LauncherPlatform* p, const char* image_path);
void launcher_platform_present(LauncherPlatform* p);
// Destroys the context and the window; quits SDL unless it is to be preserved.
void launcher_platform_close(LauncherPlatform* p);

// RGBA8 pixels, rows top to bottom; null on failure. Free with launcher_image_free.
unsigned char* launcher_image_load_rgba(const char* path, int* width, int* height);
void launcher_image_free(unsigned char* pixels);
// Textures need the launcher's GL context to be current; all fields 0 on failure.
LauncherTexture launcher_texture_load(const char* path);
// As launcher_texture_load, with the top-left pixel's colour (within tolerance) made transparent.
LauncherTexture launcher_texture_load_colorkey(const char* path, int tolerance);
LauncherTexture launcher_texture_from_rgba(const unsigned char* pixels, int width, int height);
void launcher_texture_free(LauncherTexture* texture);

}  // extern "C"

// The first fit of a wanted size into a usable screen area (before the window exists): the size to
// create the window at.
void launcher_platform_first_fit(int area_width, int area_height, int* width, int* height);
// The logical size and window scale for a window size, drawable width and display scale.
void launcher_platform_logical_size(int window_width, int window_height, int pixel_width, int pixel_height,
                                    float scale, int* logical_width, int* logical_height, float* window_scale);
// Loads the GL entry points of the launcher's context once; false when none can be had.
bool launcher_gl_ready();
